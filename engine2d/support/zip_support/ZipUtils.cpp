/*
 * Unpacks zlib, gzip and CCZ data into malloc buffers, and zip members into new[] buffers, which
 * the caller frees with free and delete[] respectively. Sizes claimed by CCZ and zip headers are
 * checked against the compressed size before memory is allocated, and the streaming inflaters stop
 * growing at the same upper limit. Enciphered CCZ data is decoded with a table built on demand
 * from four key parts, shared by the whole process, so the key must be set before such a file is
 * read. ZipFile indexes an archive by name once and later jumps straight to a member's saved
 * position.
 */
#include "support/zip_support/ZipUtils.h"

#include "platform/CCFileUtils.h"

#include <minizip/unzip.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

namespace engine2d {

namespace {

// Deflate expands at most about 1032 times; a header that claims more than
// the compressed bytes could hold is not believed.
const uint64_t kMaxDeflateRatio = 1032;
// Leaves room for very small streams: 100 compressed bytes may claim up to 100 * 1032 + 1024 =
// 104224 bytes.
const uint64_t kRatioSlack = 1024;

bool believableSize(uint64_t uncompressed, uint64_t compressed)
{
    // The product is computed in 64 bits, so a large compressed size cannot wrap round to a small
    // limit.
    return uncompressed <= ZipUtils::kMaxInflatedSize && uncompressed <= compressed * kMaxDeflateRatio + kRatioSlack;
}

// Enciphering key: four parts and the table expanded from them.
const int kExpandedKeyWords = 1024;
unsigned int s_keyParts[4] = {0, 0, 0, 0};
unsigned int s_expandedKey[kExpandedKeyWords];
// False whenever the table does not match the key parts; the next decode then rebuilds it.
bool s_expandedKeyValid = false;

void expandKey()
{
    // An xorshift generator seeded by the four parts fills the table.
    uint32_t x = s_keyParts[0] ^ 0x9E3779B9u;
    uint32_t y = s_keyParts[1] ^ 0x7F4A7C15u;
    uint32_t z = s_keyParts[2] ^ 0x85EBCA6Bu;
    uint32_t w = s_keyParts[3] ^ 0xC2B2AE35u;
    for (int i = 0; i < kExpandedKeyWords; ++i) {
        const uint32_t t = x ^ (x << 11);
        // The four state words shift along by one each step, so every entry builds on those before
        // it. Any change to the steps or their order changes the table, and existing enciphered
        // files would no longer decode.
        x = y;
        y = z;
        z = w;
        w = w ^ (w >> 19) ^ t ^ (t >> 8);
        s_expandedKey[i] = w;
    }
    s_expandedKeyValid = true;
}

uint32_t readBigEndian32(const unsigned char* p)
{
    // Each byte is widened to unsigned before its shift, since a byte of 128 or more shifted by 24
    // would overflow a signed int. Bytes 0, 1, 0, 0 give 65536.
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

unsigned readBigEndian16(const unsigned char* p) { return (unsigned(p[0]) << 8) | unsigned(p[1]); }

void releaseOutput(unsigned char** out)
{
    std::free(*out);
    *out = nullptr;
}

} // namespace

int ZipUtils::ccInflateMemoryWithHint(unsigned char* in, unsigned int inLength, unsigned char** out,
                                      unsigned int* outLength, unsigned int outLengthHint)
{
    *outLength = 0;
    // The hint is only a starting size: 0 becomes 1, so that doubling can work, and a larger one
    // is cut to the limit.
    unsigned int bufferSize = std::clamp(outLengthHint, 1u, kMaxInflatedSize);
    *out = static_cast<unsigned char*>(std::malloc(bufferSize));
    if (!*out)
        return Z_MEM_ERROR;

    z_stream d = {};
    d.next_in = in;
    d.avail_in = inLength;
    d.next_out = *out;
    d.avail_out = bufferSize;
    // 15 + 32: zlib recognises a zlib or a gzip header by itself.
    int err = inflateInit2(&d, 15 + 32);
    if (err != Z_OK) {
        releaseOutput(out);
        return err;
    }
    for (;;) {
        err = inflate(&d, Z_NO_FLUSH);
        if (err == Z_STREAM_END)
            break;
        // Z_NEED_DICT is a positive code and not an error to zlib; no dictionary can be supplied
        // here, so it ends as bad data.
        if (err == Z_NEED_DICT)
            err = Z_DATA_ERROR;
        // Z_BUF_ERROR only means that no progress was possible. Whether output room or input ran
        // out is decided below.
        if (err != Z_OK && err != Z_BUF_ERROR) {
            inflateEnd(&d);
            releaseOutput(out);
            return err;
        }
        // Tested before the input: with a full buffer the stream may still have output or its
        // trailer pending, even when all input has been consumed.
        if (d.avail_out == 0) {
            if (bufferSize >= kMaxInflatedSize) {
                inflateEnd(&d);
                releaseOutput(out);
                return Z_MEM_ERROR;
            }
            const unsigned int newSize =
                static_cast<unsigned int>(std::min<uint64_t>(uint64_t(bufferSize) * 2, kMaxInflatedSize));
            // On failure realloc leaves the old block alone, and *out still points to it, so
            // releaseOutput can free it.
            unsigned char* grown = static_cast<unsigned char*>(std::realloc(*out, newSize));
            if (!grown) {
                inflateEnd(&d);
                releaseOutput(out);
                return Z_MEM_ERROR;
            }
            *out = grown;
            // The block may have moved, so the write position is worked out anew. A full 256 KiB
            // buffer becomes 512 KiB, with writing resumed at 256 KiB and 256 KiB of room.
            d.next_out = grown + bufferSize;
            d.avail_out = newSize - bufferSize;
            bufferSize = newSize;
        } else if (d.avail_in == 0 || err == Z_BUF_ERROR) {
            // Room is left but the input ran out before the stream ended.
            inflateEnd(&d);
            releaseOutput(out);
            return Z_DATA_ERROR;
        }
    }
    *outLength = bufferSize - d.avail_out;
    // Input after the end of the stream is ignored.
    return inflateEnd(&d);
}

// Returns the length, or 0 on failure with *out null. An empty stream also gives 0 but leaves a
// buffer that the caller must free.
int ZipUtils::ccInflateMemoryWithHint(unsigned char* in, unsigned int inLength, unsigned char** out,
                                      unsigned int outLengthHint)
{
    unsigned int outLength = 0;
    const int err = ccInflateMemoryWithHint(in, inLength, out, &outLength, outLengthHint);
    if (err != Z_OK || !*out) {
        releaseOutput(out);
        return 0;
    }
    return static_cast<int>(outLength);
}

int ZipUtils::ccInflateMemory(unsigned char* in, unsigned int inLength, unsigned char** out)
{
    return ccInflateMemoryWithHint(in, inLength, out, 256 * 1024);
}

// Returns the number of bytes, or -1 on failure. gzread passes a file without a gzip header
// through unchanged, so plain files load too.
int ZipUtils::ccInflateGZipFile(const char* path, unsigned char** out)
{
    if (!path)
        return -1;
    gzFile file = gzopen(path, "rb");
    if (!file)
        return -1;
    unsigned int bufferSize = 512 * 1024;
    unsigned int readSize = bufferSize;
    unsigned int offset = 0;
    *out = static_cast<unsigned char*>(std::malloc(bufferSize));
    if (!*out) {
        gzclose(file);
        return -1;
    }
    for (;;) {
        // The room after offset is exactly readSize bytes at this point, on every pass.
        const int len = gzread(file, *out + offset, readSize);
        if (len < 0) {
            releaseOutput(out);
            gzclose(file);
            return -1;
        }
        if (len == 0)
            break;
        offset += static_cast<unsigned int>(len);
        // Fewer bytes than asked for means the end of the file, so no growth is needed.
        if (static_cast<unsigned int>(len) < readSize)
            break;
        // Each read after the first fills exactly the room the growth adds.
        const uint64_t newSize = uint64_t(bufferSize) + uint64_t(readSize) * 2;
        unsigned char* grown =
            newSize <= kMaxInflatedSize ? static_cast<unsigned char*>(std::realloc(*out, newSize)) : nullptr;
        // Exceeding the size limit takes the same path as a failed realloc; *out still holds the
        // old block in both cases.
        if (!grown) {
            releaseOutput(out);
            gzclose(file);
            return -1;
        }
        *out = grown;
        // Changed only after newSize was computed from the old value. In KiB, the reads are 512,
        // 1024 and 2048 into buffers of 512, 1536 and 3584.
        readSize *= 2;
        bufferSize = static_cast<unsigned int>(newSize);
    }
    // gzread reports a file cut short as its end; the error stays behind.
    int errnum = Z_OK;
    // Must be asked before gzclose, which frees the handle.
    gzerror(file, &errnum);
    gzclose(file);
    if (errnum != Z_OK) {
        releaseOutput(out);
        return -1;
    }
    return static_cast<int>(offset);
}

int ZipUtils::ccInflateCCZFile(const char* path, unsigned char** out)
{
    if (!path)
        return -1;
    unsigned long length = 0;
    unsigned char* data = CCFileUtils::sharedFileUtils()->getFileData(path, "rb", &length);
    if (!data)
        return -1;
    // Decoding may alter the data in place, which is harmless here because the buffer is local and
    // deleted next.
    const int result = ccInflateCCZBuffer(data, length, out);
    delete[] data;
    return result;
}

// Returns the unpacked length, or -1. Header failures leave *out as it was, so the caller must
// check the result before using it. The 'p' form is deciphered inside the caller's buffer; passing
// the same buffer again would apply the cipher twice.
int ZipUtils::ccInflateCCZBuffer(unsigned char* data, unsigned long length, unsigned char** out)
{
    const unsigned long kHeaderSize = 16;
    if (!data || length < kHeaderSize || std::memcmp(data, "CCZ", 3) != 0)
        return -1;
    const unsigned compressionType = readBigEndian16(data + 4);
    const unsigned version = readBigEndian16(data + 6);
    if (data[3] == '!') {
        if (version > 2 || compressionType != 0)
            return -1;
    } else if (data[3] == 'p') {
        if (version != 0 || compressionType != 0)
            return -1;
        // Whole little-endian words from offset 12 on; 1 to 3 trailing
        // bytes stay in the clear.
        const unsigned long wordCount = (length - 12) / 4;
        // With 30 bytes of data, (30 - 12) / 4 gives 4 words: bytes 12 to 27 are deciphered and
        // the last 2 stay as they are.
        std::vector<unsigned int> words(wordCount);
        for (unsigned long i = 0; i < wordCount; ++i) {
            const unsigned char* p = data + 12 + i * 4;
            // Built byte by byte, so neither the alignment of data nor the machine's byte order
            // matters.
            words[i] = unsigned(p[0]) | (unsigned(p[1]) << 8) | (unsigned(p[2]) << 16) | (unsigned(p[3]) << 24);
        }
        ccDecodeEncodedPvr(words.data(), static_cast<int>(wordCount));
        for (unsigned long i = 0; i < wordCount; ++i) {
            unsigned char* p = data + 12 + i * 4;
            p[0] = static_cast<unsigned char>(words[i]);
            p[1] = static_cast<unsigned char>(words[i] >> 8);
            p[2] = static_cast<unsigned char>(words[i] >> 16);
            p[3] = static_cast<unsigned char>(words[i] >> 24);
        }
    } else {
        return -1;
    }

    // Read only now because in the 'p' form the length field is the first enciphered word. It is
    // big-endian, unlike the cipher's words.
    const uint32_t expected = readBigEndian32(data + 12);
    const unsigned long compressedSize = length - kHeaderSize;
    // Rejects an implausible length before it is used for the allocation.
    if (!believableSize(expected, compressedSize))
        return -1;
    *out = static_cast<unsigned char*>(std::malloc(expected > 0 ? expected : 1));
    if (!*out)
        return -1;
    uLongf destLength = expected;
    const int err = uncompress(*out, &destLength, data + kHeaderSize, compressedSize);
    // The stream must fill the header's length exactly.
    if (err != Z_OK || destLength != expected) {
        releaseOutput(out);
        return -1;
    }
    return static_cast<int>(expected);
}

void ZipUtils::ccSetPvrEncryptionKeyPart(int index, unsigned int value)
{
    if (index < 0 || index > 3)
        return;
    // Setting the same value again keeps the table, so repeated calls with one key do not cause a
    // rebuild.
    if (s_keyParts[index] != value) {
        s_keyParts[index] = value;
        s_expandedKeyValid = false;
    }
}

void ZipUtils::ccSetPvrEncryptionKey(unsigned int keyPart1, unsigned int keyPart2, unsigned int keyPart3,
                                     unsigned int keyPart4)
{
    ccSetPvrEncryptionKeyPart(0, keyPart1);
    ccSetPvrEncryptionKeyPart(1, keyPart2);
    ccSetPvrEncryptionKeyPart(2, keyPart3);
    ccSetPvrEncryptionKeyPart(3, keyPart4);
}

// XORs each word with the table, so the same call both enciphers and deciphers. The table repeats
// after 1024 words: word 1024 uses entry 0 again.
void ZipUtils::ccDecodeEncodedPvr(unsigned int* data, int len)
{
    if (!s_expandedKeyValid)
        expandKey();
    for (int i = 0; i < len; ++i)
        data[i] ^= s_expandedKey[i % kExpandedKeyWords];
}

// Reads the member the archive is currently positioned on. On failure it returns null and leaves
// the size at 0.
unsigned char* ccReadCurrentZipMember(void* archive, unsigned long* size)
{
    *size = 0;
    unz_file_info info;
    char name[260];
    if (unzGetCurrentFileInfo(archive, &info, name, sizeof name, nullptr, 0, nullptr, 0) != UNZ_OK)
        return nullptr;
    // A stored member is a plain copy, so its two sizes must agree; the expansion limit applies to
    // the others.
    const bool stored = info.compression_method == 0;
    if (info.uncompressed_size > ZipUtils::kMaxInflatedSize ||
        (stored ? info.uncompressed_size != info.compressed_size
                : !believableSize(info.uncompressed_size, info.compressed_size)))
        return nullptr;
    if (unzOpenCurrentFile(archive) != UNZ_OK)
        return nullptr;
    const unsigned long expected = info.uncompressed_size;
    // At least one byte is allocated, so an empty member yields a buffer with size 0, while null
    // is left to mean failure.
    unsigned char* buffer = new (std::nothrow) unsigned char[expected > 0 ? expected : 1];
    if (!buffer) {
        unzCloseCurrentFile(archive);
        return nullptr;
    }
    bool ok = true;
    unsigned long done = 0;
    while (ok && done < expected) {
        // A call may deliver only part of what was asked for. Getting 0 here means the member
        // ended before its declared size.
        const int got = unzReadCurrentFile(archive, buffer + done, static_cast<unsigned>(expected - done));
        if (got <= 0)
            ok = false;
        else
            done += static_cast<unsigned long>(got);
    }
    // Nothing may follow the declared size.
    unsigned char extra = 0;
    if (ok && unzReadCurrentFile(archive, &extra, 1) != 0)
        ok = false;
    // The CRC is checked when the member was read to its end.
    if (unzCloseCurrentFile(archive) != UNZ_OK)
        ok = false;
    if (!ok) {
        delete[] buffer;
        return nullptr;
    }
    *size = expected;
    return buffer;
}

// ------------------------------------------------------------------ ZipFile

namespace {

struct ZipEntryInfo {
    unz_file_pos pos;
    uLong uncompressed_size;
};

} // namespace

// One open handle on an archive with the index built through it; the saved positions are used with
// that handle.
struct ZipFilePrivate {
    unzFile zipFile = nullptr;
    std::map<std::string, ZipEntryInfo> fileList;
};

namespace {

bool indexArchive(ZipFilePrivate* part, const std::string& filter)
{
    if (!part->zipFile)
        return false;
    part->fileList.clear();
    char name[257];
    unz_file_info info;
    int err = unzGoToFirstFile(part->zipFile);
    // One byte of the buffer is held back because minizip does not terminate a name that fills the
    // space given. The loop sets that last byte, so a longer name is cut to 256 characters.
    if (err == UNZ_OK)
        err = unzGetCurrentFileInfo(part->zipFile, &info, name, sizeof name - 1, nullptr, 0, nullptr, 0);
    while (err == UNZ_OK) {
        name[sizeof name - 1] = '\0';
        unz_file_pos pos;
        if (unzGetFilePos(part->zipFile, &pos) == UNZ_OK) {
            const std::string current(name);
            // The filter is a case-sensitive prefix, and an empty one admits every entry. If a
            // name occurs twice, the later entry replaces the earlier.
            if (filter.empty() || current.compare(0, filter.size(), filter) == 0)
                part->fileList[current] = ZipEntryInfo{pos, info.uncompressed_size};
        }
        err = unzGoToNextFile(part->zipFile);
        if (err == UNZ_OK)
            err = unzGetCurrentFileInfo(part->zipFile, &info, name, sizeof name - 1, nullptr, 0, nullptr, 0);
    }
    // True means that the archive was open; an archive without entries gives an empty list.
    return true;
}

} // namespace

ZipFile::ZipFile(const std::string& zipFile, const std::string& filter)
    : m_data(new ZipFilePrivate), m_secondData(new ZipFilePrivate)
{
    m_data->zipFile = unzOpen(zipFile.c_str());
    m_secondData->zipFile = unzOpen(zipFile.c_str());
    // If either handle failed to open, the index stays empty, so fileExists answers false and
    // getFileData returns null.
    if (m_data->zipFile && m_secondData->zipFile)
        setFilter(filter);
}

ZipFile::~ZipFile()
{
    for (ZipFilePrivate* part : {m_data, m_secondData}) {
        if (part->zipFile)
            unzClose(part->zipFile);
        delete part;
    }
}

// Rebuilds both lists from the archive itself, so a new filter replaces the old one and may also
// widen the selection.
bool ZipFile::setFilter(const std::string& filter)
{
    return indexArchive(m_data, filter) && indexArchive(m_secondData, filter);
}

bool ZipFile::fileExists(const std::string& fileName) const
{
    // Looks only in the filtered list: a member that the filter left out counts as absent.
    return m_data && m_data->fileList.count(fileName) > 0;
}

unsigned char* ZipFile::getFileData(const std::string& fileName, unsigned long* pSize)
{
    unsigned long ignored = 0;
    if (!pSize)
        pSize = &ignored;
    *pSize = 0;
    if (!m_data->zipFile || fileName.empty())
        return nullptr;
    auto it = m_data->fileList.find(fileName);
    if (it == m_data->fileList.end())
        return nullptr;
    // This moves the handle's current member, which the read below depends on, so nothing may
    // reposition the handle in between.
    if (unzGoToFilePos(m_data->zipFile, &it->second.pos) != UNZ_OK)
        return nullptr;
    return ccReadCurrentZipMember(m_data->zipFile, pSize);
}

} // namespace engine2d
