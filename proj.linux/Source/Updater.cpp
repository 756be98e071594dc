#include "Updater.h"

#include "InstallerArchive.h"
#include "WFClock.h"
#include "WFCredentialStore.h"
#include "WFFileUtils.h"
#include "WFLessonSite.h"
#include "WFPrefs.h"
#include "WFTransfer.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>

extern char** environ;

namespace fs = std::filesystem;

namespace {

// The signature file is 64 bytes; anything much longer is not one.
constexpr size_t kMaxSignatureFileBytes = 1024;

void makeFolders(const std::string& path)
{
    for (size_t i = 1; i <= path.size(); ++i)
        if (i == path.size() || path[i] == '/')
            mkdir(path.substr(0, i).c_str(), 0700);
}

bool startsWith(const std::string& text, const std::string& prefix)
{
    return text.compare(0, prefix.size(), prefix) == 0;
}

// What earlier runs may have left in the updater folder: temporary download
// files of a run that ended mid-transfer, and unpacked installers.
void removeLeftovers(const std::string& folder)
{
    std::error_code failed;
    const std::string installerPart = std::string(kInstallerFileName) + ".part-";
    const std::string signaturePart = std::string(kSignatureFileName) + ".part-";
    std::vector<fs::path> doomed;
    for (fs::directory_iterator it(folder, failed), end; !failed && it != end; it.increment(failed)) {
        const std::string name = it->path().filename().string();
        if (startsWith(name, installerPart) || startsWith(name, signaturePart) || startsWith(name, kMountFolderPrefix))
            doomed.push_back(it->path());
    }
    for (const fs::path& path : doomed)
        fs::remove_all(path, failed);
}

// The configured public key file; "" with one printed line when none.
std::string publicKeyPath()
{
    const std::string path = siteSetting(WFSiteSetting::UpdatePublicKey);
    if (path.empty())
        std::printf("updater: no public key is configured (setting \"UpdatePublicKey\" or %s); nothing can be "
                    "verified, so nothing is downloaded or installed\n",
                    siteSettingVariable(WFSiteSetting::UpdatePublicKey));
    return path;
}

std::string folderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

// Reads the installer and its signature and checks both: the signature by
// the configured key, then the version the checked bytes name, which must be
// newer than this application's (an older installer, signed in its day,
// could otherwise be offered again). On success `archive` holds the checked
// bytes; otherwise `reason` says what failed.
bool readCheckedInstaller(const std::string& imagePath, std::vector<unsigned char>& archive, std::string& reason)
{
    std::vector<unsigned char> signature;
    const std::string keyPath = siteSetting(WFSiteSetting::UpdatePublicKey);
    std::string why;
    bool verified = false;
    if (keyPath.empty())
        why = "no public key is configured";
    else if (!readInstallerFile(imagePath, kMaxInstallerBytes, archive, &why))
        why = "cannot read the installer: " + why;
    else if (!readInstallerFile(imagePath + ".sig", kMaxSignatureFileBytes, signature, &why))
        why = "cannot read the signature: " + why;
    else
        verified = verifyInstallerSignature(archive.data(), archive.size(), signature, keyPath, &why);
    if (!verified) {
        reason = "the installer's signature does not verify (" + why + ")";
        archive.clear();
        return false;
    }
    int32_t version = 0;
    if (!readInstallerVersion(archive.data(), archive.size(), version, &why)) {
        reason = "the installer's version cannot be read (" + why + ")";
        archive.clear();
        return false;
    }
    if (version <= getBuildNumber()) {
        reason = "the installer is version " + std::to_string(version) + ", not newer than this application (" +
                 std::to_string(getBuildNumber()) + ")";
        archive.clear();
        return false;
    }
    return true;
}

// Closes every descriptor from `from` on except `keep`; only calls that are
// safe between fork and exec.
void closeDescriptorsFrom(int from, int keep)
{
    if (keep >= from) {
        if (keep > from && close_range(static_cast<unsigned>(from), static_cast<unsigned>(keep - 1), 0) != 0)
            for (int fd = from; fd < keep; ++fd)
                close(fd);
        from = keep + 1;
    }
    if (close_range(static_cast<unsigned>(from), ~0U, 0) != 0)
        for (int fd = from; fd < 65536; ++fd)
            close(fd);
}

} // namespace

std::string updaterFolderPath() { return getApplicationCacheFolder() + "Stonebright/Fret Tutor/Downloads/"; }

void makeUpdaterFolder()
{
    const std::string folder = updaterFolderPath();
    struct stat info;
    if (stat(folder.c_str(), &info) != 0)
        makeFolders(folder.substr(0, folder.size() - 1));
}

std::string runningApplicationFolder()
{
    char buffer[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0)
        return std::string();
    const std::string path(buffer, static_cast<size_t>(n));
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

int installerProgressCallback(void* data, double downloadTotal, double downloadNow, double, double)
{
    const float value = downloadTotal > 0.0 ? static_cast<float>(downloadNow / downloadTotal) : 0.0f;
    if (auto* indicator = static_cast<UpdaterIndicator*>(data))
        indicator->setValue(value);
    return 0;
}

size_t writeToFile(const void* data, size_t itemSize, size_t itemCount, FILE* file)
{
    return std::fwrite(data, itemSize, itemCount, file);
}

bool downloadInstaller(const std::string& address, const std::string& filePath, InstallerProgressFunction progress,
                       void* progressData)
{
    WFTransfer transfer;
    if (!transfer.valid())
        return false;

    // An earlier file of this name belongs to an earlier update: it goes
    // now, as the new download replaces it.
    std::remove(filePath.c_str());
    std::string temporary = filePath + ".part-XXXXXX";
    const int fd = mkstemp(temporary.data());
    FILE* file = fd >= 0 ? fdopen(fd, "wb") : nullptr;
    if (!file) {
        if (fd >= 0) {
            close(fd);
            unlink(temporary.c_str());
        }
        std::printf("updater: cannot write %s (%s)\n", filePath.c_str(), std::strerror(errno));
        return false;
    }
    fchmod(fd, 0644);

    bool writeFailed = false;
    WFTransferRequest request;
    request.address = address;
    request.kind = WFTransferKind::FileDownload;
    request.followRedirects = true;
    request.failOnHttpError = true;
    request.onData = [file, &writeFailed](const char* data, size_t size) {
        if (writeToFile(data, 1, size, file) != size) {
            writeFailed = true;
            return false;
        }
        return true;
    };
    if (progress)
        request.onProgress = [progress, progressData](int64_t received, int64_t total) {
            progress(progressData, static_cast<double>(total), static_cast<double>(received), 0.0, 0.0);
        };
    WFTransferResult result = transfer.perform(request);

    // Complete on disk before it takes its name.
    bool stored = std::fflush(file) == 0 && fsync(fileno(file)) == 0;
    stored = std::fclose(file) == 0 && stored && !writeFailed;
    if (result.succeeded() && stored && std::rename(temporary.c_str(), filePath.c_str()) == 0)
        return true;

    unlink(temporary.c_str());
    std::string reason = result.error;
    if (result.succeeded())
        reason = stored ? std::string("cannot rename into place: ") + std::strerror(errno) : "the file could not be written";
    else if (reason.empty())
        reason = "HTTP status " + std::to_string(result.httpStatus);
    // The query holds the account's name and password hash: neither is printed.
    std::printf("updater: cannot download %s from %s (%s)\n", filePath.c_str(),
                address.substr(0, address.find('?')).c_str(), reason.c_str());
    return false;
}

bool verifyInstaller(const std::string& imagePath, std::string* error)
{
    std::vector<unsigned char> archive;
    std::string reason;
    if (readCheckedInstaller(imagePath, archive, reason))
        return true;
    if (error)
        *error = reason;
    return false;
}

std::string mountDiskImage(const std::string& imagePath)
{
    // The bytes checked are the bytes unpacked.
    std::vector<unsigned char> archive;
    std::string reason;
    if (!readCheckedInstaller(imagePath, archive, reason)) {
        std::printf("Mount failed.\nupdater: %s\n", reason.c_str());
        return std::string();
    }

    std::string folder = folderOf(imagePath) + "/" + kMountFolderPrefix + "XXXXXX";
    if (!mkdtemp(folder.data())) {
        std::printf("Mount failed.\nupdater: cannot make a folder beside %s (%s)\n", imagePath.c_str(),
                    std::strerror(errno));
        return std::string();
    }
    if (!extractInstallerArchive(archive.data(), archive.size(), folder, &reason)) {
        std::error_code ignored;
        fs::remove_all(folder, ignored);
        std::printf("Mount failed.\nupdater: %s\n", reason.c_str());
        return std::string();
    }
    std::printf("updater: installer unpacked into %s\n", folder.c_str());
    return folder;
}

void unmountDiskImage(const std::string& mountPoint)
{
    // Only a folder that mountDiskImage made is removed.
    std::error_code failed;
    const bool ours = !mountPoint.empty() && startsWith(fs::path(mountPoint).filename().string(), kMountFolderPrefix) &&
                      fs::is_directory(fs::symlink_status(mountPoint, failed));
    if (!ours || fs::remove_all(mountPoint, failed) == static_cast<std::uintmax_t>(-1) || failed)
        std::printf("Unmount failed.\n");
}

bool startDetachedShell(const std::vector<std::string>& arguments, std::string* error)
{
    // Everything the child needs is made before the fork: between fork and
    // exec only async-signal-safe calls are made.
    std::vector<std::string> words;
    words.push_back("/bin/sh");
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);

    // The grandchild reports a failed exec through the pipe; the write end
    // closes on a successful exec, so the parent reads end-of-file then.
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) {
        if (error)
            *error = std::string("no pipe: ") + std::strerror(errno);
        return false;
    }
    const pid_t child = fork();
    if (child < 0) {
        const int saved = errno;
        close(report[0]);
        close(report[1]);
        if (error)
            *error = std::string("cannot fork: ") + std::strerror(saved);
        return false;
    }
    if (child == 0) {
        // The first child leaves at once; its child runs the script in a
        // session of its own, an orphan that outlives this process.
        close(report[0]);
        setsid();
        const pid_t grandchild = fork();
        if (grandchild != 0) {
            if (grandchild < 0) {
                const int saved = errno;
                (void)!write(report[1], &saved, sizeof saved);
            }
            _exit(0);
        }
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        signal(SIGPIPE, SIG_DFL);
        const int input = open("/dev/null", O_RDONLY);
        if (input >= 0 && input != STDIN_FILENO) {
            dup2(input, STDIN_FILENO);
            close(input);
        }
        closeDescriptorsFrom(3, report[1]);
        execve("/bin/sh", argv.data(), environ);
        const int saved = errno;
        (void)!write(report[1], &saved, sizeof saved);
        _exit(127);
    }
    close(report[1]);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    int childError = 0;
    ssize_t got;
    while ((got = read(report[0], &childError, sizeof childError)) < 0 && errno == EINTR) {
    }
    close(report[0]);
    if (got > 0) {
        if (error)
            *error = std::string("cannot run /bin/sh: ") + std::strerror(childError);
        return false;
    }
    return true;
}

void installUpdate(const std::string& imagePath, const std::shared_ptr<UpdaterIndicator>& indicator)
{
    // Nothing of the installer is unpacked, copied or run unless its
    // signature is the release makers' and it installs a newer version.
    std::string error;
    if (!verifyInstaller(imagePath, &error)) {
        std::printf("updater: %s; nothing is installed\n", error.c_str());
        indicator->requestTermination();
        return;
    }

    const std::string first = mountDiskImage(imagePath);
    unmountDiskImage(first);
    const std::string mountPoint = mountDiskImage(imagePath);

    const std::string folder = updaterFolderPath();
    const std::string script = folder + kUpdateScriptName;
    removeFile(script);
    bool copied = false;
    if (mountPoint.empty()) {
        std::printf("file copy error: the installer is not unpacked\n");
    } else {
        const std::string source = mountPoint + "/" + kNewApplicationFolder + "/" + kUpdateScriptInside;
        struct stat info;
        if (stat(source.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
            std::printf("file copy error: the installer holds no update script at %s/%s\n", kNewApplicationFolder,
                        kUpdateScriptInside);
        else if (!(copied = copyFile(source, script)))
            std::printf("file copy error: cannot copy the update script to %s\n", script.c_str());
    }

    // Only the script just copied from the checked installer is run: with
    // no copy there is nothing to run.
    if (copied) {
        const std::vector<std::string> arguments = {script, runningApplicationFolder(),
                                                    mountPoint + "/" + kNewApplicationFolder + "/"};
        if (!startDetachedShell(arguments, &error))
            std::printf("updater: the update script could not be started (%s)\n", error.c_str());
    }
    std::fflush(stdout);
    indicator->requestTermination();
}

void UpdaterThread(int version, std::shared_ptr<UpdaterIndicator> indicator)
{
    makeUpdaterFolder();
    const std::string folder = updaterFolderPath();
    removeLeftovers(folder);

    std::string address, signatureAddress;
    if (!publicKeyPath().empty()) {
        std::wstring username, passHash;
        prefsGetString(L"Username", username);
        WFCredentialStore::shared().load(kPassHashSecretKey, passHash);
        if (installerAddress(version, username, passHash, address) &&
            installerSignatureAddress(version, username, passHash, signatureAddress)) {
            const std::string imagePath = folder + kInstallerFileName;
            const std::string signaturePath = folder + kSignatureFileName;
            // The small signature first: without it the installer is of no use.
            if (downloadInstaller(signatureAddress, signaturePath, nullptr, nullptr) &&
                downloadInstaller(address, imagePath, installerProgressCallback, indicator.get())) {
                installUpdate(imagePath, indicator);
            } else {
                // Neither file belongs to an update that can be installed.
                std::remove(signaturePath.c_str());
                std::remove(imagePath.c_str());
                std::printf("updater: version %d was not downloaded; nothing is installed\n", version);
            }
        }
    }
    std::fflush(stdout);
    indicator->threadEnded();
}
