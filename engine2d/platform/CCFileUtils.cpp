/*
 * Turns resource names into full paths and loads the bytes behind them. getFileData goes through
 * fullPathForFilename, which consults the cache, lets getNewFilename swap the name, then has
 * getPathForFilename build one candidate per search path and resolution directory until
 * isFileExist accepts one. The search lists, the lookup dictionary and the cache are shared by
 * these steps, so the setters that replace a list or the dictionary also empty the cache. The
 * property list functions yield nothing unless a subclass overrides them, and the CCArray,
 * CCDictionary and CCString functions at the end work through the shared instance.
 */
#include "platform/CCFileUtils.h"

#include "cocoa/CCArray.h"
#include "cocoa/CCDictionary.h"
#include "cocoa/CCString.h"
#include "support/zip_support/ZipUtils.h"

#include <minizip/unzip.h>
#include <sys/stat.h>

#include <cstdio>
#include <new>
#include <typeinfo>

namespace engine2d {

CCFileUtils* CCFileUtils::s_sharedFileUtils = nullptr;

namespace {
// Held outside the object, so the setting outlives purgeFileUtils and applies to the next instance
// too.
bool s_popupNotify = true;
}

// The pointer is reset after the delete so that it does not dangle; pointers that callers obtained
// earlier are dead once this returns.
void CCFileUtils::purgeFileUtils()
{
    delete s_sharedFileUtils;
    s_sharedFileUtils = nullptr;
}

CCFileUtils::CCFileUtils() : m_pFilenameLookupDict(nullptr) {}

CCFileUtils::~CCFileUtils()
{
    CC_SAFE_RELEASE(m_pFilenameLookupDict);
}

bool CCFileUtils::init()
{
    // The default root is copied into the list here, so a subclass has to set
    // m_strDefaultResRootPath before init runs.
    m_searchPathArray.push_back(m_strDefaultResRootPath);
    // The empty entry stands for the plain folder. With no entry at all the inner search loop
    // would have nothing to try, and no relative name would be found.
    m_searchResolutionsOrderArray.push_back("");
    return true;
}

long CCFileUtils::getClassTypeInfo()
{
    static const long id = static_cast<int>(getHashCodeByString(typeid(CCFileUtils).name()));
    return id;
}

void CCFileUtils::purgeCachedEntries() { m_fullPathCache.clear(); }

unsigned char* CCFileUtils::getFileData(const char* pszFileName, const char* pszMode, unsigned long* pSize)
{
    unsigned long ignored = 0;
    // Pointing at a local lets the code below write *pSize without testing for null each time.
    if (!pSize)
        pSize = &ignored;
    *pSize = 0;
    if (!pszFileName || !pszMode)
        return nullptr;

    const std::string fullPath = fullPathForFilename(pszFileName);
    // A name that the search did not find comes back as it was, so a relative one is then tried
    // against the working directory.
    FILE* fp = std::fopen(fullPath.c_str(), pszMode);
    if (!fp)
        return nullptr;

    // A directory opens for reading on Linux but holds no file data.
    struct stat info;
    if (fstat(fileno(fp), &info) != 0 || S_ISDIR(info.st_mode)) {
        std::fclose(fp);
        return nullptr;
    }
    if (std::fseek(fp, 0, SEEK_END) != 0) {
        std::fclose(fp);
        return nullptr;
    }
    const long end = std::ftell(fp);
    // ftell reports failure as -1, which has to be caught before the cast below turns it into a
    // huge unsigned size. The seek back to the start is needed because measuring left the position
    // at the end, where fread would get nothing.
    if (end < 0 || std::fseek(fp, 0, SEEK_SET) != 0) {
        std::fclose(fp);
        return nullptr;
    }
    const unsigned long size = static_cast<unsigned long>(end);
    // An empty file still gets one byte, so its non-null buffer with *pSize 0 differs from a
    // failure. The nothrow form makes a refused allocation end in the same null return as a file
    // over the limit.
    unsigned char* buffer = size <= kMaxFileDataSize ? new (std::nothrow) unsigned char[size > 0 ? size : 1]
                                                     : nullptr;
    if (!buffer) {
        std::fprintf(stderr, "CCFileUtils::getFileData: %s: file too large to hold (%lu bytes)\n",
                     fullPath.c_str(), size);
        std::fclose(fp);
        return nullptr;
    }
    *pSize = std::fread(buffer, 1, size, fp);
    std::fclose(fp);
    return buffer;
}

// The archive path goes to unzOpen as given, without the search paths or the lookup dictionary.
unsigned char* CCFileUtils::getFileDataFromZip(const char* pszZipFilePath, const char* pszFileName,
                                               unsigned long* pSize)
{
    unsigned long ignored = 0;
    if (!pSize)
        pSize = &ignored;
    *pSize = 0;
    if (!pszZipFilePath || !pszFileName || !*pszZipFilePath)
        return nullptr;

    unzFile archive = unzOpen(pszZipFilePath);
    if (!archive)
        return nullptr;
    unsigned char* buffer = nullptr;
    // The 1 asks for a case-sensitive match. Locating a member makes it the archive's current one,
    // which is the one read next; on a miss the buffer stays null and the archive is still closed.
    if (unzLocateFile(archive, pszFileName, 1) == UNZ_OK)
        buffer = ccReadCurrentZipMember(archive, pSize);
    unzClose(archive);
    return buffer;
}

std::string CCFileUtils::getNewFilename(const char* pszFileName)
{
    if (!pszFileName)
        return std::string();
    if (m_pFilenameLookupDict) {
        CCString* name = dynamic_cast<CCString*>(m_pFilenameLookupDict->objectForKey(std::string(pszFileName)));
        // A value that is not a CCString casts to null and, like an empty string, leaves the name
        // unchanged.
        if (name && name->length() > 0)
            return name->m_sString;
    }
    return pszFileName;
}

std::string CCFileUtils::getPathForFilename(const std::string& filename, const std::string& resolutionDirectory,
                                            const std::string& searchPath)
{
    std::string file = filename;
    std::string filePath;
    const size_t slash = filename.find_last_of('/');
    if (slash != std::string::npos) {
        filePath = filename.substr(0, slash + 1);
        file = filename.substr(slash + 1);
    }
    // The resolution directory goes after the name's own folder, not before it: "img/a.png" with
    // search path "/res/" and resolution "hd/" gives "/res/img/hd/" and file "a.png".
    const std::string directory = searchPath + filePath + resolutionDirectory;
    return getFullPathForDirectoryAndFilename(directory, file);
}

std::string CCFileUtils::fullPathForFilename(const std::string& pszFileName)
{
    if (isAbsolutePath(pszFileName))
        return pszFileName;

    auto cached = m_fullPathCache.find(pszFileName);
    if (cached != m_fullPathCache.end())
        return cached->second;

    const std::string newFilename = getNewFilename(pszFileName.c_str());
    for (const std::string& searchPath : m_searchPathArray) {
        for (const std::string& resolution : m_searchResolutionsOrderArray) {
            std::string fullPath = getPathForFilename(newFilename, resolution, searchPath);
            if (!fullPath.empty()) {
                // The key is the name before the lookup swap, so a later call hits the cache
                // without consulting the dictionary. That is why changing the dictionary must
                // empty the cache.
                m_fullPathCache[pszFileName] = fullPath;
                return fullPath;
            }
        }
    }
    return pszFileName;
}

std::string CCFileUtils::fullPathForFilenameCString(const char* pszFileName)
{
    if (!pszFileName)
        return std::string();
    return fullPathForFilename(pszFileName);
}

const char* CCFileUtils::fullPathFromRelativeFile(const char* pszFilename, const char* pszRelativeFile)
{
    std::string relativeFile = pszRelativeFile ? pszRelativeFile : "";
    const size_t slash = relativeFile.rfind('/');
    std::string result = slash == std::string::npos ? std::string() : relativeFile.substr(0, slash + 1);
    result += getNewFilename(pszFilename);
    // The pointer is good only while the autoreleased string lives, so a caller that keeps the
    // text must copy it.
    return CCString::create(result)->getCString();
}

void CCFileUtils::setSearchResolutionsOrder(const std::vector<std::string>& searchResolutionsOrder)
{
    bool existDefault = false;
    m_fullPathCache.clear();
    m_searchResolutionsOrderArray.clear();
    // Each entry is taken by value because a missing '/' is added to it. The plain folder is
    // appended last unless the caller placed it: {"hd"} becomes {"hd/", ""}, while {"", "hd"}
    // keeps its order.
    for (std::string resolution : searchResolutionsOrder) {
        if (resolution.empty())
            existDefault = true;
        else if (resolution.back() != '/')
            resolution += "/";
        m_searchResolutionsOrderArray.push_back(resolution);
    }
    if (!existDefault)
        m_searchResolutionsOrderArray.push_back("");
}

void CCFileUtils::addSearchResolutionsOrder(const char* order)
{
    if (order)
        m_searchResolutionsOrderArray.push_back(order);
}

const std::vector<std::string>& CCFileUtils::getSearchResolutionsOrder() { return m_searchResolutionsOrderArray; }

// Brings a path to the form stored in the list, so that paths can be compared as strings. With the
// default root "/res/", "img" becomes "/res/img/", "/data" becomes "/data/", and null or empty
// gives the root itself.
std::string CCFileUtils::normalisedSearchPath(const char* path)
{
    std::string result = path ? path : "";
    if (!isAbsolutePath(result))
        result = m_strDefaultResRootPath + result;
    if (!result.empty() && result.back() != '/')
        result += "/";
    return result;
}

void CCFileUtils::setSearchPaths(const std::vector<std::string>& searchPaths)
{
    bool existDefaultRootPath = false;
    m_fullPathCache.clear();
    m_searchPathArray.clear();
    for (const std::string& path : searchPaths) {
        std::string normalised = normalisedSearchPath(path.c_str());
        if (normalised == m_strDefaultResRootPath)
            existDefaultRootPath = true;
        m_searchPathArray.push_back(normalised);
    }
    // The default root stays searchable, as the last resort, unless the caller listed it and so
    // chose its rank.
    if (!existDefaultRootPath)
        m_searchPathArray.push_back(m_strDefaultResRootPath);
}

void CCFileUtils::addSearchPath(const char* path)
{
    // The new path ranks last. Names that failed before can be found through it at once, because
    // misses are not cached.
    m_searchPathArray.push_back(normalisedSearchPath(path));
}

// Normalises first, so the spelling used when adding also matches here. Only the first match goes,
// so a path added twice is still searched; returning at once also avoids using the iterator that
// erase invalidated.
void CCFileUtils::removeSearchPath(const char* path)
{
    const std::string normalised = normalisedSearchPath(path);
    for (auto it = m_searchPathArray.begin(); it != m_searchPathArray.end(); ++it) {
        if (*it == normalised) {
            m_searchPathArray.erase(it);
            return;
        }
    }
}

const std::vector<std::string>& CCFileUtils::getSearchPaths() { return m_searchPathArray; }

void CCFileUtils::clearSearchPaths() { m_searchPathArray.clear(); }

void CCFileUtils::setFilenameLookupDictionary(CCDictionary* pFilenameLookupDict)
{
    m_fullPathCache.clear();
    // Retaining before releasing matters when the same dictionary is set again: the other order
    // could destroy it in between. Null is accepted and turns the lookup off.
    CC_SAFE_RETAIN(pFilenameLookupDict);
    CC_SAFE_RELEASE(m_pFilenameLookupDict);
    m_pFilenameLookupDict = pFilenameLookupDict;
}

void CCFileUtils::loadFilenameLookupDictionaryFromFile(const char* filename)
{
    if (!filename)
        return;
    const std::string fullPath = fullPathForFilename(filename);
    if (fullPath.empty())
        return;
    CCDictionary* dict = createCCDictionaryWithContentsOfFile(fullPath);
    if (!dict)
        return;
    CCDictionary* metadata = dynamic_cast<CCDictionary*>(dict->objectForKey(std::string("metadata")));
    if (metadata) {
        CCString* version = dynamic_cast<CCString*>(metadata->objectForKey(std::string("version")));
        // Only version 1 is accepted; otherwise the current dictionary stays. A version 1 file
        // whose "filenames" entry is not a dictionary passes null and so clears the lookup.
        if (version && version->intValue() == 1)
            setFilenameLookupDictionary(dynamic_cast<CCDictionary*>(dict->objectForKey(std::string("filenames"))));
    }
    // Drops the reference that came with creation. The "filenames" dictionary survives this
    // because setFilenameLookupDictionary took its own.
    dict->release();
}

bool CCFileUtils::isAbsolutePath(const std::string& strPath) { return !strPath.empty() && strPath[0] == '/'; }

std::string CCFileUtils::getFullPathForDirectoryAndFilename(const std::string& strDirectory,
                                                            const std::string& strFilename)
{
    std::string path = strDirectory + strFilename;
    // The empty string is the miss signal that makes fullPathForFilename move on to the next
    // candidate.
    if (!isFileExist(path))
        path.clear();
    return path;
}

void CCFileUtils::setPopupNotify(bool bNotify) { s_popupNotify = bNotify; }

bool CCFileUtils::isPopupNotify() { return s_popupNotify; }

CCDictionary* CCFileUtils::createCCDictionaryWithContentsOfFile(const std::string& filename)
{
    (void)filename;
    return nullptr;
}

bool CCFileUtils::writeToFile(CCDictionary* dict, const std::string& fullPath)
{
    (void)dict;
    (void)fullPath;
    return false;
}

CCArray* CCFileUtils::createCCArrayWithContentsOfFile(const std::string& filename)
{
    (void)filename;
    return nullptr;
}

// ------------------------------------------------ container file entry points

CCArray* CCArray::createWithContentsOfFileThreadSafe(const char* pFileName)
{
    return CCFileUtils::sharedFileUtils()->createCCArrayWithContentsOfFile(pFileName ? pFileName : "");
}

// Unlike the ThreadSafe variant, whose result the caller must release, this one hands the
// reference to the autorelease pool.
CCArray* CCArray::createWithContentsOfFile(const char* pFileName)
{
    CCArray* pRet = createWithContentsOfFileThreadSafe(pFileName);
    if (pRet)
        pRet->autorelease();
    return pRet;
}

CCDictionary* CCDictionary::createWithContentsOfFileThreadSafe(const char* pFileName)
{
    return CCFileUtils::sharedFileUtils()->createCCDictionaryWithContentsOfFile(pFileName ? pFileName : "");
}

CCDictionary* CCDictionary::createWithContentsOfFile(const char* pFileName)
{
    CCDictionary* pRet = createWithContentsOfFileThreadSafe(pFileName);
    if (pRet)
        pRet->autorelease();
    return pRet;
}

bool CCDictionary::writeToFile(const char* fullPath)
{
    return CCFileUtils::sharedFileUtils()->writeToFile(this, fullPath ? fullPath : "");
}

CCString* CCString::createWithContentsOfFile(const char* pszFileName)
{
    unsigned long size = 0;
    unsigned char* data = CCFileUtils::sharedFileUtils()->getFileData(pszFileName, "rb", &size);
    // Null means the read failed; an empty file has a buffer and goes on to createWithData with
    // size 0.
    if (!data)
        return nullptr;
    CCString* pRet = CCString::createWithData(data, size);
    delete[] data;
    return pRet;
}

} // namespace engine2d
