#pragma once
// Base64 (standard alphabet, '=' padding, one line) between bytes, text and
// files. Stateless and reentrant.

#include <cstdint>
#include <string>

// Base64 text of the bytes.
std::string base64Encode(const unsigned char* data, uint32_t length);
// Decoded bytes of the text. Decoding stops silently at the end, at the first
// '=' or at the first character outside the alphabet.
std::string base64Decode(const std::string& text);
// Base64 text of a whole file into out. False when the file cannot be opened
// or read; out is then left as it was.
bool base64EncodeFile(const std::string& path, std::string& out);
// Writes the decoded text to a file (created or cut to length zero). False
// when the file cannot be opened or written; a file that could not be written
// whole is removed.
bool base64DecodeToFile(const std::string& path, const std::string& text);
// 'A'-'Z', 'a'-'z', '0'-'9', '+', '/'.
bool isBase64Char(unsigned char c);
