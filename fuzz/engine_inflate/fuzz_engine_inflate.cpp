// Feeds arbitrary bytes to the engine's inflaters. The first byte picks the
// reader: in-memory zlib/gzip inflation with a small size hint, CCZ data
// (plain or enciphered), a gzip file or every member of a zip archive (the
// last two through an in-memory file). Every success must hand out a buffer
// of the reported length; every failure must hand out none.

#include "platform/CCFileUtils.h"
#include "support/zip_support/ZipUtils.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <minizip/unzip.h>

using namespace engine2d;

namespace {

// A file holding the bytes that lives only in memory; its path is
// /proc/self/fd/N.
class MemoryFile {
public:
    MemoryFile(const uint8_t* data, size_t size)
    {
        m_fd = memfd_create("fuzz", 0);
        if (m_fd >= 0 && size > 0 && write(m_fd, data, size) != static_cast<ssize_t>(size)) {
            close(m_fd);
            m_fd = -1;
        }
        m_path = "/proc/self/fd/" + std::to_string(m_fd);
    }
    ~MemoryFile()
    {
        if (m_fd >= 0)
            close(m_fd);
    }
    bool ok() const { return m_fd >= 0; }
    const char* path() const { return m_path.c_str(); }

private:
    int m_fd = -1;
    std::string m_path;
};

void touch(const unsigned char* buffer, size_t length)
{
    // Reading every byte lets the sanitizers see a short buffer.
    volatile unsigned sum = 0;
    for (size_t i = 0; i < length; ++i)
        sum = sum + buffer[i];
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2 || size > 64 * 1024)
        return 0;
    const uint8_t mode = data[0] % 4;
    std::vector<unsigned char> bytes(data + 1, data + size);

    if (mode == 0) {
        unsigned char* out = nullptr;
        unsigned int length = 0;
        const unsigned int hint = 1u + data[0] * 37u;
        const int status = ZipUtils::ccInflateMemoryWithHint(bytes.data(), static_cast<unsigned>(bytes.size()),
                                                             &out, &length, hint);
        if (status == 0) {
            if (!out)
                std::abort();
            touch(out, length);
        } else if (out) {
            std::abort();
        }
        std::free(out);
    } else if (mode == 1) {
        if (data[0] & 0x80)
            ZipUtils::ccSetPvrEncryptionKey(data[0], 2, 3, 4);
        unsigned char* out = nullptr;
        const int length = ZipUtils::ccInflateCCZBuffer(bytes.data(), bytes.size(), &out);
        if (length >= 0) {
            if (!out)
                std::abort();
            touch(out, static_cast<size_t>(length));
        } else if (out) {
            std::abort();
        }
        std::free(out);
    } else {
        MemoryFile file(bytes.data(), bytes.size());
        if (!file.ok())
            return 0;
        if (mode == 2) {
            unsigned char* out = nullptr;
            const int length = ZipUtils::ccInflateGZipFile(file.path(), &out);
            if (length >= 0) {
                if (!out)
                    std::abort();
                touch(out, static_cast<size_t>(length));
            } else if (out) {
                std::abort();
            }
            std::free(out);
        } else {
            ZipFile zip(file.path());
            unzFile archive = unzOpen(file.path());
            int err = archive ? unzGoToFirstFile(archive) : UNZ_END_OF_LIST_OF_FILE;
            for (int members = 0; err == UNZ_OK && members < 64; ++members) {
                char name[257] = {};
                unz_file_info info;
                if (unzGetCurrentFileInfo(archive, &info, name, sizeof name - 1, nullptr, 0, nullptr, 0) != UNZ_OK)
                    break;
                unsigned long length = 1;
                unsigned char* out = ccReadCurrentZipMember(archive, &length);
                if (out)
                    touch(out, length);
                else if (length != 0)
                    std::abort();
                delete[] out;
                out = zip.getFileData(name, &length);
                if (out)
                    touch(out, length);
                delete[] out;
                err = unzGoToNextFile(archive);
            }
            if (archive)
                unzClose(archive);
        }
    }
    return 0;
}
