// The engine's single way to find and read resource files.
//
// A short relative name (such as "Sample-ogg/metro.ogg") becomes a full path
// by trying every search path (outer loop) and every resolution directory
// (inner loop), after an optional filename lookup dictionary has swapped the
// name; the first hit is cached under the name as passed. Absolute names are
// returned unchanged and never cached; a name that nothing yields comes back
// unchanged and is not cached.
//
// Full paths are handed out as strings, so they stay valid whatever happens
// to the cache afterwards.
//
// The shared instance is always the platform subclass (CCFileUtilsLinux).
// Main thread only; another thread may call getFileData with an absolute
// path, which touches no shared state.
#pragma once

#include "support/TypeInfo.h"

#include <map>
#include <string>
#include <vector>

namespace engine2d {

class CCArray;
class CCDictionary;

class CCFileUtils : public TypeInfo {
public:
    // Largest file that getFileData hands out: sizes are 32-bit counts.
    static constexpr unsigned long kMaxFileDataSize = 0xFFFFFFFFul;
    // Largest zip member that getFileDataFromZip inflates (256 MiB).
    static constexpr unsigned long kMaxZipMemberSize = 256ul * 1024 * 1024;

    static CCFileUtils* sharedFileUtils();
    // Destroys the shared instance; the next sharedFileUtils makes a fresh one.
    static void purgeFileUtils();

    ~CCFileUtils() override;

    // Type id from the run-time name of CCFileUtils (subclasses share it).
    long getClassTypeInfo() override;

    virtual void purgeCachedEntries();

    // The whole file at the full path of the name, opened with the mode;
    // the caller releases it with delete[]. Null, with *pSize 0, when the
    // file does not open, is a directory, cannot be measured or is larger
    // than kMaxFileDataSize (the last is reported on stderr). *pSize is the
    // number of bytes actually read; an empty file gives a valid buffer.
    virtual unsigned char* getFileData(const char* pszFileName, const char* pszMode, unsigned long* pSize);
    // One member of a zip archive, inflated (delete[]). Null, with *pSize 0,
    // when the archive or member cannot be opened, the member is larger than
    // kMaxZipMemberSize, its data is short or corrupt, or its CRC is wrong.
    virtual unsigned char* getFileDataFromZip(const char* pszZipFilePath, const char* pszFileName,
                                              unsigned long* pSize);

    virtual std::string fullPathForFilename(const std::string& pszFileName);
    // The same search for a C string (null gives the empty string).
    virtual std::string fullPathForFilenameCString(const char* pszFileName);

    virtual void loadFilenameLookupDictionaryFromFile(const char* filename);
    // Empties the cache; keeps one reference on the new dictionary.
    virtual void setFilenameLookupDictionary(CCDictionary* pFilenameLookupDict);
    // The relative file's folder (up to its last '/') followed by the lookup
    // name of the file. The text belongs to an autoreleased CCString.
    virtual const char* fullPathFromRelativeFile(const char* pszFilename, const char* pszRelativeFile);

    virtual void setSearchResolutionsOrder(const std::vector<std::string>& searchResolutionsOrder);
    // Appended as given: no '/' added, the cache left alone.
    virtual void addSearchResolutionsOrder(const char* order);
    virtual const std::vector<std::string>& getSearchResolutionsOrder();

    virtual void setSearchPaths(const std::vector<std::string>& searchPaths);
    virtual void addSearchPath(const char* path);
    virtual void removeSearchPath(const char* path);
    virtual const std::vector<std::string>& getSearchPaths();
    // Empties the search paths (the cache stays).
    void clearSearchPaths();

    // A folder ending in '/' where the application may write.
    virtual std::string getWritablePath() = 0;
    virtual bool isFileExist(const std::string& strFilePath) = 0;
    // True when the first character is '/'.
    virtual bool isAbsolutePath(const std::string& strPath);

    virtual void setPopupNotify(bool bNotify);
    virtual bool isPopupNotify();

    // Reads a property list (new dictionary or array owned by the caller);
    // the base class reads nothing.
    virtual CCDictionary* createCCDictionaryWithContentsOfFile(const std::string& filename);
    // Writes a dictionary as a property list at the path as given.
    virtual bool writeToFile(CCDictionary* dict, const std::string& fullPath);
    virtual CCArray* createCCArrayWithContentsOfFile(const std::string& filename);

protected:
    CCFileUtils();
    virtual bool init();

    // The lookup dictionary's non-empty string for the name, else the name.
    virtual std::string getNewFilename(const char* pszFileName);
    // Asks the platform for the name's file part in searchPath + the name's
    // folder + resolutionDirectory.
    virtual std::string getPathForFilename(const std::string& filename, const std::string& resolutionDirectory,
                                           const std::string& searchPath);
    // directory + filename when that exists, else the empty string.
    virtual std::string getFullPathForDirectoryAndFilename(const std::string& strDirectory,
                                                           const std::string& strFilename);

    CCDictionary* m_pFilenameLookupDict;
    std::vector<std::string> m_searchResolutionsOrderArray;
    std::vector<std::string> m_searchPathArray;
    std::string m_strDefaultResRootPath;
    std::map<std::string, std::string> m_fullPathCache;

    static CCFileUtils* s_sharedFileUtils;

private:
    std::string normalisedSearchPath(const char* path);
};

} // namespace engine2d
