/*
 * Turns bytes into base64 and back, in memory or through files. Both encoders go through
 * appendEncoded, which pads the end of each piece it is given, so a file can be encoded piecewise
 * as long as every piece but the last is a multiple of three bytes. Decoding gathers four
 * characters at a time, and the file variant writes whatever was decoded before the text ended or
 * broke off.
 */
#include "WFBase64.h"

#include <sys/stat.h>

#include <cstdio>

namespace {

const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Expects a character that isBase64Char accepts; the last line gives 63 to whatever matched
// nothing before it.
unsigned sixBits(unsigned char c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    return c == '+' ? 62 : 63;
}

void appendEncoded(std::string& out, const unsigned char* data, uint32_t length)
{
    uint32_t i = 0;
    for (; i + 3 <= length; i += 3) {
        // The bytes of "Man" (77, 97, 110) split into 19, 22, 5 and 46, which is "TWFu".
        unsigned b0 = data[i], b1 = data[i + 1], b2 = data[i + 2];
        out.push_back(kAlphabet[b0 >> 2]);
        out.push_back(kAlphabet[((b0 & 0x03) << 4) | (b1 >> 4)]);
        out.push_back(kAlphabet[((b1 & 0x0F) << 2) | (b2 >> 6)]);
        out.push_back(kAlphabet[b2 & 0x3F]);
    }
    uint32_t rest = length - i;
    // One byte left over gives two characters and "==", two give three characters and "=": "M"
    // alone becomes "TQ==".
    if (rest > 0) {
        unsigned b0 = data[i];
        unsigned b1 = rest > 1 ? data[i + 1] : 0;
        out.push_back(kAlphabet[b0 >> 2]);
        out.push_back(kAlphabet[((b0 & 0x03) << 4) | (b1 >> 4)]);
        if (rest == 2)
            out.push_back(kAlphabet[(b1 & 0x0F) << 2]);
        else
            out.push_back('=');
        out.push_back('=');
    }
}

} // namespace

bool isBase64Char(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
           c == '/';
}

std::string base64Encode(const unsigned char* data, uint32_t length)
{
    std::string out;
    // Rounds up to whole groups: 4 bytes reserve 8 characters.
    out.reserve((static_cast<size_t>(length) + 2) / 3 * 4);
    appendEncoded(out, data, length);
    return out;
}

std::string base64Decode(const std::string& text)
{
    std::string out;
    out.reserve(text.size() / 4 * 3 + 3);
    unsigned s[4];
    int have = 0;
    for (unsigned char c : text) {
        if (c == '=' || !isBase64Char(c))
            break;
        s[have++] = sixBits(c);
        if (have == 4) {
            out.push_back(static_cast<char>(((s[0] << 2) | (s[1] >> 4)) & 0xFF));
            out.push_back(static_cast<char>((((s[1] & 0x0F) << 4) | (s[2] >> 2)) & 0xFF));
            out.push_back(static_cast<char>((((s[2] & 0x03) << 6) | s[3]) & 0xFF));
            have = 0;
        }
    }
    // A group cut short: one character gives nothing, two give one byte,
    // three give two bytes.
    if (have >= 2)
        out.push_back(static_cast<char>(((s[0] << 2) | (s[1] >> 4)) & 0xFF));
    if (have == 3)
        out.push_back(static_cast<char>((((s[1] & 0x0F) << 4) | (s[2] >> 2)) & 0xFF));
    return out;
}

bool base64EncodeFile(const std::string& path, std::string& out)
{
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return false;
    std::string text;
    // Chunks of 3072 bytes encode to 4096 characters without padding, so the
    // joined text is the base64 of the whole file.
    unsigned char buffer[4096];
    bool ok = true;
    for (;;) {
        size_t got = std::fread(buffer, 1, 3072, file);
        appendEncoded(text, buffer, static_cast<uint32_t>(got));
        // A short read is either the end or an error, and ferror tells which. A file of exactly
        // 3072 bytes ends with an empty read that appends nothing.
        if (got < 3072) {
            ok = !std::ferror(file);
            break;
        }
    }
    std::fclose(file);
    if (!ok)
        return false;
    out.swap(text);
    return true;
}

bool base64DecodeToFile(const std::string& path, const std::string& text)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    std::string bytes = base64Decode(text);
    // Text that decodes to nothing leaves an empty file and counts as success.
    bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // Buffered bytes may reach the disk only on closing, so a full disk can show up here first.
    if (std::fclose(file) != 0)
        ok = false;
    // Only a partial regular file is removed; a device or pipe is left alone.
    struct stat written;
    if (!ok && lstat(path.c_str(), &written) == 0 && S_ISREG(written.st_mode))
        std::remove(path.c_str());
    return ok;
}
