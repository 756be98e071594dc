/*
 * Loads an XML score into a tree of pages, systems, measures and items, then works out when each
 * item sounds and in what order the piece is played. loadFromMemory does the work on a fresh
 * zmlscore: config first, then the page tree, then relink, computeTimes, collectItems and
 * expandRepeats, and the result is moved in once all have succeeded. The flat lists scoreItems and
 * playItems point at items stored inside the measures, so those item lists must not change after
 * collection. Parsing failures travel up as false, with the first message kept in error_.
 * Positions are page fractions that the pixelRect methods scale.
 */
#include "zmlscore.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>

#include <pugixml.hpp>

// ---------------------------------------------------------------------------
// Text and numbers

namespace zmltext {

namespace {

// Compares against the six ASCII blanks directly, so the answer does not depend on the locale and
// a negative char needs no cast, as it would with isspace.
bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::string narrow(const char* utf8) {
    // Decodes UTF-8 into characters and keeps the low byte of each. Bytes
    // that do not start or continue a valid sequence are skipped.
    std::string out;
    if (utf8 == nullptr) return out;
    const auto* s = reinterpret_cast<const unsigned char*>(utf8);
    while (*s != 0) {
        const unsigned char c = *s;
        uint32_t cp = 0;
        int extra = 0;
        if (c < 0x80) {
            cp = c;
        } else if ((c & 0xE0) == 0xC0) {
            cp = c & 0x1F;
            extra = 1;
        } else if ((c & 0xF0) == 0xE0) {
            cp = c & 0x0F;
            extra = 2;
        } else if ((c & 0xF8) == 0xF0) {
            cp = c & 0x07;
            extra = 3;
        } else {
            // Stray continuation bytes end up here too, including those left over when a truncated
            // sequence gives up its lead byte, so decoding resumes at the next byte that can start
            // a character.
            ++s;
            continue;
        }
        int n = 1;
        for (; n <= extra; ++n) {
            // The terminating NUL is no continuation byte either, so a sequence cut off by the end
            // of the string stops here and nothing past the terminator is read.
            if ((s[n] & 0xC0) != 0x80) break;
            cp = (cp << 6) | (s[n] & 0x3F);
        }
        if (n <= extra) {  // truncated sequence: skip its lead byte
            ++s;
            continue;
        }
        // The bytes C3 A9 decode to U+00E9 and give the single byte E9. Characters above U+00FF
        // lose their high bits: U+20AC becomes AC.
        out.push_back(static_cast<char>(cp & 0xFF));
        s += extra + 1;
    }
    return out;
}

// Parses a leading integer and ignores what follows the digits, so "12.7" gives 12. Null, empty or
// non-numeric text gives 0, which callers cannot tell from a written 0. Values too large saturate:
// "99999999999" gives 2147483647.
int32_t readInt(const char* text) {
    if (text == nullptr) return 0;
    const char* s = text;
    while (isBlank(*s)) ++s;
    bool negative = false;
    if (*s == '+' || *s == '-') {
        negative = (*s == '-');
        ++s;
    }
    int64_t value = 0;
    while (isDigit(*s)) {
        value = value * 10 + (*s - '0');
        // Clamping after each digit keeps the 64-bit value from overflowing on long input. The
        // limit is one above INT32_MAX so that a negative number can still reach INT32_MIN; the
        // positive case is trimmed after the sign is applied.
        if (value > static_cast<int64_t>(INT32_MAX) + 1) value = static_cast<int64_t>(INT32_MAX) + 1;
        ++s;
    }
    if (negative) value = -value;
    if (value > INT32_MAX) value = INT32_MAX;
    return static_cast<int32_t>(value);
}

// Measures the number by hand first, then converts exactly that span. Unusable input gives 0.0, so
// the result is finite for whatever text comes in.
double readDecimal(const char* text) {
    if (text == nullptr) return 0.0;
    const char* s = text;
    while (isBlank(*s)) ++s;
    bool negative = false;
    // The sign is taken off here because std::from_chars does not accept a leading plus.
    if (*s == '+' || *s == '-') {
        negative = (*s == '-');
        ++s;
    }
    // Take only plain decimal notation: no hexadecimal, infinity or NaN.
    const char* begin = s;
    size_t digits = 0;
    while (isDigit(*s)) {
        ++s;
        ++digits;
    }
    if (*s == '.') {
        ++s;
        while (isDigit(*s)) {
            ++s;
            ++digits;
        }
    }
    // A digit on either side of the point is enough: ".5" and "5." both pass, while a lone "."
    // stops here.
    if (digits == 0) return 0.0;
    if (*s == 'e' || *s == 'E') {
        const char* e = s + 1;
        if (*e == '+' || *e == '-') ++e;
        // The exponent joins the span only if it has a digit, so "2e" and "2e+" are read as 2.
        if (isDigit(*e)) {
            while (isDigit(*e)) ++e;
            s = e;
        }
    }
    double value = 0.0;
    const auto [ptr, ec] = std::from_chars(begin, s, value, std::chars_format::general);
    (void)ptr;
    // Text such as "1e999" is out of range for a double and yields 0.0 instead of infinity.
    if (ec != std::errc() || !std::isfinite(value)) return 0.0;
    return negative ? -value : value;
}

}  // namespace zmltext

namespace {

using zmltext::narrow;
using zmltext::readDecimal;
using zmltext::readInt;

// A missing attribute reads as empty text in pugixml and so as 0. Range checks in the parse
// methods therefore see 0 for an absent id or count.
int32_t intAttr(const pugi::xml_node& node, const char* name) {
    return readInt(node.attribute(name).value());
}

double decAttr(const pugi::xml_node& node, const char* name) {
    return readDecimal(node.attribute(name).value());
}

// Rounds to single precision; values beyond its range saturate.
double toSingle(double v) {
    // Casting a double that lies outside the range of float is undefined, so the limits are tested
    // before the cast.
    if (v > FLT_MAX) return FLT_MAX;
    if (v < -FLT_MAX) return -FLT_MAX;
    return static_cast<double>(static_cast<float>(v));
}


// The attribute stands on a separate declaration because GCC does not accept it in this place on a
// definition. It makes the compiler check the arguments against the format string.
std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char* fmt, ...) {
    char buffer[512];
    va_list args;
    va_start(args, fmt);
    // Longer text is cut to 511 characters; vsnprintf still terminates the buffer.
    vsnprintf(buffer, sizeof buffer, fmt, args);
    va_end(args);
    return buffer;
}

}  // namespace

// Keeps the low byte of each character, the same rule as narrow, so text from either source
// compares equal for characters up to U+00FF.
std::string wideToNarrow(const std::wstring& text) {
    std::string out;
    out.reserve(text.size());
    for (wchar_t c : text) out.push_back(static_cast<char>(static_cast<uint32_t>(c) & 0xFF));
    return out;
}

// ---------------------------------------------------------------------------
// Symbols

int32_t zmlSymbolCode(const std::string& text) {
    if (text == "note") return ZML_NOTE;
    if (text == "rest") return ZML_REST;
    if (text == "ts") return ZML_TIMESIG;
    if (text == "|:") return ZML_REPEAT_START;
    if (text == ":|") return ZML_REPEAT_END;
    if (text == "[") return ZML_VOLTA_START;
    if (text == "]") return ZML_VOLTA_END;
    // Da capo and dal segno match on their first two letters, so "DC al Fine" is a da capo. The
    // other names must match in full and in the same case; "fine" yields ZML_UNKNOWN.
    if (text.size() >= 2 && text[0] == 'D' && text[1] == 'C') return ZML_DA_CAPO;
    if (text.size() >= 2 && text[0] == 'D' && text[1] == 'S') return ZML_DAL_SEGNO;
    if (text == "ToCoda") return ZML_TO_CODA;
    if (text == "Coda") return ZML_CODA;
    if (text == "Fine") return ZML_FINE;
    if (text == "Segno") return ZML_SEGNO;
    return ZML_UNKNOWN;
}

// The meaning of a depends on the kind: the pitch of a note, or the beats of a time signature with
// b as its beat type. Kinds without a case, such as the measure end, print nothing.
void printZmlSymbol(int32_t kind, int32_t a, int32_t b) {
    switch (kind) {
    case ZML_NOTE: printf("(b,%d)", a); break;
    case ZML_REST: printf("(r)"); break;
    case ZML_TIMESIG: printf("(%d/%d)", a, b); break;
    case ZML_REPEAT_START: printf("|:"); break;
    case ZML_REPEAT_END: printf(":|"); break;
    case ZML_VOLTA_START: printf("["); break;
    case ZML_VOLTA_END: printf("]"); break;
    default: break;
    }
}

void printItemList(const std::vector<zmlitem*>& items) {
    for (const zmlitem* item : items) {
        printf("+%-6.2f: ", item->delta);
        printZmlSymbol(item->kind, item->pitch, item->denom);
        printf("\n");
    }
}

// ---------------------------------------------------------------------------
// Score

zmlscore::zmlscore() { voiceMap.fill(-1); }

zmlscore::~zmlscore() = default;

// Goes through move assignment so that relink also runs for a newly built score.
zmlscore::zmlscore(zmlscore&& other) noexcept { *this = std::move(other); }

// The members are listed by hand, so a new field must be added here or it is lost when
// loadFromMemory moves its result in. The pointers in scoreItems and playItems stay good because
// moving the containers hands over their element storage, but each page still names the old score
// until relink runs.
zmlscore& zmlscore::operator=(zmlscore&& other) noexcept {
    if (this == &other) return *this;
    voices = std::move(other.voices);
    voiceMap = other.voiceMap;
    tempo = other.tempo;
    swing = other.swing;
    title = std::move(other.title);
    flatTime = other.flatTime;
    flatCursor = other.flatCursor;
    keepRepeatMarks = other.keepRepeatMarks;
    pages = std::move(other.pages);
    scoreItems = std::move(other.scoreItems);
    playItems = std::move(other.playItems);
    flatEvents = std::move(other.flatEvents);
    trace_ = other.trace_;
    error_ = std::move(other.error_);
    staffEntries_ = other.staffEntries_;
    systemEntries_ = other.systemEntries_;
    relink();
    return *this;
}

void zmlscore::tracef(const char* fmt, ...) const {
    if (!trace_) return;
    va_list args;
    va_start(args, fmt);
    vprintf(fmt, args);
    va_end(args);
}

// Keeps the first message, since that one is closest to the cause. The result is false in all
// cases so that a parser can write "return fail(...)" in one step.
bool zmlscore::fail(const std::string& message) {
    if (error_.empty()) error_ = message;
    return false;
}

// Keeps a running total over the whole score. Each system holds one staff entry per voice, so a
// small file could otherwise ask for a huge product: 1000 systems with 500 voices already need
// 500000 entries. Call it before resizing, so the limit is met before the memory is taken.
bool zmlscore::reserveStaffEntries(size_t count) {
    staffEntries_ += count;
    if (staffEntries_ > static_cast<size_t>(ZML_MAX_STAFF_ENTRIES))
        return fail(format("system: more than %d staff entries in the score (systems times voices)",
                           ZML_MAX_STAFF_ENTRIES));
    return true;
}

bool zmlscore::reserveSystems(size_t count) {
    systemEntries_ += count;
    if (systemEntries_ > static_cast<size_t>(ZML_MAX_SYSTEMS))
        return fail(format("page: more than %d systems in the score", ZML_MAX_SYSTEMS));
    return true;
}

// Gives null for an index outside the list. The pointer refers into voices and ends its life when
// that list is changed or the score is loaded again.
const zmlvoice* zmlscore::voiceAt(int32_t index) const {
    if (index < 0 || static_cast<size_t>(index) >= voices.size()) return nullptr;
    return &voices[static_cast<size_t>(index)];
}

// Rebuilds the upward and sideways pointers of the tree. Parsing sets some of them while the
// containers are still growing, and growth or a move changes addresses, so this must run after
// parsing and after each move.
void zmlscore::relink() {
    for (zmlpage& page : pages) {
        page.score = this;
        for (zmlsystem& system : page.systems) {
            system.page = &page;
            // A null system marks a voice that the system did not list, and that mark has to
            // survive relinking.
            for (zmlstaff& staff : system.staffs)
                if (staff.system != nullptr) staff.system = &system;
            for (size_t m = 0; m < system.measures.size(); ++m) {
                zmlmeasure& measure = system.measures[m];
                measure.system = &system;
                // The last measure of a system has no next, even when another system follows; its
                // right edge is then the system's edge.
                measure.next = m + 1 < system.measures.size() ? &system.measures[m + 1] : nullptr;
                for (zmlitem& item : measure.items) item.measure = &measure;
            }
        }
    }
}

namespace {

// A zml file's bytes, whole, within the size a score may have; false with
// the reason otherwise.
bool readScoreFile(const std::string& path, std::vector<char>& data, std::string& why) {
    // c_str() would end at the NUL, and fopen would open a different, shorter path than the one
    // given.
    if (path.find('\0') != std::string::npos) {
        why = "path holds a NUL byte";
        return false;
    }
    FILE* file = fopen(path.c_str(), "rb");
    if (file == nullptr) {
        why = strerror(errno);
        return false;
    }
    struct stat info {};
    // The check uses the open handle, so it concerns the same file that is read below. Directories
    // and pipes are turned away because their reported size says nothing about what can be read.
    if (fstat(fileno(file), &info) != 0 || !S_ISREG(info.st_mode)) {
        fclose(file);
        why = "not a regular file";
        return false;
    }
    // The size is checked before the buffer is allocated.
    if (static_cast<uint64_t>(info.st_size) > ZML_MAX_FILE_SIZE) {
        fclose(file);
        why = format("file of %lld bytes is larger than the %zu bytes a score may have",
                     static_cast<long long>(info.st_size), ZML_MAX_FILE_SIZE);
        return false;
    }
    data.assign(static_cast<size_t>(info.st_size), '\0');
    // An empty file skips fread and counts as read successfully; zmlRoot is the one that rejects
    // it.
    const size_t got = data.empty() ? 0 : fread(data.data(), 1, data.size(), file);
    const bool readError = ferror(file) != 0;
    fclose(file);
    // A count below the size reported by fstat means the file shrank in the meantime, and partial
    // data is refused.
    if (readError || got != data.size()) {
        why = "read error";
        return false;
    }
    return true;
}

// The document element of a zml file in memory; null with the reason when
// the bytes are no zml document.
pugi::xml_node zmlRoot(pugi::xml_document& doc, const void* data, size_t size, std::string& why) {
    // The returned node is only a handle into doc, so the caller must keep doc alive while using
    // it. A null node means failure, with the reason in why.
    if (size == 0 || data == nullptr) {
        why = "empty file";
        return {};
    }
    if (size > ZML_MAX_FILE_SIZE) {
        why = "file too large";
        return {};
    }
    // load_buffer works on its own copy, so the caller's bytes stay unchanged and may be released
    // afterwards. The encoding is detected from the data.
    const pugi::xml_parse_result result = doc.load_buffer(data, size, pugi::parse_default, pugi::encoding_auto);
    if (!result) {
        why = result.status == pugi::status_no_document_element
                  ? std::string("no XML element in the file")
                  : format("not well-formed XML at byte %lld: %s", static_cast<long long>(result.offset),
                           result.description());
        return {};
    }
    const pugi::xml_node root = doc.document_element();
    if (std::strcmp(root.name(), "root") != 0) {
        why = "document element is <" + narrow(root.name()) + ">, expected <root>";
        return {};
    }
    return root;
}

}  // namespace

// Only fetches the bytes; loadFromMemory does the rest and uses the path as the name in its
// messages. If reading fails, error_ is the one thing in the score that changes.
bool zmlscore::load(const std::string& path) {
    std::vector<char> data;
    std::string why;
    if (!readScoreFile(path, data, why)) {
        error_ = why;
        fprintf(stderr, "zmlscore: cannot load %s: %s\n", path.c_str(), why.c_str());
        return false;
    }
    return loadFromMemory(data.data(), data.size(), path);
}

// Gets the title without building a score. Failures are reported on stderr and by the result, and
// title then keeps its old value.
bool zmlscore::readTitle(const std::string& path, std::string& title) {
    std::vector<char> data;
    std::string why;
    if (!readScoreFile(path, data, why)) {
        fprintf(stderr, "zmlscore: cannot read the title of %s: %s\n", path.c_str(), why.c_str());
        return false;
    }
    return readTitleFromMemory(data.data(), data.size(), path, title);
}

bool zmlscore::readTitleFromMemory(const void* data, size_t size, const std::string& name, std::string& title) {
    pugi::xml_document doc;
    std::string why;
    const pugi::xml_node root = zmlRoot(doc, data, size, why);
    const pugi::xml_node score = root ? root.child("score") : pugi::xml_node();
    // When the root itself was refused, why already holds the reason and must not be overwritten.
    if (root && !score) why = "no <score> element";
    if (!score) {
        fprintf(stderr, "zmlscore: cannot read the title of %s: %s\n", name.c_str(), why.c_str());
        return false;
    }
    // The title is passed on as UTF-8, whereas parseScore stores it narrowed to one byte per
    // character.
    title = score.attribute("title").value();
    return true;
}

bool zmlscore::loadFromMemory(const void* data, size_t size, const std::string& name) {
    // Everything is read into a fresh score first, so a file that fails
    // halfway leaves this one as it was.
    auto fresh = std::make_unique<zmlscore>();
    // Both settings are read while the fresh score works: keepRepeatMarks by expandRepeats and
    // trace_ by tracef.
    fresh->keepRepeatMarks = keepRepeatMarks;
    fresh->trace_ = trace_;

    auto reject = [&](const std::string& why) {
        error_ = why;
        fprintf(stderr, "zmlscore: cannot load %s: %s\n", name.c_str(), why.c_str());
        return false;
    };

    pugi::xml_document doc;
    std::string why;
    const pugi::xml_node root = zmlRoot(doc, data, size, why);
    if (!root) return reject(why);

    // The config has to come first, because each system sizes its staff list by the number of
    // voices found here.
    if (!fresh->parse(root.child("config"))) return reject(fresh->error_);
    // A bpm element that is missing, zero or unreadable counts as no tempo and leads to the search
    // below.
    const bool configTempo = fresh->tempo > 0.0;
    if (!fresh->parseScore(root.child("score"))) return reject(fresh->error_);
    fresh->relink();

    if (!configTempo) {
        // A score is never played at tempo 0: take the tempo of the measures
        // up to the first note, or 120 when none gives one.
        double found = 0.0;
        bool noteSeen = false;
        for (const zmlpage& page : fresh->pages) {
            for (const zmlsystem& system : page.systems) {
                for (const zmlmeasure& measure : system.measures) {
                    // The tempo is looked at before the notes of the same measure, so a measure
                    // that holds both still supplies its tempo.
                    if (measure.bpm > 0.0) found = measure.bpm;
                    for (const zmlitem& item : measure.items)
                        if (item.kind == ZML_NOTE) noteSeen = true;
                    if (found > 0.0 || noteSeen) break;
                }
                if (found > 0.0 || noteSeen) break;
            }
            if (found > 0.0 || noteSeen) break;
        }
        if (found > 0.0) {
            fresh->tempo = found;
        } else {
            fresh->tempo = 120.0;
            fprintf(stderr, "zmlscore: %s gives no tempo; playing at 120 beats per minute\n",
                    name.c_str());
        }
    }

    // The order matters. computeTimes appends an end item to each measure, which can move the
    // items in memory, so collectItems may take their addresses only afterwards, and expandRepeats
    // then walks the collected list.
    fresh->computeTimes();
    fresh->collectItems();
    if (!fresh->expandRepeats()) return reject(fresh->error_);

    const bool trace = trace_;
    *this = std::move(*fresh);
    trace_ = trace;
    error_.clear();
    return true;
}

bool zmlscore::parse(const pugi::xml_node& config) {
    voiceMap.fill(-1);
    const int32_t n = intAttr(config, "voices");
    if (n < 0 || n > ZML_MAX_COUNT)
        return fail(format("config: voices=\"%d\" is out of range 0..%d", n, ZML_MAX_COUNT));
    // One slot more than the stated count, so ids 0 to n all fit: voices="2" gives slots 0, 1 and
    // 2. The list is thus never empty, even without a config element.
    voices.assign(static_cast<size_t>(n) + 1, zmlvoice());

    for (const pugi::xml_node& style : config.children("style")) {
        const std::string text = narrow(style.text().get());
        if (text == "swing" || text == "Swing") swing = 1;
    }

    const pugi::xml_node bpm = config.child("bpm");
    // Zero stands for "no tempo given" and makes loadFromMemory look in the measures.
    tempo = bpm ? toSingle(readDecimal(bpm.text().get())) : 0.0;

    for (const pugi::xml_node& part : config.children("part")) {
        const int32_t p = intAttr(part, "id");
        if (p < 0 || p >= 64) return fail(format("config/part: id=\"%d\" is out of range 0..63", p));
        for (const pugi::xml_node& staff : part.children("staff")) {
            const int32_t s = intAttr(staff, "id");
            if (s < 0 || s >= 12)
                return fail(format("config/part %d/staff: id=\"%d\" is out of range 0..11", p, s));
            // The key belongs to the staff and is copied to each of its voices. If it is absent,
            // fifths is 0 and mode is empty.
            const pugi::xml_node key = staff.child("initial-key");
            const int32_t fifths = readInt(key.child("fifths").text().get());
            const std::string mode = narrow(key.child("mode").text().get());
            for (const pugi::xml_node& voice : staff.children("voice")) {
                const int32_t v = intAttr(voice, "id");
                const int32_t z = intAttr(voice, "zml-voice");
                if (v < 0 || v >= 12)
                    return fail(format("config/part %d/staff %d/voice: id=\"%d\" is out of range 0..11",
                                       p, s, v));
                // Packs three ids into one number without overlap, as voice and staff stay below
                // 12. Part 1, staff 1, voice 2 gives 2 + 12 + 144 = 158; the largest is 11 + 132 +
                // 9072 = 9215.
                const int32_t code = v + 12 * s + 144 * p;  // below ZML_VOICE_MAXN by the ranges above
                // An index equal to the current size is allowed and appends one voice, so the list
                // grows without gaps. If two voices name the same slot, the later one replaces the
                // earlier.
                if (z < 0 || static_cast<size_t>(z) > voices.size())
                    return fail(format("config/part %d/staff %d/voice %d: zml-voice=\"%d\" is out of "
                                       "range 0..%zu",
                                       p, s, v, z, voices.size()));
                voiceMap[static_cast<size_t>(code)] = z;
                zmlvoice entry;
                entry.name = narrow(voice.text().get());
                entry.voicecode = code;
                entry.fifths = fifths;
                entry.mode = mode;
                entry.type = narrow(voice.attribute("type").value());
                entry.sound = intAttr(voice, "zml_sound_2_use");
                if (static_cast<size_t>(z) == voices.size())
                    voices.push_back(entry);
                else
                    voices[static_cast<size_t>(z)] = entry;
            }
        }
    }

    for (const pugi::xml_node& voice : config.children("voice")) {
        const int32_t id = intAttr(voice, "id");
        if (id < 0 || id >= ZML_VOICE_MAXN)
            return fail(format("config/voice: id=\"%d\" is out of range 0..%d", id, ZML_VOICE_MAXN - 1));
        // For voices placed directly under config, the id serves as voice code and slot index at
        // once. It replaces a mapping that a part may have stored under the same code.
        voiceMap[static_cast<size_t>(id)] = id;
        tracef("id_part = %d\n", id);
        if (static_cast<size_t>(id) >= voices.size()) {
            // Ids that were skipped get default voices: with three slots, id 5 enlarges the list
            // to six and leaves 3 and 4 blank.
            voices.resize(static_cast<size_t>(id) + 1);
            voices[static_cast<size_t>(id)].name = narrow(voice.text().get());
            voices[static_cast<size_t>(id)].voicecode = id;
        }
    }
    return true;
}

bool zmlscore::parseScore(const pugi::xml_node& score) {
    const int32_t count = intAttr(score, "count_page");
    if (count < 0 || count > ZML_MAX_COUNT)
        return fail(format("score: count_page=\"%d\" is out of range 0..%d", count, ZML_MAX_COUNT));
    title = narrow(score.attribute("title").value());
    pages.clear();
    pages.resize(static_cast<size_t>(count));
    for (const pugi::xml_node& node : score.children("page")) {
        const int32_t id = intAttr(node, "id");
        // Pages are placed by id, not by file order. An id equal to the current size adds one page
        // beyond count_page; a larger one would leave a gap and is refused.
        if (id < 0 || static_cast<size_t>(id) > pages.size())
            return fail(format("page: id=\"%d\" is out of range 0..%zu", id, pages.size()));
        if (pages.size() >= static_cast<size_t>(ZML_MAX_COUNT) && static_cast<size_t>(id) == pages.size())
            return fail(format("page: id=\"%d\" makes more than %d pages", id, ZML_MAX_COUNT));
        tracef("PAGE[%d]\n", id);
        // Adding a page can move the earlier ones and leave their systems pointing at old
        // addresses; loadFromMemory calls relink later to put that right. The reference below is
        // taken after the growth for the same reason.
        if (static_cast<size_t>(id) == pages.size()) pages.emplace_back();
        zmlpage& page = pages[static_cast<size_t>(id)];
        page.score = this;
        if (!page.parse(node, *this)) return false;
        page.id = id;
    }
    return true;
}

// ---------------------------------------------------------------------------
// Records

bool zmlpage::parse(const pugi::xml_node& node, zmlscore& owner) {
    const int32_t count = intAttr(node, "count_sys");
    if (count < 0 || count > ZML_MAX_COUNT)
        return owner.fail(format("page %d: count_sys=\"%d\" is out of range 0..%d",
                                 intAttr(node, "id"), count, ZML_MAX_COUNT));
    width = intAttr(node, "width");
    height = intAttr(node, "height");
    // If one of the two is unusable, both are replaced, so the page keeps a sensible proportion.
    if (width <= 0 || height <= 0) {
        width = 768;
        height = 1024;
    }
    systems.clear();
    // The budget is charged before the resize, so an excessive count fails before memory is spent
    // on it.
    if (!owner.reserveSystems(static_cast<size_t>(count))) return false;
    systems.resize(static_cast<size_t>(count));
    int32_t k = 0;
    for (const pugi::xml_node& child : node.children("system")) {
        const int32_t id = intAttr(child, "id");
        if (id < 0 || id >= ZML_MAX_COUNT)
            return owner.fail(format("page %d/system: id=\"%d\" is out of range 0..%d",
                                     intAttr(node, "id"), id, ZML_MAX_COUNT - 1));
        owner.tracef("  SYS[%d or %d]", id, k);
        if (static_cast<size_t>(id) >= systems.size()) {
            // Only the added slots are charged: with 2 systems present, id 4 needs 4 + 1 - 2 = 3
            // more. Unlike pages, systems may leave gaps, which remain as empty systems.
            if (!owner.reserveSystems(static_cast<size_t>(id) + 1 - systems.size())) return false;
            systems.resize(static_cast<size_t>(id) + 1);
        }
        zmlsystem& system = systems[static_cast<size_t>(id)];
        system.page = this;
        if (!system.parse(child, owner)) return false;
        ++k;
    }
    return true;
}

// Starts from empty lists, so a system id that occurs twice in a page ends up with the contents of
// the later one.
bool zmlsystem::parse(const pugi::xml_node& node, zmlscore& owner) {
    measures.clear();
    staffs.clear();
    if (!owner.reserveStaffEntries(owner.voices.size())) return false;
    // The staff list is indexed by voice id and has a slot for each voice of the score, listed
    // here or not. That lets lineSpacing look up a staff directly by an item's voice.
    staffs.resize(owner.voices.size());
    for (const pugi::xml_node& voice : node.child("voices").children("voice")) {
        const int32_t id = intAttr(voice, "id");
        if (id < 0 || static_cast<size_t>(id) >= owner.voices.size())
            return owner.fail(format("system/voices/voice: id=\"%d\" is out of range 0..%zu", id,
                                     owner.voices.size() - 1));
        if (!staffs[static_cast<size_t>(id)].parse(voice, owner)) return false;
        // Set only for voices this system lists. The other slots keep a null system, which relink
        // and pixelRect test for.
        staffs[static_cast<size_t>(id)].system = this;
    }
    owner.tracef("\n");
    x_start = decAttr(node, "x_start");
    x_end = decAttr(node, "x_end");
    y_begin = decAttr(node, "y_begin");
    y_end = decAttr(node, "y_end");
    // Missing attributes read as 0 and 0, so a system without horizontal limits is refused here
    // too.
    if (!(x_end > x_start))
        return owner.fail(format("system: x_end=\"%g\" is not right of x_start=\"%g\"", x_end, x_start));
    int32_t k = 0;
    for (const pugi::xml_node& child : node.children("measure")) {
        owner.tracef("    M.[%d] ", k);
        // Growing the list can move the measures already read, which is why the next pointers are
        // set in a separate loop once the list is complete.
        measures.emplace_back();
        zmlmeasure& measure = measures.back();
        measure.system = this;
        if (!measure.parse(child, owner)) return false;
        ++k;
    }
    for (size_t m = 0; m < measures.size(); ++m)
        measures[m].next = m + 1 < measures.size() ? &measures[m + 1] : nullptr;
    return true;
}

bool zmlstaff::parse(const pugi::xml_node& node, zmlscore& owner) {
    y = decAttr(node, "y");
    h = decAttr(node, "h");
    id = intAttr(node, "id");
    lines = intAttr(node, "lines");
    // A missing, zero or negative count becomes one line, and lineSpacing reports 0 for such a
    // staff.
    if (lines <= 1) lines = 1;
    owner.tracef(" [%dL|%.3f+(%.2f)]", lines, y, h);
    return true;
}

bool zmlmeasure::parse(const pugi::xml_node& node, zmlscore& owner) {
    items.clear();
    x = decAttr(node, "x");
    owner.tracef(" x=%.3f\n", x);
    for (const pugi::xml_node& event : node.children("event")) {
        const double vtime = decAttr(event, "vtime");
        owner.tracef("      at[%.2f]: ", vtime);
        for (const pugi::xml_node& child : event.children()) {
            zmlitem item;
            // The time belongs to the event and is shared by all its children, which sound
            // together.
            item.vtime = vtime;
            if (!item.parse(child, owner)) return false;
            addItem(item);
        }
    }
    const char* bpmText = node.child("bpm").text().get();
    // A measure without bpm text keeps its default value, so the tempo search can tell it from one
    // that sets a tempo.
    if (bpmText[0] != 0) bpm = toSingle(readDecimal(bpmText));
    return true;
}

void zmlmeasure::addItem(const zmlitem& item) {
    // Items are kept in time order, so the first greater time is found by
    // bisection; equal times keep file order.
    auto at = std::upper_bound(items.begin(), items.end(), item.vtime,
                               [](double t, const zmlitem& other) { return t < other.vtime; });
    // With items at 0, 1, 1 and 2, a new one at 1 goes in at index 3, after its equals. Inserting
    // moves the later items, so no pointers to items may be held yet.
    items.insert(at, item);
}

bool zmlitem::parse(const pugi::xml_node& node, zmlscore& owner) {
    // A node that is no element, or has an unknown name, matches no branch below. It is still
    // accepted and joins the measure with the kind a new item starts with.
    const char* name = node.type() == pugi::node_element ? node.name() : "";
    // All kinds share these fixed offsets, given in page fractions like x and y themselves.
    auto readPosition = [&]() {
        x = decAttr(node, "x") + 0.0045;
        y = decAttr(node, "y") - 0.0006;
    };
    if (std::strcmp(name, "note") == 0) {
        kind = ZML_NOTE;
        voice = intAttr(node, "voice");
        dur = decAttr(node, "dur");
        readPosition();
        pitch = intAttr(node, "pitch");
        owner.tracef("%d (%.3f+%.3f vo%d)\n", pitch, vtime, dur, voice);
        // Only the value 1 switches a flag on; any other number, or a missing attribute, leaves it
        // off.
        mute = intAttr(node, "mute") == 1 ? 1 : 0;
        sustain = intAttr(node, "sustain") == 1 ? 1 : 0;
        owner.tracef("%d (%.3f+%.3f vo%d)\n", pitch, vtime, dur, voice);
    } else if (std::strcmp(name, "rest") == 0) {
        kind = ZML_REST;
        voice = intAttr(node, "voice");
        dur = decAttr(node, "dur");
        readPosition();
        pitch = 0;
        hidden = intAttr(node, "hidden") == 1 ? 1 : 0;
        owner.tracef("REST %d (%.3f+%.3f vo%d)\n", 0, vtime, dur, voice);
    } else if (std::strcmp(name, "ts") == 0) {
        kind = ZML_TIMESIG;
        voice = intAttr(node, "voice");
        readPosition();
        // A time signature stores its beats in pitch and its beat type in denom; computeTimes
        // takes the measure length from pitch.
        pitch = intAttr(node, "beats");
        denom = intAttr(node, "denom");
        // The meter attribute is the fallback when denom is missing or 0.
        if (denom == 0) denom = intAttr(node, "meter");
        if (pitch < 0 || denom < 0)
            return owner.fail(format("ts: beats=\"%d\" and beat type %d must not be negative", pitch, denom));
        owner.tracef("TS %d/%d (%.3f)\n", pitch, denom, vtime);
    } else if (std::strcmp(name, "symbol") == 0) {
        readPosition();
        voice = intAttr(node, "voice");
        const std::string token = narrow(node.text().get());
        owner.tracef("%s (%.3f)\n", token.c_str(), vtime);
        kind = zmlSymbolCode(token);
    }
    return true;
}

// ---------------------------------------------------------------------------
// Geometry

zmlrect zmlpage::pixelRect(int32_t W, int32_t H) const {
    return {x * W, y * H, areaWidth * W, areaHeight * H};
}

zmlrect zmlsystem::pixelRect(int32_t W, int32_t H) const {
    // The values are left, top, width and height. With x_start 0.1, x_end 0.9 and W 1000, the left
    // edge is 100 and the width 800.
    return {x_start * W, y_begin * H, (x_end - x_start) * W, (y_end - y_begin) * H};
}

// A staff stores only its vertical place; left edge and width come from its system. Without a
// system the width is 0.
zmlrect zmlstaff::pixelRect(int32_t W, int32_t H) const {
    if (system == nullptr) return {0.0, y * H, 0.0, h * H};
    return {system->x_start * W, y * H, (system->x_end - system->x_start) * W, h * H};
}

zmlrect zmlmeasure::pixelRect(int32_t W, int32_t H) const {
    if (system == nullptr) return {x * W, 0.0, 0.0, 0.0};
    // A measure stores no width: it reaches to the start of the next one, or to the system's end
    // if it is the last. With x 0.25, the next at 0.5 and W 800, it is 200 wide.
    const double right = next != nullptr ? next->x : system->x_end;
    return {x * W, system->y_begin * H, (right - x) * W, (system->y_end - system->y_begin) * H};
}

double zmlsystem::lineSpacing(int32_t i) const {
    if (i < 0 || static_cast<size_t>(i) >= staffs.size()) return 0.0;
    const zmlstaff& staff = staffs[static_cast<size_t>(i)];
    // Five lines enclose four gaps, so h 0.04 gives 0.01. A single line has no gap and would
    // divide by zero.
    if (staff.lines <= 1) return 0.0;
    return staff.h / (staff.lines - 1);
}

zmlrect zmlitem::pixelRect(int32_t W, int32_t H) const {
    double s = 0.0;
    if (measure != nullptr && measure->system != nullptr) s = measure->system->lineSpacing(voice);
    // Both sides scale with H, so the box is a square one line gap high. It has no size if the
    // item has no measure or its voice has no staff with several lines.
    return {x * W, y * H, s * H, s * H};
}

// ---------------------------------------------------------------------------
// Timing pass

void zmlscore::computeTimes() {
    // start and length are handed by reference through pages, systems and measures, so time runs
    // on across page breaks and a time signature holds until the next one. Before the first one,
    // measures have length 0.
    double start = 0.0;
    double length = 0.0;
    for (zmlpage& page : pages) page.computeTimes(*this, start, length);
}

void zmlpage::computeTimes(zmlscore& owner, double& start, double& length) {
    for (size_t s = 0; s < systems.size(); ++s) {
        owner.tracef("SYS.[%d]\n", static_cast<int>(s));
        systems[s].computeTimes(owner, start, length);
    }
}

void zmlsystem::computeTimes(zmlscore& owner, double& start, double& length) {
    for (size_t m = 0; m < measures.size(); ++m) {
        owner.tracef("\tM.[%d] mtime = %.2f\n", static_cast<int>(m), start);
        measures[m].computeTimes(owner, start, length);
    }
}

void zmlmeasure::computeTimes(zmlscore& owner, double& start, double& length) {
    for (size_t i = 0; i < items.size(); ++i) {
        zmlitem& item = items[i];
        item.rel = item.vtime - start;
        // The first item counts from the start of the measure, the others from the item before
        // them. Items sharing an event therefore get 0.
        item.delta = i == 0 ? item.rel : item.vtime - items[i - 1].vtime;
        switch (item.kind) {
        case ZML_TIMESIG:
            // The length is the number of beats, without regard to the beat type: 6/8 gives 6. It
            // already applies to the measure that holds the signature.
            length = item.pitch;
            owner.tracef("\t\tat[%.2f | %.2f]: ts[%d/%d] \n", item.rel, item.delta, item.pitch, item.denom);
            break;
        case ZML_NOTE:
            owner.tracef("\t\tat[%.2f | %.2f]: %4d (+%.2f)\n", item.rel, item.delta, item.pitch, item.dur);
            break;
        case ZML_REST:
            owner.tracef("\t\tat[%.2f | %.2f]: REST (+%.2f)\n", item.rel, item.delta, item.dur);
            // Rests have no beat type, so denom serves as a flag here: 1 for a rest exactly at the
            // start of its measure, else 0.
            item.denom = item.rel == 0.0 ? 1 : 0;
            break;
        case ZML_REPEAT_START:
            owner.tracef("\t\tat[%.2f | %.2f]:  |:\n", item.rel, item.delta);
            break;
        case ZML_REPEAT_END:
            owner.tracef("\t\tat[%.2f | %.2f]:  :|\n", item.rel, item.delta);
            break;
        default:
            owner.tracef("\t\tat[%.2f | %.2f]: (%x)\n", item.rel, item.delta,
                         static_cast<unsigned>(item.kind));
            break;
        }
    }
    zmlitem end;
    end.kind = ZML_MEASURE_END;
    const bool empty = items.empty();
    const double last = empty ? 0.0 : items.back().vtime;
    start += length;
    end.vtime = start;
    end.rel = length;
    // The end item carries the time left over. In a measure from 4 with length 4 and items at 4
    // and 6, the deltas are 0, 2 and 8 - 6 = 2, which add up to the length.
    end.delta = empty ? length : start - last;
    end.measure = this;
    // Adds to the list on each call, so this pass may run only once for a loaded score.
    items.push_back(end);
}

// ---------------------------------------------------------------------------
// Collection pass

void zmlscore::collectItems() {
    scoreItems.clear();
    for (zmlpage& page : pages) page.collectItems(scoreItems);
    if (trace_) printItemList(scoreItems);
}

void zmlpage::collectItems(std::vector<zmlitem*>& out) {
    for (zmlsystem& system : systems) system.collectItems(out);
}

void zmlsystem::collectItems(std::vector<zmlitem*>& out) {
    for (zmlmeasure& measure : measures) measure.collectItems(out);
}

void zmlmeasure::collectItems(std::vector<zmlitem*>& out) {
    for (zmlitem& item : items) {
        // Items were copied into the list while parsing, so their measure is set again here,
        // before their addresses are handed out.
        item.measure = this;
        out.push_back(&item);
    }
}

// ---------------------------------------------------------------------------
// Expansion of repeats and jumps

bool zmlscore::expandRepeats() {
    playItems.clear();
    const int32_t n = static_cast<int32_t>(scoreItems.size());

    int32_t coda = -1;
    int32_t firstBeats = 0;
    bool hasBeats = false;
    bool hasNoteOrRest = false;
    for (int32_t i = 0; i < n; ++i) {
        zmlitem* item = scoreItems[static_cast<size_t>(i)];
        // The jump marks keep their state in the items themselves, so it is cleared before each
        // expansion.
        item->taken = 0;
        item->index = i;
        // Found ahead of the walk because a jump to the coda usually goes forward, to a mark not
        // yet passed.
        if (item->kind == ZML_CODA) coda = i;
        if (item->kind == ZML_TIMESIG && !hasBeats && item->pitch != 0) {
            firstBeats = item->pitch;
            hasBeats = true;
        }
        if (item->kind == ZML_NOTE || item->kind == ZML_REST) hasNoteOrRest = true;
    }
    const int32_t restart = hasNoteOrRest ? 0 : firstBeats;

    // Marks that loop (a malformed file) would grow the playing order without
    // bound; a real score plays each item only a few times.
    const size_t cap = std::min(static_cast<size_t>(n) * 16 + 1024, static_cast<size_t>(ZML_MAX_PLAY_ITEMS));

    int32_t repeatStart = -1;
    int32_t voltaStart = -1;
    int32_t voltaTarget = -1;
    int32_t lastRepeatEnd = 0;
    int32_t segno = -1;
    int32_t dcAt = -1;
    int32_t dsAt = -1;
    double traceTime = 0.0;

    int32_t p = 0;
    // A jump sets p to its target, and the ++p at the end of the loop moves on to the item after
    // it. A target of -1 therefore resumes at item 0.
    while (p < n) {
        if (p < 0) p = 0;  // a jump to a position before the first item starts over
        zmlitem* q = scoreItems[static_cast<size_t>(p)];
        traceTime += q->delta;
        tracef("%.1f:", traceTime);
        switch (q->kind) {
        case ZML_DA_CAPO:
            if (q->taken) {
                dcAt = p;
            } else {
                // Marks the jump as done, so the second time round the walk passes it and goes on.
                q->taken = 1;
                dcAt = p;
                tracef("\nDC----\n");
                // After the jump, a repeat end with no start mark of its own goes back to the
                // beginning, not to a mark from the first pass.
                repeatStart = -1;
                // One less than the wanted item, to make up for the ++p below. In a score with a
                // note or rest, restart is 0.
                p = restart - 1;
            }
            break;
        case ZML_DAL_SEGNO:
            if (q->taken) {
                dsAt = p;
            } else {
                q->taken = 1;
                dsAt = p;
                tracef("\nDS----\n");
                repeatStart = -1;
                p = segno;
            }
            break;
        case ZML_TO_CODA:
            if (!q->taken) {
                // The mark has no effect until a da capo or dal segno has been reached; the first
                // pass plays through it.
                if (dcAt != -1 || dsAt != -1) {
                    if (coda < std::max(dcAt, dsAt)) tracef("\nERROR---CODA < DC/DS");
                    p = coda;
                    q->taken = 1;
                    tracef("\nCoda----\n");
                }
                tracef("\n2Coda----\n");
            }
            break;
        case ZML_SEGNO:
            // The mark is recorded as it is passed, so a dal segno returns to the latest one
            // played before it.
            segno = p;
            tracef("\nSegno----\n");
            break;
        case ZML_FINE:
            if (dcAt >= 0 || dsAt >= 0) {
                // Moves to the last item, so the ++p below ends the loop. The Fine mark itself
                // still enters the playing order.
                p = n - 1;
                tracef("\nFine----\n");
            }
            break;
        case ZML_CODA:
            coda = p;
            tracef("\nCoda----\n");
            break;
        case ZML_REPEAT_START:
            repeatStart = p;
            break;
        case ZML_REPEAT_END:
            if (!q->taken) {
                lastRepeatEnd = p;
                if (voltaStart > 0) voltaTarget = p;
                // If no start mark has been seen, repeatStart is -1 and the repeat begins at item
                // 0.
                p = repeatStart;
                q->taken = 1;
                tracef("\nREPEAT---\n");
            } else {
                voltaTarget = -1;
                voltaStart = -1;
                // Clearing the mark lets the repeat be played again after a da capo or dal segno.
                // With keepRepeatMarks it stays set, and later passes go straight through.
                if (!keepRepeatMarks) q->taken = 0;
            }
            break;
        case ZML_VOLTA_START:
            // Second arrival at a first ending: skip it. Take |: at 0, A at 1, [ at 2, B at 3, :|
            // at 4 and C at 5, with no jumpTarget stored yet. The first pass plays A and B and
            // sets voltaTarget to 4; the second plays A, jumps from 2 to 4, and the ++p resumes at
            // C.
            if (q->taken && (voltaStart >= 0 || q->jumpTarget > 0)) {
                p = q->jumpTarget > 0 ? q->jumpTarget : voltaTarget;
                if (voltaStart >= 0) scoreItems[static_cast<size_t>(voltaStart)]->jumpTarget = voltaTarget;
                voltaTarget = -1;
                voltaStart = -1;
                tracef("\nJUMP---\n");
                q->taken = 0;
                if (lastRepeatEnd > 0 && !keepRepeatMarks)
                    scoreItems[static_cast<size_t>(lastRepeatEnd)]->taken = 0;
            } else if (!q->taken && voltaTarget == -1) {
                voltaStart = p;
                q->taken = 1;
                // With marks kept, a later pass leaves out the first ending at once. A stored
                // jumpTarget of 4 sets p to 5, and the ++p below resumes at 6.
                if (keepRepeatMarks && q->jumpTarget > 0) {
                    p = q->jumpTarget + 1;
                    voltaTarget = q->jumpTarget + 1;
                }
            }
            break;
        default:
            break;
        }
        // Appends the item just visited, not the target of its jump. Marks are included, and a
        // repeated item appears once for each time it is played.
        playItems.push_back(q);
        if (trace_) printZmlSymbol(q->kind, q->pitch, q->denom);
        ++p;
        if (playItems.size() > cap) {
            // A partial order is dropped, and the failure makes loadFromMemory reject the file.
            // With 100 items the limit is 100 * 16 + 1024 = 2624, unless ZML_MAX_PLAY_ITEMS is
            // lower.
            playItems.clear();
            return fail(format("repeat and jump marks loop: more than %zu items played from %d", cap, n));
        }
    }
    return true;
}
