// Decompression helpers of the engine: zlib or gzip data in memory, whole
// gzip files, CCZ files (one zlib stream behind a 16-byte header, plain
// "CCZ!" or enciphered "CCZp") and members of zip archives.
//
// Safety: every output is limited to kMaxInflatedSize (256 MiB); sizes read
// from headers are checked against what the compressed data can hold; a
// truncated or corrupt stream, a short read and a bad checksum are errors,
// never success with missing bytes. Nothing here prints.
//
// Buffers: the in-memory, gzip and CCZ readers return malloc'ed blocks
// (release with free); zip members are new[] arrays (release with delete[]).
// The key functions keep process-wide state; everything else may run on any
// thread.
#pragma once

#include <map>
#include <string>

namespace engine2d {

class ZipUtils {
public:
    static constexpr unsigned int kMaxInflatedSize = 256u * 1024 * 1024;

    // zlib's status (0 on success) with *out (malloc'ed) and *outLength set;
    // zlib or gzip framing is detected. A truncated stream gives -3
    // (Z_DATA_ERROR), an output above kMaxInflatedSize -4 (Z_MEM_ERROR).
    static int ccInflateMemoryWithHint(unsigned char* in, unsigned int inLength, unsigned char** out,
                                       unsigned int* outLength, unsigned int outLengthHint);
    // The inflated length, or 0 with *out null on any failure.
    static int ccInflateMemoryWithHint(unsigned char* in, unsigned int inLength, unsigned char** out,
                                       unsigned int outLengthHint);
    // The same with a 256 KB hint.
    static int ccInflateMemory(unsigned char* in, unsigned int inLength, unsigned char** out);

    // The inflated length of a gzip file, or -1 (a truncated or corrupt file
    // included).
    static int ccInflateGZipFile(const char* filename, unsigned char** out);
    // The uncompressed length of a CCZ file (found by the file utilities'
    // search), or -1.
    static int ccInflateCCZFile(const char* filename, unsigned char** out);
    // The same over CCZ bytes in memory (deciphered in place when enciphered).
    static int ccInflateCCZBuffer(unsigned char* data, unsigned long length, unsigned char** out);

    // The 128-bit key of enciphered CCZ data, in four parts.
    static void ccSetPvrEncryptionKeyPart(int index, unsigned int value);
    static void ccSetPvrEncryptionKey(unsigned int keyPart1, unsigned int keyPart2, unsigned int keyPart3,
                                      unsigned int keyPart4);
    // Deciphers (and, being its own inverse, enciphers) words in place.
    static void ccDecodeEncodedPvr(unsigned int* data, int len);
};

// Reads the current member of an open minizip archive (an unzFile) into a
// new[] array: null, with *size 0, when the member is larger than
// kMaxInflatedSize or than its compressed data can hold, cannot be opened,
// reads short or long, or fails its CRC check.
unsigned char* ccReadCurrentZipMember(void* archive, unsigned long* size);

struct ZipFilePrivate;

// Members of a zip archive, indexed once by name (optionally only names
// that begin with a filter text) and then read by direct positioning.
class ZipFile {
public:
    ZipFile(const std::string& zipFile, const std::string& filter = std::string());
    virtual ~ZipFile();

    // Re-indexes the archive; true when both parts were indexed.
    bool setFilter(const std::string& filter);
    bool fileExists(const std::string& fileName) const;
    // The member's bytes (delete[]), or null; *pSize (when given) is their
    // count, 0 on failure.
    unsigned char* getFileData(const std::string& fileName, unsigned long* pSize);

    ZipFile(const ZipFile&) = delete;
    ZipFile& operator=(const ZipFile&) = delete;

private:
    ZipFilePrivate* m_data;
    ZipFilePrivate* m_secondData;
};

} // namespace engine2d
