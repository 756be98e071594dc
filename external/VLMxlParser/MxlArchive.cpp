/*
 * Unpacks the score from a zipped MusicXML file that is held in memory. minizip reads the block
 * through the callbacks below, which keep their position in a MemoryStream. mxlUnpackArchive first
 * follows META-INF/container.xml to the score it names, and without a readable container takes the
 * first entry with a fitting name. Failures come back as false with a message in problem.
 */
#include "MxlArchive.h"

#include "KLXmlParser.h"

#include <unzip.h>

#include <cstring>
#include <memory>

namespace {

// minizip reads through these callbacks from a block of memory.
struct MemoryStream {
    const char* data;
    ZPOS64_T size;
    // Never greater than size: memRead and memSeek both keep it in range.
    ZPOS64_T pos;
};

struct MemorySource {
    const char* data;
    size_t size;
};

voidpf ZCALLBACK memOpen(voidpf opaque, const void*, int mode)
{
    // The archive is only read, so a mode that asks for writing is refused.
    if ((mode & ZLIB_FILEFUNC_MODE_READWRITEFILTER) != ZLIB_FILEFUNC_MODE_READ)
        return nullptr;
    auto* src = static_cast<MemorySource*>(opaque);
    // minizip holds this stream until it calls memClose, which deletes it.
    return new MemoryStream{src->data, src->size, 0};
}

uLong ZCALLBACK memRead(voidpf, voidpf stream, void* buf, uLong size)
{
    auto* s = static_cast<MemoryStream*>(stream);
    // The count is cut to what is left: with size 100 and pos 90, a request for 16 bytes copies 10
    // and returns 10. At the end it returns 0.
    ZPOS64_T left = s->pos < s->size ? s->size - s->pos : 0;
    uLong count = size < left ? size : static_cast<uLong>(left);
    if (count > 0)
        std::memcpy(buf, s->data + s->pos, count);
    s->pos += count;
    return count;
}

uLong ZCALLBACK memWrite(voidpf, voidpf, const void*, uLong)
{
    return 0;
}

ZPOS64_T ZCALLBACK memTell(voidpf, voidpf stream)
{
    return static_cast<MemoryStream*>(stream)->pos;
}

long ZCALLBACK memSeek(voidpf, voidpf stream, ZPOS64_T offset, int origin)
{
    auto* s = static_cast<MemoryStream*>(stream);
    ZPOS64_T base = 0;
    switch (origin) {
    case ZLIB_FILEFUNC_SEEK_SET: base = 0; break;
    case ZLIB_FILEFUNC_SEEK_CUR: base = s->pos; break;
    case ZLIB_FILEFUNC_SEEK_END: base = s->size; break;
    default: return -1;
    }
    // Written without adding base and offset, which could wrap. The first test keeps the
    // subtraction from going below zero. With size 100, base 90 and offset 20, 90 is greater than
    // 80 and the seek fails; landing exactly on the end is allowed.
    if (offset > s->size || base > s->size - offset)
        return -1;
    s->pos = base + offset;
    return 0;
}

int ZCALLBACK memClose(voidpf, voidpf stream)
{
    delete static_cast<MemoryStream*>(stream);
    return 0;
}

int ZCALLBACK memError(voidpf, voidpf)
{
    return 0;
}

struct ZipCloser {
    // Also makes minizip call memClose. unique_ptr does not call this for a null handle.
    void operator()(void* zip) const { unzClose(zip); }
};
using ZipHandle = std::unique_ptr<void, ZipCloser>;

// Reads the current entry of the archive whole.
bool readCurrent(unzFile zip, const std::string& name, std::string* out, std::string* problem)
{
    unz_file_info64 info;
    if (unzGetCurrentFileInfo64(zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) {
        *problem = "cannot read the entry of " + name;
        return false;
    }
    if (info.flag & 1) {
        *problem = name + " is encrypted";
        return false;
    }
    if (info.uncompressed_size > kMxlMaxUnpackedSize) {
        *problem = name + " is larger than " + std::to_string(kMxlMaxUnpackedSize) + " bytes";
        return false;
    }
    if (unzOpenCurrentFile(zip) != UNZ_OK) {
        *problem = "cannot open " + name + " in the archive";
        return false;
    }
    // After a failure further down, out may hold part of the entry, so callers must use it only
    // when the result is true.
    out->clear();
    char buffer[16384];
    for (;;) {
        int got = unzReadCurrentFile(zip, buffer, sizeof buffer);
        if (got < 0) {
            unzCloseCurrentFile(zip);
            *problem = "damaged data in " + name;
            return false;
        }
        if (got == 0)
            break;
        // The stated size is not trusted: the unpacked bytes are counted too.
        if (out->size() + static_cast<size_t>(got) > kMxlMaxUnpackedSize) {
            unzCloseCurrentFile(zip);
            *problem = name + " is larger than " + std::to_string(kMxlMaxUnpackedSize) + " bytes";
            return false;
        }
        out->append(buffer, static_cast<size_t>(got));
    }
    // minizip compares the checksum on closing, once the entry has been read to its end; the early
    // closes above therefore ignore the result.
    if (unzCloseCurrentFile(zip) != UNZ_OK) {
        *problem = "checksum error in " + name;
        return false;
    }
    return true;
}

bool readEntry(unzFile zip, const std::string& name, std::string* out, std::string* problem)
{
    // The argument 1 makes the name comparison case sensitive.
    if (unzLocateFile(zip, name.c_str(), 1) != UNZ_OK) {
        *problem = "the archive holds no " + name;
        return false;
    }
    return readCurrent(zip, name, out, problem);
}

// The full-path of the first rootfile of a container file; empty when none.
std::string rootFileOf(const std::string& container)
{
    // The array length is an int, so a larger size would not survive the cast below.
    if (container.empty() || container.size() > 0x7fffffff)
        return std::string();
    WFArray<char> bytes(static_cast<int>(container.size()));
    std::memcpy(bytes.data(), container.data(), container.size());
    WFPtr<KLXmlParser> top(new KLXmlParser(bytes));
    while (top->next()) {
        if (top->getName().toBytes() != "container")
            continue;
        // The child parser may be null, hence the check before each use in the loops.
        WFPtr<KLXmlParser> level = top->getChildParser();
        while (level.get() && level->next()) {
            if (level->getName().toBytes() != "rootfiles")
                continue;
            WFPtr<KLXmlParser> files = level->getChildParser();
            while (files.get() && files->next()) {
                if (files->getName().toBytes() == "rootfile")
                    return files->getAttribute(WFString(L"full-path")).toBytes();
            }
        }
    }
    return std::string();
}

bool endsWith(const std::string& text, const char* tail)
{
    size_t n = std::strlen(tail);
    // The length test comes first, because the subtraction would wrap for a text shorter than the
    // tail. For "a.xml" and ".xml" the comparison starts at 5 - 4 = 1.
    return text.size() >= n && text.compare(text.size() - n, n, tail) == 0;
}

} // namespace

// Looks only at the two bytes that open a zip file; whether the archive can be read shows up in
// mxlUnpackArchive.
bool mxlLooksLikeArchive(const char* data, size_t length)
{
    return data && length >= 2 && data[0] == 'P' && data[1] == 'K';
}

bool mxlUnpackArchive(const char* data, size_t length, std::string* score, std::string* problem)
{
    // Declared before the zip handle so that it outlives it: the callbacks get its address through
    // opaque. It points into data, which must stay valid during the call.
    MemorySource source{data, length};
    zlib_filefunc64_def io;
    io.zopen64_file = memOpen;
    io.zread_file = memRead;
    io.zwrite_file = memWrite;
    io.ztell64_file = memTell;
    io.zseek64_file = memSeek;
    io.zclose_file = memClose;
    io.zerror_file = memError;
    io.opaque = &source;
    ZipHandle zip(unzOpen2_64("memory", &io));
    if (!zip) {
        *problem = "not a readable zip archive";
        return false;
    }

    std::string container;
    std::string ignored;
    std::string root;
    // If the container cannot be read for whatever reason, its message is dropped and the search
    // by name below takes over. A container that is read but names no file is an error instead.
    if (readEntry(zip.get(), "META-INF/container.xml", &container, &ignored)) {
        root = rootFileOf(container);
        if (root.empty()) {
            *problem = "META-INF/container.xml names no rootfile";
            return false;
        }
        return readEntry(zip.get(), root, score, problem);
    }

    // No container: take the first score-like file outside META-INF.
    for (int status = unzGoToFirstFile(zip.get()); status == UNZ_OK;
         status = unzGoToNextFile(zip.get())) {
        char name[1024];
        unz_file_info64 info;
        if (unzGetCurrentFileInfo64(zip.get(), &info, name, sizeof name, nullptr, 0, nullptr, 0) !=
            UNZ_OK)
            break;
        // minizip ends the name with a null only if it fits the buffer, so the length comes from
        // the entry's record: 20 for a name of 20 bytes, 1024 for one of 3000.
        std::string entry(name, info.size_filename < sizeof name ? info.size_filename : sizeof name);
        if (entry.rfind("META-INF/", 0) == 0)
            continue;
        // The first match decides: if reading it fails, no later entry is tried.
        if (endsWith(entry, ".xml") || endsWith(entry, ".musicxml"))
            return readCurrent(zip.get(), entry, score, problem);
    }
    *problem = "the archive holds no MusicXML file";
    return false;
}
