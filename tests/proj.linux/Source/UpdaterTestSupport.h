// What the updater's tests make for themselves: Ed25519 key pairs and
// detached signatures (the openssl command, Debian package openssl), tar.gz
// archives of any members, hostile ones included (libarchive's writer), and
// an update script that records its arguments in a marker file.
#pragma once

#include <archive.h>
#include <archive_entry.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace updatertest {

inline std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline void writeFile(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

inline bool exists(const std::string& path)
{
    struct stat info;
    return lstat(path.c_str(), &info) == 0;
}

// Text in single quotes for the shell that runs the openssl command.
inline std::string quoted(const std::string& text)
{
    std::string out = "'";
    for (char c : text)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

inline bool haveOpenssl() { return std::system("openssl version >/dev/null 2>&1") == 0; }

// An Ed25519 key pair: the private key at <stem>.key, the public key at
// <stem>.pub (both PEM).
inline bool makeKeyPair(const std::string& stem)
{
    const std::string command = "openssl genpkey -algorithm ed25519 -out " + quoted(stem + ".key") +
                                " >/dev/null 2>&1 && openssl pkey -in " + quoted(stem + ".key") + " -pubout -out " +
                                quoted(stem + ".pub") + " >/dev/null 2>&1";
    return std::system(command.c_str()) == 0 && exists(stem + ".pub");
}

// The detached signature (64 raw bytes) of a file by a private key.
inline bool signFile(const std::string& privateKey, const std::string& file, const std::string& signature)
{
    const std::string command = "openssl pkeyutl -sign -rawin -inkey " + quoted(privateKey) + " -in " +
                                quoted(file) + " -out " + quoted(signature) + " >/dev/null 2>&1";
    return std::system(command.c_str()) == 0 && readFile(signature).size() == 64;
}

// One member of a test archive.
struct Member {
    enum Kind { File, Folder, Symlink, Hardlink, Fifo, CharDevice };
    Kind kind = File;
    std::string name;
    std::string content = {};  // File
    std::string target = {};   // Symlink, Hardlink
    unsigned mode = 0644;
};

inline Member fileMember(std::string name, std::string content, unsigned mode = 0644)
{
    return {Member::File, std::move(name), std::move(content), {}, mode};
}
// The member naming the version an installer installs.
inline Member versionMember(int version) { return fileMember("installer-version", std::to_string(version) + "\n"); }
inline Member folderMember(std::string name) { return {Member::Folder, std::move(name), {}, {}, 0755}; }
inline Member linkMember(std::string name, std::string target)
{
    return {Member::Symlink, std::move(name), {}, std::move(target), 0777};
}
inline Member hardlinkMember(std::string name, std::string target)
{
    return {Member::Hardlink, std::move(name), {}, std::move(target), 0644};
}

// A pax tar archive of the members, gzip-compressed unless plain is set.
inline std::string makeArchive(const std::vector<Member>& members, bool plain = false)
{
    struct archive* writer = archive_write_new();
    if (!plain)
        archive_write_add_filter_gzip(writer);
    archive_write_set_format_pax_restricted(writer);
    std::vector<char> buffer(16 << 20);
    size_t used = 0;
    archive_write_open_memory(writer, buffer.data(), buffer.size(), &used);
    for (const Member& member : members) {
        struct archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, member.name.c_str());
        archive_entry_set_mtime(entry, 1700000000, 0);
        switch (member.kind) {
        case Member::File:
            archive_entry_set_filetype(entry, AE_IFREG);
            archive_entry_set_size(entry, static_cast<la_int64_t>(member.content.size()));
            break;
        case Member::Folder: archive_entry_set_filetype(entry, AE_IFDIR); break;
        case Member::Symlink:
            archive_entry_set_filetype(entry, AE_IFLNK);
            archive_entry_set_symlink(entry, member.target.c_str());
            break;
        case Member::Hardlink:
            archive_entry_set_filetype(entry, AE_IFREG);
            archive_entry_set_hardlink(entry, member.target.c_str());
            archive_entry_set_size(entry, 0);
            break;
        case Member::Fifo: archive_entry_set_filetype(entry, AE_IFIFO); break;
        case Member::CharDevice:
            archive_entry_set_filetype(entry, AE_IFCHR);
            archive_entry_set_rdevmajor(entry, 1);
            archive_entry_set_rdevminor(entry, 3);
            break;
        }
        archive_entry_set_perm(entry, member.mode);
        archive_write_header(writer, entry);
        if (member.kind == Member::File && !member.content.empty())
            archive_write_data(writer, member.content.data(), member.content.size());
        archive_entry_free(entry);
    }
    archive_write_close(writer);
    archive_write_free(writer);
    return std::string(buffer.data(), used);
}

// Bytes that compress badly, from a seed.
inline std::string noise(size_t size, unsigned seed)
{
    std::string bytes(size, '\0');
    unsigned state = seed * 2654435761u + 1;
    for (char& c : bytes) {
        state = state * 1664525u + 1013904223u;
        c = static_cast<char>(state >> 24);
    }
    return bytes;
}

// The update script of the tests: writes its three arguments ($0 $1 $2),
// one a line, then its parent's process id, into the marker file (made
// aside and renamed, so a reader never sees half of it).
inline std::string markerScript(const std::string& marker)
{
    return "#!/bin/sh\n"
           "printf '%s\\n' \"$0\" \"$1\" \"$2\" \"$PPID\" > " + quoted(marker + ".tmp") + " && mv " +
           quoted(marker + ".tmp") + " " + quoted(marker) + "\n";
}

// The lines of a marker file once it is there (bounded wait: the script
// runs detached); none when it never comes.
inline std::vector<std::string> waitForMarker(const std::string& marker,
                                              std::chrono::milliseconds limit = std::chrono::seconds(30))
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!exists(marker) && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::vector<std::string> lines;
    std::istringstream text(readFile(marker));
    std::string line;
    while (std::getline(text, line))
        lines.push_back(line);
    return lines;
}

} // namespace updatertest
