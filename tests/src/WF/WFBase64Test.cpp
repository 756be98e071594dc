/*
 * Checks Base64 encoding and decoding in memory and through files. The in-memory encoder is first
 * tied to published vectors and then serves as the reference for the file encoder, at sizes around
 * a likely buffer edge. The remaining tests cover where decoding stops, and that a failed read or
 * write returns false. Files are made in the test folder and removed at the end of the test that
 * wrote them.
 */
#include "WFBase64.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <string>

namespace {

std::string encode(const std::string& bytes)
{
    return base64Encode(reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<uint32_t>(bytes.size()));
}

// The process id keeps test processes that run at the same time from sharing a file.
std::string tempPath(const char* name) { return ::testing::TempDir() + "/" + std::to_string(getpid()) + "-" + name; }

// A failed ASSERT here leaves only this helper. The calling test goes on.
void writeFile(const std::string& path, const std::string& bytes)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_TRUE(file);
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
}

// A file that can't be opened reads as empty, so an empty result alone doesn't prove that the file
// exists.
std::string readFile(const std::string& path)
{
    std::string bytes;
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return bytes;
    // An int is needed to tell the byte 0xFF from EOF.
    int c;
    while ((c = std::fgetc(file)) != EOF)
        bytes.push_back(static_cast<char>(c));
    std::fclose(file);
    return bytes;
}

// i * 7 alone repeats every 256 bytes, and i / 251 shifts the repeats: byte 0 is 0, byte 256 is 1
// and byte 3072 is 12. A block that is repeated or swapped therefore changes the data.
std::string pattern(size_t size)
{
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
    return bytes;
}

} // namespace

TEST(WFBase64, Rfc4648Vectors)
{
    const char* vectors[][2] = {{"", ""},          {"f", "Zg=="},         {"fo", "Zm8="},
                                {"foo", "Zm9v"},   {"foob", "Zm9vYg=="},  {"fooba", "Zm9vYmE="},
                                {"foobar", "Zm9vYmFy"}};
    for (const auto& v : vectors) {
        EXPECT_EQ(encode(v[0]), v[1]);
        EXPECT_EQ(base64Decode(v[1]), v[0]);
    }
    // The length is given because the bytes include a NUL, which would end the literal early.
    EXPECT_EQ(encode(std::string("\xFF\xFE\x00\x80", 4)), "//4AgA==");
    EXPECT_EQ(base64Decode("//4AgA=="), std::string("\xFF\xFE\x00\x80", 4));
}

TEST(WFBase64, DecodingStopsAtPaddingOrForeignCharacters)
{
    EXPECT_EQ(base64Decode("Zg==Zm8="), "f") << "nothing after the first '='";
    EXPECT_EQ(base64Decode("Zm9v\nYmFy"), "foo") << "only the first line";
    EXPECT_EQ(base64Decode("Zm9v-_Fy"), "foo") << "URL-safe characters end decoding";
    EXPECT_EQ(base64Decode("Zm9vY"), "foo") << "4n+1 characters lose the last one";
    // Two leftover characters carry 12 bits, enough for one byte, and three carry 18 bits, enough
    // for two. Missing padding is no error.
    EXPECT_EQ(base64Decode("Zm9vYm"), "foob");
    EXPECT_EQ(base64Decode("Zm9vYmE"), "fooba");
    for (int c = 0; c < 256; ++c) {
        bool expected = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
                        c == '/';
        EXPECT_EQ(isBase64Char(static_cast<unsigned char>(c)), expected) << c;
    }
}

TEST(WFBase64, FileEncodingMatchesWholeBufferAtChunkEdges)
{
    const std::string path = tempPath("b64-in.bin");
    struct Case {
        size_t size;
        size_t textLength;
    } cases[] = {{0, 0}, {1, 4}, {3071, 4096}, {3072, 4096}, {3073, 4100}, {3072 * 3, 4096 * 3}, {10000, 13336}};
    for (const Case& c : cases) {
        std::string bytes = pattern(c.size);
        writeFile(path, bytes);
        // The old content must be replaced, not appended to.
        std::string text = "old";
        ASSERT_TRUE(base64EncodeFile(path, text)) << c.size;
        EXPECT_EQ(text.size(), c.textLength) << c.size;
        EXPECT_EQ(text, encode(bytes)) << c.size;
        EXPECT_EQ(base64Decode(text), bytes) << c.size;
    }
    writeFile(path, pattern(3073));
    std::string text;
    base64EncodeFile(path, text);
    EXPECT_EQ(text.substr(text.size() - 2), "==");
    std::remove(path.c_str());
}

TEST(WFBase64, FileFailuresLeaveOutputAndFilesAlone)
{
    std::string text = "kept";
    EXPECT_FALSE(base64EncodeFile(tempPath("b64-missing.bin"), text));
    EXPECT_EQ(text, "kept");
    // On Linux a folder can be opened for reading and fails only at the read, so the read error
    // itself has to be noticed.
    EXPECT_FALSE(base64EncodeFile(::testing::TempDir(), text)) << "a folder cannot be read";
    EXPECT_EQ(text, "kept");
    EXPECT_FALSE(base64DecodeToFile("/nonexistent-folder/out.bin", "Zm9v"));
}

TEST(WFBase64, DecodingOntoAFullDeviceFails)
{
    FILE* full = std::fopen("/dev/full", "wb");
    if (!full)
        GTEST_SKIP() << "/dev/full cannot be opened here: no device to make a write fall short";
    std::fclose(full);
    // /dev/full opens normally and then refuses the data for lack of space, so the failure shows
    // only when writes are checked.
    EXPECT_FALSE(base64DecodeToFile("/dev/full", encode(pattern(100000)))) << "a short write is a failure";
}

TEST(WFBase64, DecodeToFileRoundTrip)
{
    const std::string path = tempPath("b64-out.bin");
    std::string bytes = pattern(5000);
    ASSERT_TRUE(base64DecodeToFile(path, encode(bytes)));
    EXPECT_EQ(readFile(path), bytes);
    // The file still holds 5000 bytes here, so it must be cut even though there is nothing to
    // write.
    ASSERT_TRUE(base64DecodeToFile(path, ""));
    EXPECT_EQ(readFile(path), "") << "cut to length zero";
    std::remove(path.c_str());
}
