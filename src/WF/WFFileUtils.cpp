/*
 * Converts between wide paths and the narrow ones the system takes, and builds folder paths,
 * checks names and opens, removes, copies and replaces files. Each wide character carries one byte
 * of the path, so narrowPath undoes widenPath for paths within the length limit that hold no NUL.
 * The helpers taking wide paths narrow them first and report failure if that is impossible. A
 * download name has to pass isSafeFileName before it is joined to the folder.
 */
#include "WFFileUtils.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

// Longest narrow path handed to the system, without its terminating zero.
constexpr size_t kMaxNarrowPath = 4095;

// Leaves out untouched unless the whole text converts.
bool narrowChars(const wchar_t* chars, size_t count, std::string& out)
{
    if (count > kMaxNarrowPath)
        return false;
    std::string bytes(count, '\0');
    for (size_t i = 0; i < count; ++i) {
        wchar_t c = chars[i];
        // A zero would end the path early in the system call, and a value above 255 does not fit
        // one byte. Negative values can occur where wchar_t is signed.
        if (c <= 0 || c > 255)
            return false;
        bytes[i] = static_cast<char>(static_cast<unsigned char>(c));
    }
    out.swap(bytes);
    return true;
}

// An empty HOME or an empty folder in the password entry counts as missing, and /tmp is the last
// resort.
std::string homeFolder()
{
    const char* home = std::getenv("HOME");
    if (home && *home)
        return home;
    if (struct passwd* entry = getpwuid(getuid()))
        if (entry->pw_dir && *entry->pw_dir)
            return entry->pw_dir;
    return "/tmp";
}

// Creates the folder and its missing parents; the outcome is seen by later
// openings in it.
void makeFolders(const std::string& path)
{
    std::string partial;
    partial.reserve(path.size());
    for (size_t i = 0; i < path.size(); ++i) {
        partial.push_back(path[i]);
        // For "/a/b/" this tries "/a/" and then "/a/b/"; the leading slash alone is skipped. On
        // folders that already exist mkdir merely fails, so its result is ignored.
        if ((path[i] == '/' && i > 0) || i + 1 == path.size())
            mkdir(partial.c_str(), 0700);
    }
}

} // namespace

std::wstring widenPath(const std::string& bytes)
{
    std::wstring wide(bytes.size(), L'\0');
    // The step through unsigned char keeps byte 0xC3 at 195; a sign-extended negative value would
    // be refused by narrowChars later.
    for (size_t i = 0; i < bytes.size(); ++i)
        wide[i] = static_cast<wchar_t>(static_cast<unsigned char>(bytes[i]));
    return wide;
}

bool narrowPath(const std::wstring& wide, std::string& out)
{
    return narrowChars(wide.data(), wide.size(), out);
}

bool narrowPath(const WFString& wide, std::string& out)
{
    std::wstring chars = wide.toWString();
    return narrowChars(chars.data(), chars.size(), out);
}

bool narrowPath(const wchar_t* wide, std::string& out)
{
    if (!wide)
        return false;
    return narrowChars(wide, std::wcslen(wide), out);
}

std::string getApplicationCacheFolder()
{
    std::string base;
    const char* cache = std::getenv("XDG_CACHE_HOME");
    // A relative XDG_CACHE_HOME is invalid and ignored.
    if (cache && cache[0] == '/')
        base = cache;
    else
        base = homeFolder() + "/.cache";
    // Leaves a single slash at the join: "/x//" ends up as "/x/Velmora/VLOne/".
    while (base.size() > 1 && base.back() == '/')
        base.pop_back();
    return base + "/Velmora/VLOne/";
}

std::wstring getDownloadFolderPath()
{
    std::string folder = getApplicationCacheFolder() + "Downloads/";
    struct stat info;
    // The path is returned even if the folder could not be created; the caller finds out when
    // opening a file in it.
    if (folder.size() <= kMaxNarrowPath && stat(folder.c_str(), &info) != 0)
        makeFolders(folder);
    return widenPath(folder);
}

bool isSafeFileName(const std::wstring& name, std::string* error)
{
    auto fail = [&](const std::string& why) {
        if (error)
            *error = why;
        return false;
    };
    if (name.empty())
        return fail("file name is empty");
    std::string shown;
    // NUL and characters that do not fit one byte show as '?', which keeps the message a plain
    // narrow text.
    for (wchar_t c : name)
        shown.push_back(c > 0 && c < 256 ? static_cast<char>(c) : '?');
    if (name == L"." || name == L"..")
        return fail("file name '" + shown + "' names a folder, not a file");
    // One character stands for one byte, so this is the length in bytes, and 255 is the usual
    // limit for one name on Linux.
    if (name.size() > 255)
        return fail("file name '" + shown + "' is longer than 255 bytes");
    for (wchar_t c : name) {
        if (c == 0)
            return fail("file name '" + shown + "' contains a NUL character");
        // Linux allows a backslash in a name, but it is refused here as well.
        if (c == L'/' || c == L'\\')
            return fail("file name '" + shown + "' contains a path separator");
        if (c < 0 || c > 255)
            return fail("file name '" + shown + "' contains a character that is not one byte of UTF-8");
    }
    return true;
}

bool downloadFilePath(const std::wstring& name, std::wstring& path, std::string* error)
{
    std::string why;
    if (!isSafeFileName(name, &why)) {
        if (error)
            *error = "downloadFilePath: " + why;
        return false;
    }
    // The folder ends in a slash, so the name can follow directly. path is assigned only after the
    // name has passed.
    path = getDownloadFolderPath() + name;
    return true;
}

FILE* wfopen(const std::wstring& path, const std::wstring& mode)
{
    std::string narrow;
    std::string narrowMode;
    if (!narrowPath(path, narrow) || !narrowPath(mode, narrowMode))
        return nullptr;
    return std::fopen(narrow.c_str(), narrowMode.c_str());
}

int wremove(const std::wstring& path)
{
    std::string narrow;
    if (!narrowPath(path, narrow))
        return -1;
    return std::remove(narrow.c_str()) == 0 ? 0 : -1;
}

bool fileExists(const std::wstring& path)
{
    std::string narrow;
    if (!narrowPath(path, narrow))
        return false;
    struct stat info;
    return stat(narrow.c_str(), &info) == 0;
}

int removeFile(const std::string& path)
{
    // c_str() would end at an embedded NUL, and a different, shorter path would be removed.
    if (path.size() > kMaxNarrowPath || path.find('\0') != std::string::npos)
        return -1;
    return std::remove(path.c_str()) == 0 ? 0 : -1;
}

bool copyFile(const char* source, const char* destination)
{
    if (!source || !destination)
        return false;
    if (std::strlen(source) > kMaxNarrowPath || std::strlen(destination) > kMaxNarrowPath)
        return false;
    FILE* in = std::fopen(source, "rb");
    if (!in)
        return false;
    // Copying a file onto itself would cut it to nothing before reading.
    struct stat inInfo;
    struct stat outInfo;
    // Comparing device and inode also catches a link to the source under another name. A
    // destination that does not exist yet fails stat and passes.
    if (fstat(fileno(in), &inInfo) != 0 ||
        (stat(destination, &outInfo) == 0 && inInfo.st_dev == outInfo.st_dev &&
         inInfo.st_ino == outInfo.st_ino)) {
        std::fclose(in);
        return false;
    }
    FILE* out = std::fopen(destination, "wb");
    if (!out) {
        std::fclose(in);
        return false;
    }
    bool ok = true;
    char buffer[4096];
    for (;;) {
        size_t got = std::fread(buffer, 1, sizeof buffer, in);
        if (got > 0 && std::fwrite(buffer, 1, got, out) != got) {
            ok = false;
            break;
        }
        if (got < sizeof buffer) {
            if (std::ferror(in))
                ok = false;
            break;
        }
    }
    std::fclose(in);
    // Closing flushes the last buffered bytes, so a write error may appear only now.
    if (std::fclose(out) != 0)
        ok = false;
    // Only a partial regular file is removed; a device or pipe is left alone.
    struct stat written;
    if (!ok && lstat(destination, &written) == 0 && S_ISREG(written.st_mode))
        std::remove(destination);
    return ok;
}

bool copyFile(const std::string& source, const std::string& destination)
{
    // The overload taking C strings would see such a path only up to its NUL.
    if (source.find('\0') != std::string::npos || destination.find('\0') != std::string::npos)
        return false;
    return copyFile(source.c_str(), destination.c_str());
}

// Writes a temporary file, flushes it and renames it over path, so a reader finds either the old
// contents or the new ones whole. A failure up to and including the rename removes the temporary
// file and leaves the old one in place.
bool writeFileAtomically(const std::string& path, const std::string& contents, unsigned newFileMode)
{
    if (path.empty() || path.back() == '/' || path.find('\0') != std::string::npos)
        return false;
    // The temporary file lies beside the target because rename cannot cross file systems. mkstemp
    // replaces the six X characters in place.
    std::string temp = path + ".XXXXXX";
    const int fd = mkstemp(temp.data());
    if (fd < 0)
        return false;
    struct stat old;
    // mkstemp creates the file for its owner alone, so the old file's permission bits are carried
    // over, or newFileMode applies when there is none. fchmod is not subject to the umask.
    fchmod(fd, stat(path.c_str(), &old) == 0 ? (old.st_mode & 07777) : static_cast<mode_t>(newFileMode));
    bool ok = true;
    size_t done = 0;
    while (ok && done < contents.size()) {
        // write may take fewer bytes than asked; done moves on and the next round sends the rest.
        const ssize_t n = write(fd, contents.data() + done, contents.size() - done);
        if (n <= 0)
            ok = false;
        else
            done += static_cast<size_t>(n);
    }
    // The data has to be on disk before the rename, or a crash could leave the final name on an
    // incomplete file.
    if (ok && fsync(fd) != 0)
        ok = false;
    if (close(fd) != 0)
        ok = false;
    if (ok && rename(temp.c_str(), path.c_str()) != 0)
        ok = false;
    if (!ok) {
        unlink(temp.c_str());
        return false;
    }
    // Make the rename itself durable.
    const size_t slash = path.rfind('/');
    // "a.txt" gives ".", "/a.txt" gives "/", and "/x/a.txt" gives "/x".
    const std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    const int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    // Failing to open or sync the folder does not change the result, since the new contents are
    // already in place under the name.
    if (dir >= 0) {
        fsync(dir);
        close(dir);
    }
    return true;
}
