/*
 * Builds gzip, CCZ and zip data on the spot with zlib and minizip, then checks that the ZipUtils
 * inflaters and the zip readers return the original bytes or refuse. Generated text is packed by
 * small helpers, and the tests damage copies at chosen offsets to reach the refusals. Inflated
 * buffers come back through an out pointer and are released with free, while zip member data is
 * released with delete[]. The CCZ key outlives a single call, so the test that sets it overwrites
 * it at its end.
 */
#include "EngineFileTestSupport.h"

#include "support/zip_support/ZipUtils.h"

#include <minizip/zip.h>
#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>

namespace engine2d::test {
namespace {

// unique_ptr does not call its deleter on null, so a test can hand over the out pointer at once,
// before it knows whether the call succeeded.
struct FreeDeleter {
    void operator()(unsigned char* p) const { std::free(p); }
};
using MallocBuffer = std::unique_ptr<unsigned char, FreeDeleter>;

// Text that compresses but is not trivial: words from a seeded generator.
std::string sampleText(size_t size, unsigned seed)
{
    // The standard fixes the output of mt19937, and a plain remainder is used instead of a library
    // distribution, so the same size and seed give the same text with any standard library.
    std::mt19937 rng(seed);
    std::string text;
    const char* words[] = {"guitar ", "string ", "fret ", "chord ", "note\n", "tempo ", "E A D G B E "};
    while (text.size() < size)
        text += words[rng() % 7];
    // The loop can overshoot by up to 11 characters, as the longest word has 12, so the text is
    // cut to the exact size.
    text.resize(size);
    return text;
}

// windowBits 15: zlib framing; 31: gzip framing.
std::string deflateWith(const std::string& data, int windowBits)
{
    // Zeroed allocator fields make zlib use its default allocators; they must be set before
    // deflateInit2 reads them.
    z_stream s = {};
    EXPECT_EQ(deflateInit2(&s, 9, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY), Z_OK);
    // deflateBound needs the initialised stream to allow for the chosen framing. With that much
    // room a single Z_FINISH call can complete, which is why Z_STREAM_END is expected below
    // without a loop.
    std::string out(deflateBound(&s, data.size()) + 32, '\0');
    s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    s.avail_in = static_cast<uInt>(data.size());
    s.next_out = reinterpret_cast<Bytef*>(out.data());
    s.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&s, Z_FINISH), Z_STREAM_END);
    // The buffer was sized for the worst case; total_out is the real length, frame included.
    out.resize(s.total_out);
    deflateEnd(&s);
    return out;
}

// The flag buffer is kept apart from bytes because an empty stream and a failed call both leave
// bytes empty.
struct Inflated {
    int status;
    unsigned int length;
    std::string bytes;
    bool buffer;
};

// Runs the overload that returns a zlib status and reports the length through a pointer. The input
// is taken by value because the inflater wants a non-const pointer.
Inflated inflateFive(std::string input, unsigned int hint)
{
    unsigned char* out = nullptr;
    // A start value that no test expects, so a success that forgets to write the length is
    // noticed.
    unsigned int length = 12345;
    Inflated r;
    r.status = ZipUtils::ccInflateMemoryWithHint(reinterpret_cast<unsigned char*>(input.data()),
                                                 static_cast<unsigned int>(input.size()), &out, &length, hint);
    // Ownership is taken before the result is looked at, so the buffer is freed on return whatever
    // the status; the bytes are copied out while it is still alive.
    MallocBuffer owned(out);
    r.length = length;
    r.buffer = out != nullptr;
    if (r.status == Z_OK && out)
        r.bytes.assign(reinterpret_cast<char*>(out), length);
    return r;
}

// Both framings go through the same calls with no flag, so the inflater has to recognise the frame
// from the data itself.
TEST(ZipUtils, InflatesZlibAndGzipFramesInMemory)
{
    const unsigned seed = testSeed();
    const std::string text = sampleText(300000, seed);
    for (int windowBits : {15, 31}) {
        const std::string packed = deflateWith(text, windowBits);
        // The hint is 262144 bytes against 300000 bytes of text, so the call can only succeed by
        // enlarging its output.
        Inflated r = inflateFive(packed, 256 * 1024);
        EXPECT_EQ(r.status, Z_OK) << "window bits " << windowBits;
        EXPECT_EQ(r.length, text.size());
        EXPECT_TRUE(r.bytes == text);

        unsigned char* out = nullptr;
        std::string copy = packed;
        const int length = ZipUtils::ccInflateMemory(reinterpret_cast<unsigned char*>(copy.data()),
                                                     static_cast<unsigned int>(copy.size()), &out);
        MallocBuffer owned(out);
        EXPECT_EQ(length, static_cast<int>(text.size())) << "300000 bytes: the 256 KB buffer grows once";
    }
    Inflated tiny = inflateFive(deflateWith("abc", 15), 1);
    EXPECT_EQ(tiny.bytes, "abc") << "a one-byte hint grows as needed";
    // Packing no text still gives a complete zlib frame, so this is a success of length 0. Input
    // of no bytes at all is an error, as the next test shows.
    Inflated empty = inflateFive(deflateWith("", 15), 16);
    EXPECT_EQ(empty.status, Z_OK);
    EXPECT_EQ(empty.length, 0u);
}

TEST(ZipUtils, BadMemoryStreamsFailWithoutALoop)
{
    const std::string text = sampleText(100000, 7);
    const std::string packed = deflateWith(text, 15);
    std::string corrupt = packed;
    // XOR with a nonzero value is certain to change the byte. The damage shows up as an invalid
    // code or, if the data still decodes, as a checksum mismatch at the end.
    corrupt[packed.size() / 2] ^= 0x55;
    std::string badCheck = packed;
    // The last byte belongs to the Adler-32 trailer, so the whole text inflates correctly and only
    // the final comparison can fail.
    badCheck[packed.size() - 1] ^= 0x01;
    struct Case {
        const char* name;
        std::string input;
        int status;
    };
    // When input merely runs out, zlib's inflate does not report a data error itself, so for the
    // cut and empty inputs ZipUtils has to turn that state into Z_DATA_ERROR.
    const Case cases[] = {
        {"truncated", packed.substr(0, packed.size() / 3), Z_DATA_ERROR},
        {"header only", packed.substr(0, 2), Z_DATA_ERROR},
        {"empty", "", Z_DATA_ERROR},
        {"not compressed", "plain text, not zlib", Z_DATA_ERROR},
        {"corrupt", corrupt, Z_DATA_ERROR},
        {"bad checksum", badCheck, Z_DATA_ERROR},
    };
    for (const Case& c : cases) {
        Inflated r = inflateFive(c.input, 4096);
        EXPECT_EQ(r.status, c.status) << c.name;
        EXPECT_FALSE(r.buffer) << c.name << ": the buffer is released";

        // A non-null start value shows that the call itself sets the pointer to null. It must not
        // go into a MallocBuffer, which would pass address 1 to free.
        unsigned char* out = reinterpret_cast<unsigned char*>(1);
        std::string copy = c.input;
        EXPECT_EQ(ZipUtils::ccInflateMemoryWithHint(reinterpret_cast<unsigned char*>(copy.data()),
                                                    static_cast<unsigned int>(copy.size()), &out, 4096u),
                  0)
            << c.name;
        EXPECT_EQ(out, nullptr) << c.name;
    }
}

using ZipFileTest = FileTest;

std::string writeGzip(const std::string& path, const std::string& data)
{
    gzFile file = gzopen(path.c_str(), "wb");
    EXPECT_NE(file, nullptr);
    // gzwrite returns 0 for an error, so a write of no bytes could not be told from a failed one.
    if (!data.empty()) {
        EXPECT_EQ(gzwrite(file, data.data(), static_cast<unsigned>(data.size())), static_cast<int>(data.size()));
    }
    // Closing flushes the remaining data and the trailer, so the file may be read back only after
    // this.
    gzclose(file);
    return readFileBytes(path);
}

TEST_F(ZipFileTest, GzipFiles)
{
    // 524288 is a power of two: a buffer that grows by doubling from a smaller one is exactly full
    // when the data ends.
    const std::string exact(512 * 1024, 'g');
    const std::string text = sampleText(2 * 1024 * 1024 + 17, testSeed());
    const std::string gzText = writeGzip(m_dir + "text.gz", text);
    writeGzip(m_dir + "exact.gz", exact);
    writeGzip(m_dir + "empty.gz", "");
    writeFileBytes(m_dir + "cut.gz", gzText.substr(0, gzText.size() / 2));
    std::string badCrc = gzText;
    // A gzip file ends with a four-byte CRC followed by a four-byte length, so the eighth byte
    // from the end is the first of the CRC.
    badCrc[badCrc.size() - 8] ^= 0x01;
    writeFileBytes(m_dir + "badcrc.gz", badCrc);

    struct Case {
        const char* name;
        const std::string* content;  // null: failure expected
    };
    // Gives the empty file a non-null content pointer, so it counts as a success of length 0 and
    // not as an expected failure.
    const std::string none;
    const Case cases[] = {{"text.gz", &text},  {"exact.gz", &exact}, {"empty.gz", &none},
                          {"cut.gz", nullptr}, {"badcrc.gz", nullptr}, {"missing.gz", nullptr}};
    for (const Case& c : cases) {
        unsigned char* out = nullptr;
        const int length = ZipUtils::ccInflateGZipFile((m_dir + c.name).c_str(), &out);
        MallocBuffer owned(out);
        if (c.content) {
            EXPECT_EQ(length, static_cast<int>(c.content->size())) << c.name;
            // Must hold for the empty file too: success means a buffer even when the length is 0,
            // and failure is told by -1.
            ASSERT_NE(out, nullptr) << c.name;
            EXPECT_TRUE(std::string(reinterpret_cast<char*>(out), length) == *c.content) << c.name;
        } else {
            EXPECT_EQ(length, -1) << c.name;
            EXPECT_EQ(out, nullptr) << c.name;
        }
    }
}

// Builds the 16-byte header and appends the stream: signature at 0, type at 4, version at 6, four
// zero bytes at 8, inflated length at 12. Numbers are big-endian, so a length of 70000 (0x11170)
// is stored as 00 01 11 70. The type precedes the version in the file but follows it in the
// parameters.
std::string ccz(char kind, unsigned version, unsigned type, uint32_t length, const std::string& stream)
{
    std::string file = std::string("CCZ") + kind;
    file += char(type >> 8);
    file += char(type);
    file += char(version >> 8);
    file += char(version);
    file += std::string(4, '\0');
    for (int shift = 24; shift >= 0; shift -= 8)
        file += char(length >> shift);
    return file + stream;
}

TEST_F(ZipFileTest, CczFiles)
{
    const std::string text = sampleText(70000, 3);
    const std::string stream = deflateWith(text, 15);
    const uint32_t n = static_cast<uint32_t>(text.size());
    struct Case {
        const char* name;
        std::string file;
        bool ok;
    };
    // The lengths n - 1 and n + 1 go with an intact stream, so the stored length has to match the
    // output exactly. Ten bytes end before the length field begins. The truncated stream loses its
    // four checksum bytes and five bytes before them.
    const Case cases[] = {
        {"plain version 0", ccz('!', 0, 0, n, stream), true},
        {"plain version 2", ccz('!', 2, 0, n, stream), true},
        {"plain version 3", ccz('!', 3, 0, n, stream), false},
        {"compression type 1", ccz('!', 0, 1, n, stream), false},
        {"enciphered version 1", ccz('p', 1, 0, n, stream), false},
        {"other signature", ccz('x', 0, 0, n, stream), false},
        {"ten bytes", ccz('!', 0, 0, n, stream).substr(0, 10), false},
        {"header only", ccz('!', 0, 0, n, ""), false},
        {"length too small", ccz('!', 0, 0, n - 1, stream), false},
        {"length too large", ccz('!', 0, 0, n + 1, stream), false},
        {"length beyond the cap", ccz('!', 0, 0, 0xFFFFFFF0u, stream), false},
        {"length beyond what the data holds", ccz('!', 0, 0, 200u * 1024 * 1024, "xx"), false},
        {"truncated stream", ccz('!', 0, 0, n, stream.substr(0, stream.size() - 9)), false},
    };
    for (const Case& c : cases) {
        writeFileBytes(m_dir + "t.ccz", c.file);
        unsigned char* out = nullptr;
        const int length = ZipUtils::ccInflateCCZFile((m_dir + "t.ccz").c_str(), &out);
        MallocBuffer owned(out);
        if (c.ok) {
            // Stops here on a wrong length, because the next line reads n bytes from the buffer.
            ASSERT_EQ(length, static_cast<int>(n)) << c.name;
            EXPECT_TRUE(std::string(reinterpret_cast<char*>(out), n) == text) << c.name;
        } else {
            EXPECT_EQ(length, -1) << c.name;
            EXPECT_EQ(out, nullptr) << c.name;
        }
    }
    unsigned char* out = nullptr;
    EXPECT_EQ(ZipUtils::ccInflateCCZFile((m_dir + "missing.ccz").c_str(), &out), -1);
    writeFileBytes(m_dir + "empty.ccz", "");
    EXPECT_EQ(ZipUtils::ccInflateCCZFile((m_dir + "empty.ccz").c_str(), &out), -1);
    EXPECT_EQ(out, nullptr);
}

TEST_F(ZipFileTest, EncipheredCczRoundTrips)
{
    const std::string text = sampleText(5000, 11);
    for (size_t pad = 0; pad < 4; ++pad) {
        // Streams of every length modulo 4: the tail bytes stay in the clear.
        std::string stream = deflateWith(text, 15) + std::string(pad, '\0');
        // The padding lies after the end of the zlib stream, so the inflater must finish at the
        // stream's own end and tolerate the bytes left over.
        std::string file = ccz('p', 0, 0, static_cast<uint32_t>(text.size()), stream);
        // Set again on each pass, because the wrong-key check below replaces one part of it.
        ZipUtils::ccSetPvrEncryptionKey(0x12345678, 0x9ABCDEF0, 0x0F1E2D3C, 0x4B5A6978);
        // Enciphering starts at byte 12, so the length field is covered while signature, type and
        // version stay readable. Only whole words count: 1003 bytes after that point give 250
        // words and three untouched tail bytes.
        const size_t words = (file.size() - 12) / 4;
        // The words are copied into an unsigned int vector and back because offset 12 in a
        // string's storage need not be aligned for them.
        std::vector<unsigned int> block(words);
        std::memcpy(block.data(), file.data() + 12, words * 4);
        ZipUtils::ccDecodeEncodedPvr(block.data(), static_cast<int>(words));  // its own inverse
        std::memcpy(file.data() + 12, block.data(), words * 4);
        // Shows that the stored length really changed; a cipher that did nothing would also pass
        // the round trip.
        EXPECT_NE(file.substr(12, 4), ccz('p', 0, 0, static_cast<uint32_t>(text.size()), "").substr(12, 4));

        unsigned char* out = nullptr;
        std::string copy = file;
        int length = ZipUtils::ccInflateCCZBuffer(reinterpret_cast<unsigned char*>(copy.data()), copy.size(), &out);
        MallocBuffer owned(out);
        ASSERT_EQ(length, static_cast<int>(text.size())) << "pad " << pad;
        EXPECT_TRUE(std::string(reinterpret_cast<char*>(out), length) == text);

        // Another key cannot read it.
        ZipUtils::ccSetPvrEncryptionKeyPart(2, 1);
        unsigned char* wrong = nullptr;
        // The previous call had writable access to copy, so the wrong key is tried on a fresh
        // enciphered one.
        copy = file;
        EXPECT_EQ(ZipUtils::ccInflateCCZBuffer(reinterpret_cast<unsigned char*>(copy.data()), copy.size(), &wrong), -1);
        EXPECT_EQ(wrong, nullptr);
    }
    ZipUtils::ccSetPvrEncryptionKey(0, 0, 0, 0);
}

// Writes a zip archive of (name, data, compressed) members.
struct Member {
    std::string name;
    std::string data;
    bool deflated;
};

// Returns void because the ASSERT macros leave the function with a plain return; the caller
// carries on after such a failure.
void writeZip(const std::string& path, const std::vector<Member>& members)
{
    zipFile zip = zipOpen(path.c_str(), APPEND_STATUS_CREATE);
    ASSERT_NE(zip, nullptr);
    for (const Member& m : members) {
        zip_fileinfo info = {};
        ASSERT_EQ(zipOpenNewFileInZip(zip, m.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr,
                                      m.deflated ? Z_DEFLATED : 0, m.deflated ? 6 : 0),
                  ZIP_OK);
        if (!m.data.empty()) {
            ASSERT_EQ(zipWriteInFileInZip(zip, m.data.data(), static_cast<unsigned>(m.data.size())), ZIP_OK);
        }
        ASSERT_EQ(zipCloseFileInZip(zip), ZIP_OK);
    }
    // zipClose writes the central directory, without which the archive cannot be read.
    ASSERT_EQ(zipClose(zip, nullptr), ZIP_OK);
}

// Offsets of a member's local and central records (by their signatures).
void patchBoth(std::string& zip, size_t localField, size_t centralField, uint32_t value)
{
    // Zip fields are little-endian: 11 is written as 0B 00 00 00.
    auto put = [&](size_t at) {
        for (int i = 0; i < 4; ++i)
            zip[at + i] = char(value >> (8 * i));
    };
    // find returns the first match, so only the first member of the archive is patched. Both
    // records get the same value, so they agree with each other and contradict only the data.
    const size_t local = zip.find("PK\x03\x04");
    const size_t central = zip.find("PK\x01\x02");
    ASSERT_NE(local, std::string::npos);
    ASSERT_NE(central, std::string::npos);
    put(local + localField);
    put(central + centralField);
}

struct ZipRead {
    bool ok;
    std::string bytes;
};

ZipRead readMember(const std::string& archive, const char* name)
{
    // Starts nonzero so that the check below notices a failed read that leaves the size alone.
    unsigned long size = 99;
    std::unique_ptr<unsigned char[]> data(
        CCFileUtils::sharedFileUtils()->getFileDataFromZip(archive.c_str(), name, &size));
    ZipRead r{data != nullptr, data ? std::string(reinterpret_cast<char*>(data.get()), size) : std::string()};
    EXPECT_TRUE(data || size == 0);
    return r;
}

TEST_F(ZipFileTest, ZipMembersGoodAndCrafted)
{
    const std::string text = sampleText(40000, 5);
    const std::string good = m_dir + "good.zip";
    // The text comes first because patchBoth changes the first member.
    writeZip(good, {{"dir/text.txt", text, true}, {"stored.bin", "0123456789", false}, {"empty", "", true}});
    const std::string bytes = readFileBytes(good);

    EXPECT_TRUE(readMember(good, "dir/text.txt").bytes == text);
    EXPECT_EQ(readMember(good, "stored.bin").bytes, "0123456789");
    ZipRead empty = readMember(good, "empty");
    EXPECT_TRUE(empty.ok);
    EXPECT_EQ(empty.bytes, "");
    EXPECT_FALSE(readMember(good, "DIR/TEXT.TXT").ok) << "names compare case-sensitively";
    EXPECT_FALSE(readMember(good, "none").ok);
    EXPECT_FALSE(readMember(m_dir + "missing.zip", "dir/text.txt").ok);
    EXPECT_FALSE(readMember("", "dir/text.txt").ok);
    unsigned long size = 5;
    EXPECT_EQ(CCFileUtils::sharedFileUtils()->getFileDataFromZip(good.c_str(), nullptr, &size), nullptr);
    EXPECT_EQ(size, 0u);

    // Local header: CRC at 14, sizes at 18 and 22; central record: 16, 20, 24.
    const uint32_t n = static_cast<uint32_t>(text.size());
    struct Craft {
        const char* name;
        size_t local, central;
        uint32_t value;
    };
    // The compressed stream stays intact in each case and only a header field lies. Deflate
    // expands at most about 1032 to 1, so fewer than 40000 packed bytes can never yield 200 MiB.
    const Craft crafts[] = {
        {"bad CRC", 14, 16, 0xDEADBEEF},
        {"size larger than the stream", 22, 24, n + 100},
        {"size smaller than the stream", 22, 24, n - 100},
        {"size beyond the cap", 22, 24, 300u * 1024 * 1024},
        {"size beyond what the data holds", 22, 24, 200u * 1024 * 1024},
    };
    for (const Craft& c : crafts) {
        std::string crafted = bytes;
        patchBoth(crafted, c.local, c.central, c.value);
        const std::string path = m_dir + "crafted.zip";
        writeFileBytes(path, crafted);
        EXPECT_FALSE(readMember(path, "dir/text.txt").ok) << c.name;
    }
    // A stored member whose sizes disagree.
    writeZip(m_dir + "stored.zip", {{"s", "0123456789", false}});
    std::string stored = readFileBytes(m_dir + "stored.zip");
    // Only the uncompressed size becomes 11; the compressed size remains 10, and for a stored
    // member the two must be equal.
    patchBoth(stored, 22, 24, 11);
    writeFileBytes(m_dir + "stored.zip", stored);
    EXPECT_FALSE(readMember(m_dir + "stored.zip", "s").ok);
    // An archive cut short.
    writeFileBytes(m_dir + "cut.zip", bytes.substr(0, bytes.size() / 2));
    EXPECT_FALSE(readMember(m_dir + "cut.zip", "dir/text.txt").ok);
}

TEST_F(ZipFileTest, ZipFileIndexAndFilter)
{
    const std::string path = m_dir + "assets.zip";
    writeZip(path, {{"assets/a.txt", "A", true},
                    {"assets/b/c.txt", "C", false},
                    {"assets", "not a folder", true},
                    {"other.txt", "O", true}});
    ZipFile all(path);
    for (const char* name : {"assets/a.txt", "assets/b/c.txt", "assets", "other.txt"})
        EXPECT_TRUE(all.fileExists(name)) << name;
    unsigned long size = 0;
    std::unique_ptr<unsigned char[]> data(all.getFileData("assets/b/c.txt", &size));
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(data.get()), size), "C");
    data.reset(all.getFileData("other.txt", nullptr));
    EXPECT_NE(data, nullptr);

    // The filter is compared with the start of each name, and the names keep that prefix when they
    // are looked up.
    ZipFile filtered(path, "assets/");
    EXPECT_TRUE(filtered.fileExists("assets/a.txt"));
    EXPECT_TRUE(filtered.fileExists("assets/b/c.txt"));
    EXPECT_FALSE(filtered.fileExists("assets")) << "no slash: does not match the filter";
    EXPECT_FALSE(filtered.fileExists("other.txt"));
    size = 7;
    EXPECT_EQ(filtered.getFileData("other.txt", &size), nullptr);
    EXPECT_EQ(size, 0u);
    // other.txt was left out by the first filter and must be found again, so changing the filter
    // has to rebuild the index and not just narrow it.
    EXPECT_TRUE(filtered.setFilter(""));
    EXPECT_TRUE(filtered.fileExists("other.txt"));

    // Constructing on a missing archive must leave an object that can still be queried and answers
    // each call with failure.
    ZipFile missing(m_dir + "none.zip");
    EXPECT_FALSE(missing.fileExists("assets/a.txt"));
    EXPECT_FALSE(missing.setFilter(""));
    EXPECT_EQ(missing.getFileData("assets/a.txt", &size), nullptr);
}

} // namespace
} // namespace engine2d::test
