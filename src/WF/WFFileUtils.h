#pragma once
// The per-user download folder for lesson files and file helpers by path.
//
// Path convention: a wide path holds one character per byte of its narrow
// (UTF-8) form. widenPath and narrowPath convert byte for byte, never through
// the C locale, so a path narrowed after widening gives back the very same
// bytes, whatever the home folder's name. Every narrow form is at most 4095
// bytes; a longer path, a character above 255 or a NUL fails without
// touching any file.
//
// None of these functions prints anything.

#include "WFString.h"

#include <cstdio>
#include <string>

// Each byte becomes one character (0 to 255).
std::wstring widenPath(const std::string& bytes);
// Each character becomes one byte; false when a character is above 255 or
// 0, or the result would exceed 4095 bytes (out is then left as it was).
bool narrowPath(const std::wstring& wide, std::string& out);
bool narrowPath(const WFString& wide, std::string& out);
bool narrowPath(const wchar_t* wide, std::string& out);

// "$XDG_CACHE_HOME/Velmora/VLOne/" (default ~/.cache), ending in '/': the
// application's folder among the user's caches. Not created here.
std::string getApplicationCacheFolder();

// "$XDG_CACHE_HOME/Velmora/VLOne/Downloads/" (default ~/.cache), widened,
// always ending in '/'. The folder and its parents are created when nothing
// exists at the path.
std::wstring getDownloadFolderPath();

// Checks a single file name given from outside (the web page): false with a
// reason in *error (when given) for an empty name, ".", "..", a name with
// '/', '\\' or NUL, a character above 255, or more than 255 bytes.
bool isSafeFileName(const std::wstring& name, std::string* error = nullptr);
// The download folder joined with a lesson file name; lesson paths are built
// only through this. False (path untouched) with a reason in *error when the
// name fails isSafeFileName.
bool downloadFilePath(const std::wstring& name, std::wstring& path, std::string* error = nullptr);

// Writes contents to a temporary file beside path, syncs it and renames it
// over path, so a crash leaves either the old file or the new one, never a
// torn one. A file being replaced keeps its mode; a new one gets newFileMode.
// False (nothing left behind) when any step fails.
bool writeFileAtomically(const std::string& path, const std::string& contents, unsigned newFileMode = 0644);

// fopen with the narrowed path and mode; null when it cannot be opened.
FILE* wfopen(const std::wstring& path, const std::wstring& mode);
// remove by wide path; 0 on success, -1 otherwise.
int wremove(const std::wstring& path);
// True when a file or folder exists at the path.
bool fileExists(const std::wstring& path);
// remove by narrow path; 0 on success, -1 otherwise.
int removeFile(const std::string& path);
// Copies a file. False when the source cannot be opened (the destination is
// then not touched), the destination cannot be opened, a read or write fails
// (the partial destination is removed) or both name the same file.
bool copyFile(const char* source, const char* destination);
bool copyFile(const std::string& source, const std::string& destination);
