// Compressed MusicXML (.mxl): a zip archive whose META-INF/container.xml
// names the root score file.
#pragma once

#include <cstddef>
#include <string>

// Largest unpacked score file accepted from an archive.
constexpr size_t kMxlMaxUnpackedSize = 64u << 20;

// True when the bytes start like a zip archive ("PK").
bool mxlLooksLikeArchive(const char* data, size_t length);

// Unpacks the root score file of a compressed MusicXML archive held in
// memory: the first rootfile of META-INF/container.xml, or, without a
// container, the first .xml or .musicxml file outside META-INF. False with
// a one-line reason when the archive is damaged, encrypted, too large or
// holds no score.
bool mxlUnpackArchive(const char* data, size_t length, std::string* score, std::string* problem);
