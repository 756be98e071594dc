#include "InstallerArchive.h"

#include <archive.h>
#include <archive_entry.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <thread>

namespace fs = std::filesystem;

namespace {

// An Ed25519 signature is 64 bytes; a PEM public key file is a few lines.
constexpr size_t kSignatureBytes = 64;
constexpr size_t kMaxPublicKeyFileBytes = 64 * 1024;

void setError(std::string* error, const std::string& reason)
{
    if (error)
        *error = reason;
}

// The first error OpenSSL queued for this thread, and the queue emptied.
std::string takeOpenSslError()
{
    unsigned long code = ERR_get_error();
    ERR_clear_error();
    if (code == 0)
        return "no reason given";
    char text[256];
    ERR_error_string_n(code, text, sizeof text);
    return text;
}

struct KeyDeleter {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct BioDeleter {
    void operator()(BIO* bio) const { BIO_free(bio); }
};
struct ContextDeleter {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

// The Ed25519 public key of a PEM file; null with a reason otherwise.
std::unique_ptr<EVP_PKEY, KeyDeleter> loadPublicKey(const std::string& path, std::string& reason)
{
    if (path.empty()) {
        reason = "no public key file is named";
        return nullptr;
    }
    std::vector<unsigned char> pem;
    std::string readError;
    if (!readInstallerFile(path, kMaxPublicKeyFileBytes, pem, &readError)) {
        reason = "the public key file cannot be read: " + readError;
        return nullptr;
    }
    std::unique_ptr<BIO, BioDeleter> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
    if (!bio) {
        reason = "out of memory";
        return nullptr;
    }
    ERR_clear_error();
    std::unique_ptr<EVP_PKEY, KeyDeleter> key(PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr));
    if (!key) {
        reason = "the public key file holds no PEM public key (" + takeOpenSslError() + ")";
        return nullptr;
    }
    if (EVP_PKEY_get_base_id(key.get()) != EVP_PKEY_ED25519) {
        reason = "the public key is not an Ed25519 key";
        return nullptr;
    }
    return key;
}

// The parts of a member name; "." and empty parts ("./a", "a//b", "dir/")
// are dropped, so "./" (the folder itself) has none. False for an empty or
// absolute name, or one with a ".." part.
bool memberParts(const std::string& name, std::vector<std::string>& parts, std::string& reason)
{
    parts.clear();
    if (name.empty()) {
        reason = "empty name";
        return false;
    }
    if (name.front() == '/') {
        reason = "absolute name";
        return false;
    }
    size_t start = 0;
    while (start <= name.size()) {
        size_t slash = name.find('/', start);
        if (slash == std::string::npos)
            slash = name.size();
        std::string part = name.substr(start, slash - start);
        if (part == "..") {
            reason = "name with a \"..\" part";
            return false;
        }
        if (!part.empty() && part != ".")
            parts.push_back(part);
        start = slash + 1;
    }
    return true;
}

// Whether a link target, read from the link's folder (given as its parts
// below the extraction folder), stays inside the extraction folder.
bool linkTargetStaysInside(const std::vector<std::string>& linkFolder, const std::string& target,
                           std::string& reason)
{
    if (target.empty()) {
        reason = "link with an empty target";
        return false;
    }
    if (target.front() == '/') {
        reason = "link to an absolute path";
        return false;
    }
    size_t depth = linkFolder.size();
    size_t start = 0;
    while (start <= target.size()) {
        size_t slash = target.find('/', start);
        if (slash == std::string::npos)
            slash = target.size();
        std::string part = target.substr(start, slash - start);
        if (part == "..") {
            if (depth == 0) {
                reason = "link leading outside the folder";
                return false;
            }
            --depth;
        } else if (!part.empty() && part != ".") {
            ++depth;
        }
        start = slash + 1;
    }
    return true;
}

bool isInside(const std::string& path, const std::string& root)
{
    return path == root || (path.size() > root.size() && path.compare(0, root.size(), root) == 0 &&
                            path[root.size()] == '/');
}

std::string resolved(const std::string& path)
{
    char buffer[PATH_MAX];
    return realpath(path.c_str(), buffer) ? std::string(buffer) : std::string();
}

// A link on disk leads inside root (a real path): the longest part of its
// target that exists resolves inside, and what follows has no "..".
// Catches links whose target climbs out through another link, which a
// reading of the target's text alone cannot see.
bool linkOnDiskStaysInside(const fs::path& link, const std::string& root)
{
    std::error_code failed;
    fs::path target = fs::read_symlink(link, failed);
    if (failed || target.is_absolute())
        return false;
    const fs::path full = link.parent_path() / target;
    std::vector<fs::path> rest;
    fs::path prefix = full;
    for (;;) {
        std::string real = resolved(prefix.string());
        if (!real.empty()) {
            for (const fs::path& part : rest)
                if (part == "..")
                    return false;
            return isInside(real, root);
        }
        if (!prefix.has_relative_path() || prefix == prefix.parent_path())
            return false;
        rest.push_back(prefix.filename());
        prefix = prefix.parent_path();
    }
}

struct ReadDeleter {
    void operator()(struct archive* a) const { archive_read_free(a); }
};
struct WriteDeleter {
    void operator()(struct archive* a) const { archive_write_free(a); }
};

std::string archiveError(struct archive* a)
{
    const char* text = archive_error_string(a);
    return text ? text : "no reason given";
}

// Extracts into the calling thread's working folder, or, with a prefix (the
// folder's real path and '/'), by absolute paths below it.
bool extractHere(const unsigned char* data, size_t size, const InstallerOptions& limits, const std::string& prefix,
                 std::string& reason)
{
    std::unique_ptr<struct archive, ReadDeleter> reader(archive_read_new());
    std::unique_ptr<struct archive, WriteDeleter> disk(archive_write_disk_new());
    if (!reader || !disk) {
        reason = "out of memory";
        return false;
    }
    archive_read_support_filter_gzip(reader.get());
    archive_read_support_format_tar(reader.get());
    // No owners, no set-id bits (the modes are cut below), no extended
    // attributes; times kept. The three secure flags refuse absolute names,
    // ".." parts and writing through a link. Written by absolute paths, the
    // names are ours and absolute: the first flag cannot apply, and the
    // prefix, a real path, holds no link for the third to stumble on.
    int flags = ARCHIVE_EXTRACT_TIME | ARCHIVE_EXTRACT_SECURE_SYMLINKS | ARCHIVE_EXTRACT_SECURE_NODOTDOT;
    if (prefix.empty())
        flags |= ARCHIVE_EXTRACT_SECURE_NOABSOLUTEPATHS;
    archive_write_disk_set_options(disk.get(), flags);

    if (archive_read_open_memory(reader.get(), data, size) != ARCHIVE_OK) {
        reason = "not a readable archive (" + archiveError(reader.get()) + ")";
        return false;
    }

    size_t entries = 0;
    uint64_t written = 0;
    for (;;) {
        struct archive_entry* entry = nullptr;
        int status = archive_read_next_header(reader.get(), &entry);
        if (status == ARCHIVE_EOF)
            break;
        // A warning (a name not shown in this locale's characters, say)
        // leaves the member usable.
        if (status != ARCHIVE_OK && status != ARCHIVE_WARN) {
            reason = "the archive is damaged (" + archiveError(reader.get()) + ")";
            return false;
        }
        if (++entries > limits.maxEntries) {
            reason = "the archive has more than " + std::to_string(limits.maxEntries) + " members";
            return false;
        }
        const char* rawName = archive_entry_pathname(entry);
        const std::string name = rawName ? rawName : "";
        const std::string shown = "member \"" + printableMemberName(name) + "\" refused: ";
        std::vector<std::string> parts;
        std::string why;
        if (!memberParts(name, parts, why)) {
            reason = shown + why;
            return false;
        }

        const char* hardlink = archive_entry_hardlink(entry);
        if (parts.empty() && !hardlink && archive_entry_filetype(entry) == AE_IFDIR) {
            // "./": the folder itself, which exists already; its mode and
            // times stay ours.
            archive_read_data_skip(reader.get());
            continue;
        }
        if (parts.empty()) {
            reason = shown + "no name below the folder";
            return false;
        }
        if (hardlink) {
            std::vector<std::string> targetParts;
            if (!memberParts(hardlink, targetParts, why) || targetParts.empty()) {
                reason = shown + "hard link with an " + (targetParts.empty() && why.empty() ? "empty target" : why);
                return false;
            }
        } else {
            const mode_t type = archive_entry_filetype(entry);
            if (type == AE_IFLNK) {
                const char* target = archive_entry_symlink(entry);
                const std::vector<std::string> folder(parts.begin(), parts.end() - 1);
                if (!linkTargetStaysInside(folder, target ? target : "", why)) {
                    reason = shown + why;
                    return false;
                }
            } else if (type != AE_IFREG && type != AE_IFDIR) {
                reason = shown + "neither a file, a folder nor a link";
                return false;
            }
        }
        // Others may read and run what is installed, never change it; the
        // owner can always remove it again.
        const mode_t type = archive_entry_filetype(entry);
        mode_t perm = archive_entry_perm(entry) & 0755;
        perm |= type == AE_IFDIR ? 0700 : 0600;
        archive_entry_set_perm(entry, perm);

        if (!prefix.empty()) {
            archive_entry_copy_pathname(entry, (prefix + name).c_str());
            if (hardlink)
                archive_entry_copy_hardlink(entry, (prefix + hardlink).c_str());
        }
        // The secure flags refuse with ARCHIVE_FAILED; a warning (a time
        // not restored) is no refusal.
        if (archive_write_header(disk.get(), entry) < ARCHIVE_WARN) {
            reason = shown + archiveError(disk.get());
            return false;
        }
        const void* block = nullptr;
        size_t blockSize = 0;
        la_int64_t offset = 0;
        while ((status = archive_read_data_block(reader.get(), &block, &blockSize, &offset)) == ARCHIVE_OK) {
            written += blockSize;
            if (written > limits.maxExtractedBytes) {
                reason = "the archive unpacks to more than " + std::to_string(limits.maxExtractedBytes) + " bytes";
                return false;
            }
            if (archive_write_data_block(disk.get(), block, blockSize, offset) != ARCHIVE_OK) {
                reason = "cannot write member \"" + printableMemberName(name) + "\" (" + archiveError(disk.get()) +
                         ")";
                return false;
            }
        }
        if (status != ARCHIVE_EOF) {
            reason = "the archive is damaged (" + archiveError(reader.get()) + ")";
            return false;
        }
        if (archive_write_finish_entry(disk.get()) < ARCHIVE_WARN) {
            reason = "cannot write member \"" + printableMemberName(name) + "\" (" + archiveError(disk.get()) + ")";
            return false;
        }
    }
    if (archive_write_close(disk.get()) < ARCHIVE_WARN) {
        reason = "cannot finish the extraction (" + archiveError(disk.get()) + ")";
        return false;
    }
    return true;
}

} // namespace

bool readInstallerFile(const std::string& path, size_t maxBytes, std::vector<unsigned char>& bytes, std::string* error)
{
    bytes.clear();
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        setError(error, std::strerror(errno));
        return false;
    }
    struct stat info;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(fd);
        setError(error, "not a regular file");
        return false;
    }
    if (static_cast<unsigned long long>(info.st_size) > maxBytes) {
        close(fd);
        setError(error, "larger than " + std::to_string(maxBytes) + " bytes");
        return false;
    }
    std::vector<unsigned char> data(static_cast<size_t>(info.st_size));
    size_t got = 0;
    while (got < data.size()) {
        ssize_t n = read(fd, data.data() + got, data.size() - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            const std::string reason = n < 0 ? std::strerror(errno) : "the file became shorter while read";
            close(fd);
            setError(error, reason);
            return false;
        }
        got += static_cast<size_t>(n);
    }
    // A file that grew while read is not the file that was measured.
    unsigned char extra;
    ssize_t more = read(fd, &extra, 1);
    close(fd);
    if (more != 0) {
        setError(error, "the file changed while read");
        return false;
    }
    bytes.swap(data);
    return true;
}

bool verifyInstallerSignature(const unsigned char* data, size_t size, const std::vector<unsigned char>& signature,
                              const std::string& publicKeyPath, std::string* error)
{
    std::string reason;
    std::unique_ptr<EVP_PKEY, KeyDeleter> key = loadPublicKey(publicKeyPath, reason);
    if (!key) {
        setError(error, reason);
        return false;
    }
    if (signature.size() != kSignatureBytes) {
        setError(error, "the signature is " + std::to_string(signature.size()) + " bytes long, not " +
                            std::to_string(kSignatureBytes));
        return false;
    }
    std::unique_ptr<EVP_MD_CTX, ContextDeleter> context(EVP_MD_CTX_new());
    if (!context) {
        setError(error, "out of memory");
        return false;
    }
    ERR_clear_error();
    // Ed25519 signs the message itself: no separate digest, one call.
    if (EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1) {
        setError(error, "the key cannot verify (" + takeOpenSslError() + ")");
        return false;
    }
    static const unsigned char kEmpty = 0;
    const int verdict = EVP_DigestVerify(context.get(), signature.data(), signature.size(), size ? data : &kEmpty, size);
    ERR_clear_error();
    if (verdict != 1) {
        setError(error, "the signature does not match the archive and the public key");
        return false;
    }
    return true;
}

bool extractInstallerArchive(const unsigned char* data, size_t size, const std::string& folder, std::string* error,
                             const InstallerOptions& limits)
{
    const std::string root = resolved(folder);
    if (root.empty()) {
        setError(error, "the folder " + folder + " is not there");
        return false;
    }
    bool extracted = false;
    bool ownFolder = false;
    std::string reason;
    // The extraction works in the folder as its working folder, so member
    // names stay relative and the secure flags apply to them as they stand.
    // The thread unshares its file-system context first: the working folder
    // of every other thread stays where it was. Where the system refuses
    // that (some container profiles forbid unshare), the same thread writes
    // by absolute paths below the folder's real path.
    std::thread worker([&] {
        if (limits.ownWorkingFolder && unshare(CLONE_FS) == 0) {
            int fd = open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
            if (fd < 0 || fchdir(fd) != 0) {
                reason = "cannot enter the folder " + folder + " (" + std::strerror(errno) + ")";
                if (fd >= 0)
                    close(fd);
                return;
            }
            close(fd);
            ownFolder = true;
        }
        extracted = extractHere(data, size, limits, ownFolder ? std::string() : root + "/", reason);
    });
    worker.join();
    if (!extracted) {
        setError(error, reason);
        return false;
    }

    // Every link as it now lies on disk leads inside the folder.
    std::error_code failed;
    for (fs::recursive_directory_iterator it(folder, failed), end; !failed && it != end; it.increment(failed)) {
        if (!it->is_symlink(failed))
            continue;
        if (!linkOnDiskStaysInside(it->path(), root)) {
            const std::string name = fs::relative(it->path(), folder, failed).string();
            setError(error, "member \"" + printableMemberName(name) + "\" refused: link leading outside the folder");
            return false;
        }
    }
    if (failed) {
        setError(error, "cannot list the extracted files (" + failed.message() + ")");
        return false;
    }
    return true;
}

bool readInstallerVersion(const unsigned char* data, size_t size, int32_t& version, std::string* error)
{
    version = 0;
    std::unique_ptr<struct archive, ReadDeleter> reader(archive_read_new());
    if (!reader) {
        setError(error, "out of memory");
        return false;
    }
    archive_read_support_filter_gzip(reader.get());
    archive_read_support_format_tar(reader.get());
    if (archive_read_open_memory(reader.get(), data, size) != ARCHIVE_OK) {
        setError(error, "not a readable archive (" + archiveError(reader.get()) + ")");
        return false;
    }
    const std::string member = std::string("\"") + kInstallerVersionMember + "\"";
    for (;;) {
        struct archive_entry* entry = nullptr;
        const int status = archive_read_next_header(reader.get(), &entry);
        if (status == ARCHIVE_EOF)
            break;
        if (status != ARCHIVE_OK && status != ARCHIVE_WARN) {
            setError(error, "the archive is damaged (" + archiveError(reader.get()) + ")");
            return false;
        }
        const char* rawName = archive_entry_pathname(entry);
        std::vector<std::string> parts;
        std::string why;
        if (!rawName || !memberParts(rawName, parts, why) || parts.size() != 1 || parts[0] != kInstallerVersionMember)
            continue;
        if (archive_entry_filetype(entry) != AE_IFREG) {
            setError(error, "the archive's " + member + " is not a file");
            return false;
        }
        // A number of ten digits and a newline; anything longer is no version.
        char text[16];
        size_t used = 0;
        for (;;) {
            const la_ssize_t got = archive_read_data(reader.get(), text + used, sizeof text - used);
            if (got < 0) {
                setError(error, "the archive is damaged (" + archiveError(reader.get()) + ")");
                return false;
            }
            if (got == 0)
                break;
            used += static_cast<size_t>(got);
            if (used == sizeof text) {
                setError(error, "the archive's " + member + " holds more than a version number");
                return false;
            }
        }
        size_t digits = used;
        if (digits > 0 && text[digits - 1] == '\n')
            --digits;
        int64_t value = 0;
        bool number = digits > 0 && digits <= 10;
        for (size_t i = 0; number && i < digits; ++i) {
            number = text[i] >= '0' && text[i] <= '9';
            value = value * 10 + (text[i] - '0');
        }
        if (!number || value < 1 || value > INT32_MAX) {
            setError(error, "the archive's " + member + " holds no version number from 1 to 2147483647");
            return false;
        }
        version = static_cast<int32_t>(value);
        return true;
    }
    setError(error, "the archive names no version (no member " + member + " at its root)");
    return false;
}

std::string printableMemberName(const std::string& name)
{
    constexpr size_t kShown = 120;
    std::string shown;
    for (size_t i = 0; i < name.size() && i < kShown; ++i) {
        unsigned char c = static_cast<unsigned char>(name[i]);
        shown.push_back(c < 32 || c > 126 ? '?' : static_cast<char>(c));
    }
    if (name.size() > kShown)
        shown += "...";
    return shown;
}
