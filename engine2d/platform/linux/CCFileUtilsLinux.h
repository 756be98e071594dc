// The Linux file utilities: the shared CCFileUtils of the engine.
//
// Relative resources are looked up under the application's resource folder
// (by default "Resources/" beside the executable; the shell may name
// another with setResourceDirectory). The writable folder is
// "$XDG_CACHE_HOME/Velmora/VLOne/" (default ~/.cache), made when missing.
// Property lists are read and written in their XML form; writes are atomic.
// Main thread only.
#pragma once

#include "platform/CCFileUtils.h"

#include <string>

namespace engine2d {

class CCFileUtilsLinux : public CCFileUtils {
public:
    // The folder that relative resource names are resolved in; a '/' is
    // appended when missing. An empty text restores the default.
    static void setResourceDirectory(const std::string& directory);
    // The resource folder, ending in '/' (empty when none is known).
    static std::string getResourceDirectory();

    std::string getWritablePath() override;
    // Empty: false. Absolute: anything at the path (a directory counts).
    // Otherwise the name must hold a '/' (a bare file name is false) and is
    // looked up under the resource folder.
    bool isFileExist(const std::string& strFilePath) override;
    bool isAbsolutePath(const std::string& strPath) override;

    CCDictionary* createCCDictionaryWithContentsOfFile(const std::string& filename) override;
    bool writeToFile(CCDictionary* dict, const std::string& fullPath) override;
    CCArray* createCCArrayWithContentsOfFile(const std::string& filename) override;

protected:
    // An absolute directory is tested on the file system; a relative or
    // empty one is taken under the resource folder. The full path, or the
    // empty string when nothing exists there.
    std::string getFullPathForDirectoryAndFilename(const std::string& strDirectory,
                                                   const std::string& strFilename) override;

    friend class CCFileUtils;
};

// Writes the bytes to a temporary file beside the path, flushes it to disk
// and renames it over the path, so the path holds either the old or the new
// contents, never a part. False (and no temporary left) on any failure.
bool ccWriteFileAtomically(const std::string& path, const std::string& contents);

} // namespace engine2d
