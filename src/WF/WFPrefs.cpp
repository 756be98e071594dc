/*
 * Keeps typed preferences in a text file with no copy in memory between calls. A setter loads the
 * whole file into a map, changes one entry and writes the map back; a getter loads it and converts
 * the stored kind to the one asked for. One mutex covers each complete load, change and save, so
 * two threads cannot overwrite each other's keys.
 */
#include "WFPrefs.h"

#include "WFFileUtils.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>

// File format: one value a line, "<kind> <key> <value>", kind 'f' (float),
// 'b' (bool, 0 or 1) or 's' (text). Keys and texts are written with every
// character outside '!' to '~', and '%' itself, as "%<hex>;" so that any
// 32-bit character survives. Lines that cannot be read are skipped.

namespace {

// The kind decides which one of the other three fields counts; the rest keep their defaults.
struct Entry {
    char kind = 's';
    float number = 0.0f;
    bool flag = false;
    std::wstring text;
};

using Store = std::map<std::wstring, Entry>;

// Taken by setEntry, getEntry and prefsRemove. The helpers load and save rely on it being held and
// must not take it themselves, as it is not recursive.
std::mutex storeLock;

const wchar_t kPassHashKey[] = L"PassHash";

std::string configFolder()
{
    const char* config = std::getenv("XDG_CONFIG_HOME");
    std::string base;
    // A relative XDG_CONFIG_HOME is ignored, since it would make the store depend on the current
    // directory.
    if (config && config[0] == '/') {
        base = config;
    } else {
        const char* home = std::getenv("HOME");
        base = std::string(home && *home ? home : "/tmp") + "/.config";
    }
    while (base.size() > 1 && base.back() == '/')
        base.pop_back();
    return base + "/Velmora/VLOne";
}

void makeFolders(const std::string& path)
{
    // Creates each leading part in turn: "/a/b" makes "/a", then "/a/b". Starting at 1 skips the
    // root. Results are ignored because existing folders also make mkdir fail; a folder that is
    // really missing shows up when the file is written.
    for (size_t i = 1; i <= path.size(); ++i)
        if (i == path.size() || path[i] == '/')
            mkdir(path.substr(0, i).c_str(), 0700);
}

void appendEscaped(std::string& out, const std::wstring& text)
{
    for (wchar_t c : text) {
        // Spaces and line breaks must be escaped because they separate fields and lines, and '%'
        // because it opens an escape. "a b" is written as "a%20;b".
        if (c >= L'!' && c <= L'~' && c != L'%') {
            out.push_back(static_cast<char>(c));
        } else {
            char hex[16];
            std::snprintf(hex, sizeof hex, "%%%X;", static_cast<unsigned>(static_cast<uint32_t>(c)));
            out += hex;
        }
    }
}

bool readEscaped(const std::string& in, std::wstring& out)
{
    out.clear();
    for (size_t i = 0; i < in.size(); ++i) {
        char c = in[i];
        if (c != '%') {
            out.push_back(static_cast<wchar_t>(static_cast<unsigned char>(c)));
            continue;
        }
        size_t end = in.find(';', i + 1);
        // Refuses an unclosed escape, an empty "%;" and more than 8 hex digits, the most a 32-bit
        // value needs.
        if (end == std::string::npos || end == i + 1 || end - i - 1 > 8)
            return false;
        uint32_t value = 0;
        auto result = std::from_chars(in.data() + i + 1, in.data() + end, value, 16);
        // The digits must reach exactly to the ';', so "%2G;" fails instead of being read as 2.
        if (result.ec != std::errc() || result.ptr != in.data() + end)
            return false;
        out.push_back(static_cast<wchar_t>(value));
        i = end;
    }
    return true;
}

// to_chars gives the shortest text that reads back as the same float and ignores the locale, so a
// decimal comma never gets into the file. 0.1f is written as "0.1".
std::string floatText(float value)
{
    char buffer[64];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

bool parseFloat(const std::string& text, float& value)
{
    float parsed = 0.0f;
    auto result = std::from_chars(text.data(), text.data() + text.size(), parsed);
    // The whole text must be a number: "1.5x" fails and leaves value alone.
    if (result.ec != std::errc() || result.ptr != text.data() + text.size())
        return false;
    value = parsed;
    return true;
}

Store load()
{
    Store store;
    FILE* file = std::fopen(prefsFilePath().c_str(), "rb");
    // A file that cannot be opened counts as an empty store, which is the normal state before the
    // first set.
    if (!file)
        return store;
    std::string contents;
    char buffer[4096];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        contents.append(buffer, got);
    std::fclose(file);

    size_t start = 0;
    while (start < contents.size()) {
        size_t end = contents.find('\n', start);
        if (end == std::string::npos)
            end = contents.size();
        std::string line = contents.substr(start, end - start);
        start = end + 1;
        // The shortest line that passes is three characters long, with the kind and a space in
        // front.
        if (line.size() < 3 || line[1] != ' ')
            continue;
        // Escaped keys hold no space, so the first one after position 2 ends the key. An empty
        // text leaves nothing behind it and is still valid.
        size_t split = line.find(' ', 2);
        if (split == std::string::npos)
            continue;
        std::wstring key;
        if (!readEscaped(line.substr(2, split - 2), key))
            continue;
        std::string value = line.substr(split + 1);
        Entry entry;
        entry.kind = line[0];
        if (entry.kind == 'f') {
            if (!parseFloat(value, entry.number))
                continue;
        } else if (entry.kind == 'b') {
            if (value != "0" && value != "1")
                continue;
            entry.flag = value == "1";
        } else if (entry.kind == 's') {
            if (!readEscaped(value, entry.text))
                continue;
        } else {
            // The header line written by save ends up here: "# VLOne preferences" splits like an
            // entry of kind '#', which is not known.
            continue;
        }
        // When a key appears twice, the later line wins.
        store[key] = entry;
    }
    return store;
}

bool save(const Store& store)
{
    std::string contents = "# VLOne preferences\n";
    for (const auto& [key, entry] : store) {
        contents.push_back(entry.kind);
        contents.push_back(' ');
        appendEscaped(contents, key);
        contents.push_back(' ');
        if (entry.kind == 'f')
            contents += floatText(entry.number);
        else if (entry.kind == 'b')
            contents += entry.flag ? "1" : "0";
        else
            appendEscaped(contents, entry.text);
        contents.push_back('\n');
    }

    const std::string folder = configFolder();
    // The folders must exist first, because the temporary file is created beside the target.
    makeFolders(folder);
    const std::string path = prefsFilePath();
    // Written aside and renamed over the old file, so a crash leaves either
    // the old or the new store, never a torn one. Only the user reads it.
    return writeFileAtomically(path, contents, 0600);
}

bool setEntry(const std::wstring& key, const Entry& entry)
{
    // Refused before the file is opened, so a getter answers as if the key were absent and a
    // setter reports failure.
    if (key == kPassHashKey)
        return false;
    std::lock_guard<std::mutex> guard(storeLock);
    Store store = load();
    store[key] = entry;
    return save(store);
}

bool getEntry(const std::wstring& key, Entry& entry)
{
    if (key == kPassHashKey)
        return false;
    std::lock_guard<std::mutex> guard(storeLock);
    Store store = load();
    auto found = store.find(key);
    if (found == store.end())
        return false;
    entry = found->second;
    return true;
}

} // namespace

std::string prefsFilePath() { return configFolder() + "/preferences"; }

bool prefsSetFloat(const std::wstring& key, float value)
{
    Entry entry;
    entry.kind = 'f';
    entry.number = value;
    return setEntry(key, entry);
}

bool prefsGetFloat(const std::wstring& key, float& value)
{
    Entry entry;
    if (!getEntry(key, entry))
        return false;
    if (entry.kind == 'f') {
        value = entry.number;
    } else if (entry.kind == 'b') {
        value = entry.flag ? 1.0f : 0.0f;
    } else {
        // A text is read as a number where it is one, else as 0.
        std::string narrow;
        // The key exists, so the call succeeds even for a text that is no number: "2.5" gives 2.5,
        // "abc" gives 0.
        float parsed = 0.0f;
        if (narrowPath(entry.text, narrow) && parseFloat(narrow, parsed))
            value = parsed;
        else
            value = 0.0f;
    }
    return true;
}

bool prefsSetBool(const std::wstring& key, bool value)
{
    Entry entry;
    entry.kind = 'b';
    entry.flag = value;
    return setEntry(key, entry);
}

bool prefsGetBool(const std::wstring& key, bool& value)
{
    Entry entry;
    if (!getEntry(key, entry))
        return false;
    if (entry.kind == 'b') {
        value = entry.flag;
    } else if (entry.kind == 'f') {
        value = entry.number != 0.0f;
    } else {
        float parsed = 0.0f;
        std::string narrow;
        bool number = narrowPath(entry.text, narrow) && parseFloat(narrow, parsed);
        // The words are matched exactly, so "True" counts as false. A numeric text is true when
        // not zero: "2" is true, "0" is false.
        value = entry.text == L"YES" || entry.text == L"yes" || entry.text == L"true" ||
                entry.text == L"TRUE" || (number && parsed != 0.0f);
    }
    return true;
}

bool prefsSetString(const std::wstring& key, const std::wstring& value)
{
    Entry entry;
    entry.kind = 's';
    entry.text = value;
    return setEntry(key, entry);
}

bool prefsGetString(const std::wstring& key, std::wstring& value)
{
    Entry entry;
    if (!getEntry(key, entry))
        return false;
    if (entry.kind == 's') {
        size_t zero = entry.text.find(L'\0');
        value = zero == std::wstring::npos ? entry.text : entry.text.substr(0, zero);
    } else if (entry.kind == 'f') {
        // A float reads as its shortest text, so 1.0 gives "1" and 0.5 gives "0.5". The characters
        // are plain ASCII, so widening them one by one is enough.
        std::string text = floatText(entry.number);
        value = std::wstring(text.begin(), text.end());
    } else {
        value = entry.flag ? L"1" : L"0";
    }
    return true;
}

bool prefsRemove(const std::wstring& key)
{
    std::lock_guard<std::mutex> guard(storeLock);
    Store store = load();
    // An absent key needs no write, so the call succeeds even where the file could not be written.
    if (store.erase(key) == 0)
        return true;
    return save(store);
}
