/*
 * Resolves resource names to full paths, picks the writable folder, and loads and saves property
 * lists. Relative names go through getFullPathForDirectoryAndFilename(), which joins them to the
 * resource folder and returns a path only if something exists there; isFileExist() relies on that
 * empty result. The resource folder is process-wide state, read again at each lookup, so changing
 * it affects later lookups at once.
 */
#include "platform/linux/CCFileUtilsLinux.h"

#include "cocoa/CCArray.h"
#include "cocoa/CCDictionary.h"
#include "platform/linux/CCPlistXml.h"

#include "WFFileUtils.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <memory>

namespace engine2d {

namespace {

std::string s_resourceDirectory;

bool pathExists(const std::string& path)
{
    struct stat info;
    return !path.empty() && stat(path.c_str(), &info) == 0;
}

// An empty path stays empty rather than becoming "/". This lets an empty text restore the default
// resource folder, and an empty directory add nothing to a joined path.
std::string withSlash(std::string path)
{
    if (!path.empty() && path.back() != '/')
        path += '/';
    return path;
}

std::string executableDirectory()
{
    char buffer[PATH_MAX];
    // readlink() adds no terminating null, so the string is built from the returned length.
    const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0)
        return std::string();
    std::string path(buffer, static_cast<size_t>(n));
    const size_t slash = path.rfind('/');
    // Keeps the final slash: "/opt/app/game" gives "/opt/app/".
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Creates each level in turn, as mkdir() makes only one: "/a/b" gives "/a", then "/a/b". Levels
// that already exist just make mkdir() fail, which is ignored. Mode 0700 limits new folders to
// their owner.
void makeFolders(const std::string& path)
{
    for (size_t i = 1; i <= path.size(); ++i)
        if (i == path.size() || path[i] == '/')
            mkdir(path.substr(0, i).c_str(), 0700);
}

} // namespace

CCFileUtils* CCFileUtils::sharedFileUtils()
{
    if (!s_sharedFileUtils) {
        // Stored before init() runs, so a call back to sharedFileUtils() from there would find
        // this object and not build a second one.
        s_sharedFileUtils = new CCFileUtilsLinux();
        s_sharedFileUtils->init();
    }
    return s_sharedFileUtils;
}

void CCFileUtilsLinux::setResourceDirectory(const std::string& directory)
{
    s_resourceDirectory = withSlash(directory);
}

std::string CCFileUtilsLinux::getResourceDirectory()
{
    if (!s_resourceDirectory.empty())
        return s_resourceDirectory;
    const std::string exe = executableDirectory();
    return exe.empty() ? std::string() : exe + "Resources/";
}

std::string CCFileUtilsLinux::getWritablePath()
{
    const char* cache = std::getenv("XDG_CACHE_HOME");
    std::string base;
    // A relative or empty value is ignored in favour of the home folder, or "/tmp" when HOME is
    // unset or empty.
    if (cache && cache[0] == '/') {
        base = cache;
    } else {
        const char* home = std::getenv("HOME");
        base = std::string(home && *home ? home : "/tmp") + "/.cache";
    }
    // Drops trailing slashes so the join adds just one, but leaves a lone "/" as it is.
    while (base.size() > 1 && base.back() == '/')
        base.pop_back();
    const std::string folder = base + "/Velmora/VLOne";
    if (!pathExists(folder))
        makeFolders(folder);
    return folder + "/";
}

bool CCFileUtilsLinux::isFileExist(const std::string& strFilePath)
{
    if (strFilePath.empty())
        return false;
    if (strFilePath[0] == '/')
        return pathExists(strFilePath);
    const size_t slash = strFilePath.rfind('/');
    if (slash == std::string::npos)
        return false;
    // "img/a.png" is split into "img/" and "a.png". A relative name ending in '/' leaves an empty
    // file name and so gives false.
    return !getFullPathForDirectoryAndFilename(strFilePath.substr(0, slash + 1), strFilePath.substr(slash + 1))
                .empty();
}

bool CCFileUtilsLinux::isAbsolutePath(const std::string& strPath)
{
    return !strPath.empty() && strPath[0] == '/';
}

std::string CCFileUtilsLinux::getFullPathForDirectoryAndFilename(const std::string& strDirectory,
                                                                 const std::string& strFilename)
{
    if (strFilename.empty())
        return std::string();
    if (!strDirectory.empty() && strDirectory[0] == '/') {
        // Joined without adding a separator, so an absolute directory must already end in '/'.
        const std::string candidate = strDirectory + strFilename;
        return pathExists(candidate) ? candidate : std::string();
    }
    const std::string root = getResourceDirectory();
    if (root.empty())
        return std::string();
    const std::string candidate = root + withSlash(strDirectory) + strFilename;
    return pathExists(candidate) ? candidate : std::string();
}

namespace {

// The bytes of a property-list file, or an empty string.
std::string readWhole(CCFileUtils* utils, const std::string& fullPath)
{
    unsigned long size = 0;
    // Takes ownership of the buffer and frees it with delete[] after the bytes are copied.
    std::unique_ptr<unsigned char[]> data(utils->getFileData(fullPath.c_str(), "rb", &size));
    if (!data)
        return std::string();
    return std::string(reinterpret_cast<const char*>(data.get()), size);
}

} // namespace

CCDictionary* CCFileUtilsLinux::createCCDictionaryWithContentsOfFile(const std::string& filename)
{
    const std::string text = readWhole(this, fullPathForFilename(filename));
    return ccPlistDictionaryFromXml(text.data(), text.size());
}

CCArray* CCFileUtilsLinux::createCCArrayWithContentsOfFile(const std::string& filename)
{
    const std::string text = readWhole(this, fullPathForFilename(filename));
    return ccPlistArrayFromXml(text.data(), text.size());
}

bool CCFileUtilsLinux::writeToFile(CCDictionary* dict, const std::string& fullPath)
{
    std::string text;
    // The whole text is built in memory first, so a failed conversion leaves any existing file
    // untouched.
    if (!dict || fullPath.empty() || !ccPlistXmlFromDictionary(dict, text))
        return false;
    return ccWriteFileAtomically(fullPath, text);
}

bool ccWriteFileAtomically(const std::string& path, const std::string& contents)
{
    return writeFileAtomically(path, contents);
}

} // namespace engine2d
