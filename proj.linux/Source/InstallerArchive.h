#pragma once
// The new version's installer as the download service delivers it: a
// gzip-compressed tar archive and its detached Ed25519 signature (64 raw
// bytes), made by the makers of each release with their private key.
//
// The archive names the version it installs in a member at its root,
// "installer-version": the decimal version number (the new application's
// build number), optionally followed by a newline. Being inside the signed
// bytes, it cannot be changed, so an older installer cannot pass for a
// newer one.
//
// Nothing of an archive is used before its signature has been checked
// against the public key the application is configured with; the bytes that
// are checked are the very bytes that are then extracted (the archive is
// read into memory once), so the file cannot be swapped in between.
//
// Extraction writes only inside the folder it is given: a member with an
// absolute name or a ".." part, a link whose target lies outside the folder
// (or is reached through another link), a device, a pipe or a socket fails
// the whole extraction. libarchive's secure-extraction flags guard the same
// again while writing (all three with relative names; with absolute names,
// which the fallback below uses, all but the refusal of absolute names,
// which then rests on our own check). Set-user-id, set-group-id and sticky bits and write
// permission for others are dropped; owners are not restored.
//
// Threads: any thread; nothing here prints. Extraction runs on a short-lived
// thread of its own whose working folder is its own (the process's working
// folder never changes).

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The member naming the installer's version.
inline constexpr char kInstallerVersionMember[] = "installer-version";

// The most bytes of an installer archive read into memory.
inline constexpr size_t kMaxInstallerBytes = size_t(1) << 30;

struct InstallerOptions {
    // Members of one archive.
    size_t maxEntries = 200000;
    // Bytes written by one extraction.
    uint64_t maxExtractedBytes = uint64_t(4) << 30;
    // Extract with the folder as the extracting thread's own working folder
    // (member names stay relative). Where the system refuses a thread a
    // working folder of its own, or when this is false, members are written
    // by absolute paths below the folder's real path instead; the same
    // members are refused either way.
    bool ownWorkingFolder = true;
};

// Reads a whole regular file of at most maxBytes into bytes. False (bytes
// cleared) with a reason in *error otherwise.
bool readInstallerFile(const std::string& path, size_t maxBytes, std::vector<unsigned char>& bytes,
                       std::string* error = nullptr);

// True exactly when signature is a valid Ed25519 signature of the data by the
// public key in the PEM file at publicKeyPath. A key that is missing,
// unreadable, malformed or not an Ed25519 key, and a signature that is not 64
// bytes long, fail with a reason in *error.
bool verifyInstallerSignature(const unsigned char* data, size_t size, const std::vector<unsigned char>& signature,
                              const std::string& publicKeyPath, std::string* error = nullptr);

// Extracts a tar archive (gzip-compressed or not) from memory into an
// existing folder, under the rules above. False with a reason in *error when
// the archive is malformed, a member is refused or a limit is passed; what
// was written by then stays in the folder (the caller removes the folder).
bool extractInstallerArchive(const unsigned char* data, size_t size, const std::string& folder,
                             std::string* error = nullptr, const InstallerOptions& limits = InstallerOptions());

// The version the archive (gzip-compressed or not) names in its member
// "installer-version" (the first one at its root, "./installer-version"
// too). False with a reason in *error when the archive cannot be read, has
// no such member, or the member is not a regular file holding a number from
// 1 to 2147483647 and at most a trailing newline.
bool readInstallerVersion(const unsigned char* data, size_t size, int32_t& version, std::string* error = nullptr);

// A member name as it may be printed: control characters and bytes above 126
// shown as '?', at most 120 characters (an archive's names come from outside).
std::string printableMemberName(const std::string& name);
