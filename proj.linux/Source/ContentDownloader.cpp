/*
 * Downloads lesson files and checks cached ones against the CRC-32 their names carry.
 * cachedFilePath ties the parts together: it asks the service for the file's cache name, tests the
 * local copy, and downloads only when that test fails. Both the name query and the download run a
 * blocking WFTransfer on the calling thread, taking the body through a callback. Names from
 * outside pass a check before they become paths. Downloads and file tests report to the same
 * progress listener, and the file tests share one CRC calculator under a lock.
 */
#include "ContentDownloader.h"

#include "WFCredentialStore.h"
#include "WFFileUtils.h"
#include "WFLessonSite.h"
#include "WFPrefs.h"
#include "WFTransfer.h"
#include "WFUrl.h"
#include "platform/linux/CCFileUtilsLinux.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// The longest answer of the name query kept; a longer one is no name.
constexpr size_t kMaxNameAnswer = 64 * 1024;
// Blocks read by the file test.
constexpr size_t kCrcBlock = 1000;

// A wide text as printed: one byte per character (paths are held so);
// characters beyond a byte are shown as '?'.
std::string shown(const std::wstring& text)
{
    // The string starts as all '?', so NUL and anything outside 1 to 255 needs no branch of its
    // own.
    std::string bytes(text.size(), '?');
    for (size_t i = 0; i < text.size(); ++i)
        if (text[i] > 0 && text[i] < 256)
            bytes[i] = static_cast<char>(static_cast<unsigned char>(text[i]));
    return bytes;
}

// A path below the Downloads folder: not empty, not absolute, no "." or ".."
// part, no empty part, no NUL.
bool isRelativeDownloadPath(const std::wstring& path)
{
    if (path.empty() || path.front() == L'/' || path.back() == L'/')
        return false;
    // The loop runs while start is at most the size, so the last part is checked too: "a/../b"
    // yields "a", then "..", and is refused. After the last part start is size + 1, which ends it.
    size_t start = 0;
    while (start <= path.size()) {
        size_t slash = path.find(L'/', start);
        if (slash == std::wstring::npos)
            slash = path.size();
        std::wstring part = path.substr(start, slash - start);
        if (part.empty() || part == L"." || part == L".." || part.find(L'\0') != std::wstring::npos)
            return false;
        start = slash + 1;
    }
    return true;
}

// stat follows symbolic links, so a link to a regular file counts as one; a directory, a pipe or a
// missing path does not.
bool isRegularFile(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

} // namespace

ContentDownloader* ContentDownloader::instance()
{
    // The static holds a pointer, so no destructor runs at exit and a thread still downloading
    // then keeps a live object. Initialisation of a local static is thread-safe.
    static ContentDownloader* downloader = new ContentDownloader();
    return downloader;
}

void ContentDownloader::setProgressListener(VLCacheProgressListener* listener) { m_progressListener.store(listener); }

void ContentDownloader::setUnusedWord(int32_t value) { m_unusedWord.store(value); }

void ContentDownloader::setCopyListener(CopyListener* listener) { m_copyListener.store(listener); }

void ContentDownloader::reportProgress(float fraction)
{
    // The pointer is loaded once, so a setter on another thread cannot make it null between test
    // and call. A listener just replaced may still get this call and has to stay alive for it.
    if (VLCacheProgressListener* listener = m_progressListener.load())
        listener->progressChanged(0, fraction, std::string());
}

bool ContentDownloader::startBlockingDownload(std::wstring address, std::wstring relativePath)
{
    return startBlockingDownload(std::move(address), std::move(relativePath), nullptr);
}

bool ContentDownloader::startBlockingDownload(std::wstring address, std::wstring relativePath,
                                              DownloadFailure* failure)
{
    // Each failure exit goes through here, so the caller's details and the false answer stay in
    // step. On success *failure is left untouched.
    const auto failed = [failure](WFTransferFailure kind, long status, const std::string& detail) {
        if (failure)
            *failure = {kind, status, detail};
        return false;
    };
    std::printf(" startBlockingDownload \n");
    WFTransfer transfer;
    if (!transfer.valid())
        return failed(WFTransferFailure::Other, 0, "no transfer could be made");
    std::printf(" startBlockingDownload curl \n");

    const std::wstring folder = getDownloadFolderPath();
    std::printf("DownloadsFolder=%s \n Relative file path=%s\n", shown(folder).c_str(), shown(relativePath).c_str());
    const std::wstring fullPath = folder + relativePath;
    // The account's password hash never reaches standard output.
    const std::string shownAddress = shown(addressForLog(address));
    std::printf("DOWNLOADING \n %s \n to %s\n", shownAddress.c_str(), shown(fullPath).c_str());

    // The body goes to a temporary file beside the target; a missing folder
    // or an unusable path fails here, before anything is sent.
    std::string target;
    int fd = -1;
    std::string temporary;
    std::string why = "the name is not one the Downloads folder takes";
    // If either test fails, fd stays -1 and the preset reason is reported. mkstemp replaces the
    // X's in place, so temporary holds the real name afterwards; being in the target's own folder,
    // it can later be renamed without copying.
    if (isRelativeDownloadPath(relativePath) && narrowPath(fullPath, target)) {
        temporary = target + ".part-XXXXXX";
        fd = mkstemp(temporary.data());
        if (fd < 0)
            why = std::strerror(errno);
    }
    FILE* file = fd >= 0 ? fdopen(fd, "wb") : nullptr;
    if (!file) {
        // fdopen failed although the file exists: errno is read first because close and unlink may
        // change it, and the descriptor is still ours to close.
        if (fd >= 0) {
            why = std::strerror(errno);
            close(fd);
            unlink(temporary.c_str());
        }
        std::printf("CANNOT WRITE TO: %s\n", shown(fullPath).c_str());
        return failed(WFTransferFailure::NotStored, 0, why);
    }
    // mkstemp creates the file readable by its owner only, and the mode survives the rename, so it
    // is widened here.
    fchmod(fd, 0644);

    std::printf(" startBlockingDownload outfile \n");
    std::printf(" startBlockingDownload targetFile: %s\n", shownAddress.c_str());
    const std::string addressBytes = addressFromWide(address);
    std::printf(" startBlockingDownload sizeof(charURL) %s \n", addressForLog(addressBytes).c_str());

    bool writeFailed = false;
    int writeError = 0;
    WFTransferRequest request;
    request.address = addressBytes;
    request.kind = WFTransferKind::FileDownload;
    request.followRedirects = true;
    request.failOnHttpError = true;
    // The callback borrows file and both flags by address, so they have to outlive perform. errno
    // is saved at once, before a later call can overwrite it.
    request.onData = [file, &writeFailed, &writeError](const char* data, size_t size) {
        if (std::fwrite(data, 1, size, file) != size) {
            writeFailed = true;
            writeError = errno;
            return false;
        }
        return true;
    };
    // A total of zero or less gives no ratio, so 0 is reported; 250 of 1000 bytes gives 0.25. The
    // division is done in double because large byte counts lose precision in float.
    request.onProgress = [this](int64_t received, int64_t total) {
        reportProgress(total > 0 ? static_cast<float>(static_cast<double>(received) / static_cast<double>(total))
                                 : 0.0f);
    };

    std::printf(" startBlockingDownload curl_easy_perform(curl) %p \n", static_cast<void*>(&transfer));
    std::fflush(stdout);
    WFTransferResult result = transfer.perform(request);

    // The file is complete on disk before it takes the target's name.
    bool stored = std::fflush(file) == 0 && fsync(fileno(file)) == 0;
    // An error number saved by the write callback is the earlier cause and is kept.
    if (!stored && writeError == 0)
        writeError = errno;
    // fclose stands first in the condition so that the file is closed even when an earlier step
    // failed. It can also report a late write error, which then counts as not stored.
    stored = std::fclose(file) == 0 && stored && !writeFailed;

    // Tested before the storing outcome, so a 404 is reported as such even when flushing the
    // temporary file failed.
    if (result.failedWithHttpStatus() && result.httpStatus == 404) {
        std::printf("FILE NOT FOUND\n");
        unlink(temporary.c_str());
        unlink(target.c_str());
        return failed(WFTransferFailure::HttpStatus, 404, result.error);
    }
    if (result.succeeded() && stored) {
        // rename replaces an existing target in one step: a reader sees either the old file or the
        // whole new one.
        if (std::rename(temporary.c_str(), target.c_str()) == 0) {
            std::printf("FILE DOWNLOADED SUCCESSFULLY: %s \n\n", shown(fullPath).c_str());
            return true;
        }
        // Control goes on to the shared clean-up below; the transfer still counts as succeeded
        // there, which turns this case into NotStored.
        result.error = std::string("cannot rename into place: ") + std::strerror(errno);
    } else if (result.succeeded() || writeFailed) {
        // The disk's reason replaces the transfer's own words, also when the transfer ended
        // because the write callback refused data.
        result.error = std::string("the file could not be written") +
                       (writeError != 0 ? std::string(": ") + std::strerror(writeError) : std::string());
    } else if (result.complete) {
        result.error = "HTTP status " + std::to_string(result.httpStatus);
    }
    unlink(temporary.c_str());
    std::printf("DOWNLOAD FAILED: %s (%s)\n", shown(fullPath).c_str(), result.error.c_str());
    // What the player is told: a file that came but could not be kept is
    // not the site's fault; a success status other than 200 to 299 (a 1xx
    // or 3xx left as the answer) counts as an error status.
    WFTransferFailure kind = result.failure();
    if (result.succeeded() || writeFailed)
        kind = WFTransferFailure::NotStored;
    else if (result.complete)
        kind = WFTransferFailure::HttpStatus;
    return failed(kind, result.httpStatus, result.error);
}

std::wstring ContentDownloader::cachedFilePath(std::wstring relativePath)
{
    const std::wstring folder = getDownloadFolderPath();
    // A failed query gives an empty name. startBlockingDownload then refuses it before sending
    // anything, and the answer is the bare folder path.
    const std::wstring name = widenPath(fetchCachedFileName(relativePath));
    if (isCachedFileIntact(name))
        return folder + name;

    std::wstring username;
    prefsGetString(L"Username", username);
    std::wstring passHash;
    WFCredentialStore::shared().load(kPassHashSecretKey, passHash);
    std::string address;
    // The result is dropped on purpose of the interface: the path is returned either way, so a
    // caller has to check for the file itself.
    if (downloadAddress(relativePath, username, passHash, address))
        startBlockingDownload(widenPath(address), name);
    return folder + name;
}

bool ContentDownloader::isPlainCacheName(const std::string& name)
{
    // Eight digits, the dot and one to eight extension characters make 10 to 17. The size is
    // tested first, which keeps name[8] in range. "0a1b2c3d.mp3" passes; "0A1B2C3D.mp3" fails, as
    // the file test compares with lower-case digits.
    if (name.size() < 10 || name.size() > 17 || name[8] != '.')
        return false;
    for (size_t i = 0; i < 8; ++i) {
        char c = name[i];
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    }
    for (size_t i = 9; i < name.size(); ++i) {
        char c = name[i];
        // With no '/' and no second dot allowed, an accepted name cannot point outside the folder
        // it is appended to.
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')))
            return false;
    }
    return true;
}

std::string ContentDownloader::fetchCachedFileName(std::wstring relativePath)
{
    std::string address;
    if (!downloadCrcAddress(relativePath, address))
        return std::string();
    WFTransfer transfer;
    if (!transfer.valid())
        return std::string();

    std::string answer;
    WFTransferRequest request;
    request.address = address;
    request.kind = WFTransferKind::Small;
    request.followRedirects = true;
    request.failOnHttpError = true;
    request.onData = [&answer](const char* data, size_t size) {
        // Checked before appending, so the answer never grows past the limit; a block that would
        // cross it is refused whole.
        if (answer.size() + size > kMaxNameAnswer)
            return false;
        answer.append(data, size);
        return true;
    };
    WFTransferResult result = transfer.perform(request);
    if (!result.succeeded()) {
        std::printf("CACHE NAME QUERY FAILED: %s\n", result.error.empty() ? "no success status" : result.error.c_str());
        return std::string();
    }

    const size_t open = answer.find("<crc>");
    if (open == std::string::npos)
        return std::string();
    // 5 is the length of "<crc>". For "<crc>0a1b2c3d.mp3</crc>" start is 5 and close is 17, giving
    // the 12 characters between.
    const size_t start = open + 5;
    // Without a usable closing marker the rest of the answer is taken as the name, and
    // isPlainCacheName decides whether it stands.
    size_t close = answer.find("</crc>");
    // A closing marker before the opening one counts as missing.
    if (close == std::string::npos || close < start)
        close = answer.size();
    std::string name = answer.substr(start, close - start);
    if (!isPlainCacheName(name)) {
        std::printf("CACHE NAME REFUSED: the service's answer is not a plain cache file name\n");
        return std::string();
    }
    return name;
}

bool ContentDownloader::isCachedFileIntact(std::wstring name)
{
    if (!isSafeFileName(name))
        return false;
    const std::wstring path = getDownloadFolderPath() + name;
    std::string narrow;
    // The regular-file test comes before opening, so a directory or pipe of that name is never
    // read.
    if (!fileExists(path) || !narrowPath(path, narrow) || !isRegularFile(narrow))
        return false;
    FILE* file = wfopen(path, L"rb");
    if (!file)
        return false;

    // The calculator carries its state from block to block, so the lock is held from reset to the
    // last update. It is also held while the listener is called: a listener must not start another
    // file test from progressChanged, as this mutex cannot be locked twice by one thread.
    std::lock_guard<std::mutex> guard(m_crcLock);
    std::fseek(file, 0, SEEK_END);
    const long size = std::ftell(file);
    std::fseek(file, 0, SEEK_SET);
    m_crc.reset();
    // An empty file never enters the loop and keeps 0, so it matches the stem "00000000".
    uint32_t value = 0;
    unsigned char block[kCrcBlock];
    size_t got;
    while ((got = std::fread(block, 1, sizeof block, file)) > 0) {
        value = m_crc.update(block, static_cast<uint32_t>(got));
        if (size > 0)
            reportProgress(static_cast<float>(static_cast<double>(std::ftell(file)) / static_cast<double>(size)));
    }
    std::fclose(file);

    const size_t dot = name.rfind(L'.');
    const std::wstring stem = dot == std::wstring::npos ? name : name.substr(0, dot);
    char digits[16];
    // Zero-padding keeps eight digits for small values: 0x1a2b becomes "00001a2b".
    std::snprintf(digits, sizeof digits, "%08x", value);
    return stem == widenPath(digits);
}

void ContentDownloader::installBundledContent()
{
    const std::wstring folder = getDownloadFolderPath();
    std::printf("PATH = %s\n", shown(folder).c_str());
    const std::string target = shown(folder) + "downloadedContent.sqlite";
    // The database's presence marks the first run as done, for offline.html as well.
    if (!fileExists(folder + L"downloadedContent.sqlite")) {
        const std::string resources = engine2d::CCFileUtilsLinux::getResourceDirectory();
        // Copy errors are ignored: the application runs without them.
        if (!resources.empty()) {
            copyFile(resources + "VL/sqlite/downloadedContent.sqlite", target);
            copyFile(resources + "offline.html", shown(folder) + "offline.html");
        }
    }
    // The listener is told on each call, also when nothing was copied.
    if (CopyListener* listener = m_copyListener.load())
        listener->contentCopied();
}
