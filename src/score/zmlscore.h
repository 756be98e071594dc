#pragma once

// Reader of zml, the system's own XML score format, with the passes that give
// every item its time and unfold repeats and jumps into a playing order, the
// builder of the page layout and playback track, and the flattening into a
// time-ordered list with a cursor follower.
//
// A zml file describes the engraved score page by page: pages, the systems on
// each page with their staff lines, the measures of each system and, inside
// each measure, timed events carrying notes, rests, time signatures and
// navigation symbols. Positions are fractions of the page, times are beats.
//
// Threads: main thread only. A zmlscore is loaded, built into a layout and a
// track set, and then discarded.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace pugi {
class xml_node;
}

class ScoreLayout;
struct ScoreTrackSet;

// Number of voice codes: 64 parts of 12 staves of 12 voices.
constexpr int32_t ZML_VOICE_MAXN = 9216;

// Item kinds.
constexpr int32_t ZML_UNKNOWN = 0;
constexpr int32_t ZML_NOTE = 1;
constexpr int32_t ZML_REST = 2;
constexpr int32_t ZML_MEASURE_END = 5;
constexpr int32_t ZML_TIMESIG = 0x10;
constexpr int32_t ZML_REPEAT_START = 0x1001;
constexpr int32_t ZML_REPEAT_END = 0x1002;
constexpr int32_t ZML_VOLTA_START = 0x1003;
constexpr int32_t ZML_VOLTA_END = 0x1004;
constexpr int32_t ZML_DA_CAPO = 0x1010;
constexpr int32_t ZML_TO_CODA = 0x1012;
constexpr int32_t ZML_CODA = 0x1013;
constexpr int32_t ZML_FINE = 0x1014;
constexpr int32_t ZML_DAL_SEGNO = 0x1020;
constexpr int32_t ZML_SEGNO = 0x1021;

// Limits a file must respect beyond the voice-code range: counts and ids
// above these are rejected rather than allocated.
constexpr int32_t ZML_MAX_COUNT = 10000;         // voices, count_page, count_sys, system id
constexpr int32_t ZML_MAX_SYSTEMS = 100000;      // system table entries over all pages
constexpr int32_t ZML_MAX_STAFF_ENTRIES = 1000000;  // staff entries over all systems
constexpr size_t ZML_MAX_FILE_SIZE = 64u << 20;
constexpr int32_t ZML_MAX_PLAY_ITEMS = 1 << 22;  // items in the playing order

class zmlscore;
struct zmlpage;
struct zmlsystem;
struct zmlmeasure;

// A rectangle in pixels of a page image.
struct zmlrect {
    double x = 0.0;
    double y = 0.0;
    double w = 0.0;
    double h = 0.0;

    double right() const { return x + w; }
    double bottom() const { return y + h; }
};

// One entry of the voice table.
struct zmlvoice {
    std::string name;
    int32_t voicecode = -1;  // voice + 12 * staff + 144 * part; -1 = no voice element filled it
    int32_t fifths = 0;
    std::string mode;
    std::string type;  // "muted" marks a muted voice
    int32_t sound = 0;  // instrument of the voice's events
};

// One child of an event, or an end-of-measure marker.
struct zmlitem {
    int32_t kind = ZML_UNKNOWN;
    int32_t voice = -1;  // voice-table index
    double vtime = 0.0;  // beats from the start of the score
    double rel = 0.0;    // beats from the start of the measure
    double delta = 0.0;  // beats since the previous item of the measure
    double dur = 0.0;
    uint8_t mute = 0;
    uint8_t sustain = 0;
    int32_t index = 0;  // position in score order
    uint8_t taken = 0;  // mark already acted on during expansion
    int32_t jumpTarget = -1;
    double x = 0.0;
    double y = 0.0;
    int32_t pitch = 0;  // note number; beats of a time signature; 0 for a rest
    int32_t denom = 0;  // beat type of a time signature; 1 for a rest at its measure's start
    uint8_t hidden = 0;
    zmlmeasure* measure = nullptr;

    // Reads one child node of an event; returns false (with the score's
    // error set) when the node breaks a limit.
    bool parse(const pugi::xml_node& node, zmlscore& score);
    // A square at the item's position, the line spacing of its voice wide.
    zmlrect pixelRect(int32_t W, int32_t H) const;
};

struct zmlmeasure {
    zmlsystem* system = nullptr;
    zmlmeasure* next = nullptr;  // following measure of the same system
    double top = 0.0;     // vertical range of the system (flattening)
    double bottom = 0.0;
    double x = 0.0;       // left edge, page fraction
    double bpm = 0.0;     // tempo from this measure on; 0.0 = no change
    std::vector<zmlitem> items;  // by vtime, equal times in file order

    bool parse(const pugi::xml_node& node, zmlscore& score);
    // Inserts before the first item with a greater vtime.
    void addItem(const zmlitem& item);
    void computeTimes(zmlscore& score, double& start, double& length);
    void collectItems(std::vector<zmlitem*>& out);
    zmlrect pixelRect(int32_t W, int32_t H) const;
};

// The staff lines of one voice inside one system.
struct zmlstaff {
    double y = 0.0;  // top line, page fraction
    double h = 0.0;  // top to bottom line, page fraction
    int32_t lines = 0;
    int32_t id = 0;  // voice-table index
    zmlsystem* system = nullptr;

    bool parse(const pugi::xml_node& node, zmlscore& score);
    zmlrect pixelRect(int32_t W, int32_t H) const;
};

struct zmlsystem {
    zmlpage* page = nullptr;
    std::vector<zmlmeasure> measures;
    std::vector<zmlstaff> staffs;  // indexed by voice-table index
    double x_start = 0.0;
    double x_end = 0.0;
    double y_begin = 0.0;
    double y_end = 0.0;

    bool parse(const pugi::xml_node& node, zmlscore& score);
    void computeTimes(zmlscore& score, double& start, double& length);
    void collectItems(std::vector<zmlitem*>& out);
    zmlrect pixelRect(int32_t W, int32_t H) const;
    // Distance of two staff lines of staff set i, page fraction; 0.0 for a
    // set of one line or an index outside the table.
    double lineSpacing(int32_t i) const;
};

struct zmlpage {
    double x = 0.0;
    double y = 0.0;
    double areaHeight = 1.0;
    double areaWidth = 1.0;
    int32_t id = -1;
    int32_t width = 720;
    int32_t height = 1200;
    zmlscore* score = nullptr;
    std::vector<zmlsystem> systems;

    bool parse(const pugi::xml_node& node, zmlscore& score);
    void computeTimes(zmlscore& score, double& start, double& length);
    void collectItems(std::vector<zmlitem*>& out);
    zmlrect pixelRect(int32_t W, int32_t H) const;
};

// One entry of the flattened list.
struct zmlflatevent {
    double time = 0.0;
    zmlitem* item = nullptr;
};

class zmlscore {
public:
    zmlscore();
    ~zmlscore();
    zmlscore(const zmlscore&) = delete;
    zmlscore& operator=(const zmlscore&) = delete;
    // Moving keeps every item where it is and renews the owner links.
    zmlscore(zmlscore&& other) noexcept;
    zmlscore& operator=(zmlscore&& other) noexcept;

    std::vector<zmlvoice> voices;
    std::array<int32_t, ZML_VOICE_MAXN> voiceMap;
    double tempo = 120.0;
    int32_t swing = 0;
    std::string title;
    double flatTime = 0.0;
    int32_t flatCursor = 0;
    uint8_t keepRepeatMarks = 0;
    std::vector<zmlpage> pages;
    std::vector<zmlitem*> scoreItems;
    std::vector<zmlitem*> playItems;
    std::vector<zmlflatevent> flatEvents;

    // Takes effect at the next load: a repeat is played only the first time,
    // also after a da capo or dal segno.
    void setKeepRepeatMarks(bool keep) { keepRepeatMarks = keep ? 1 : 0; }
    // Switches the reading trace on standard output on or off (on by default).
    void setTrace(bool on) { trace_ = on; }
    bool traceEnabled() const { return trace_; }

    // Reads a zml file. On failure prints one line naming the file and the
    // fault to standard error, keeps the previous contents and returns false.
    bool load(const std::string& path);
    // The same for a file already in memory; name is used in messages.
    bool loadFromMemory(const void* data, size_t size, const std::string& name);
    // What the last failed load found wrong (empty after a success).
    const std::string& lastError() const { return error_; }

    // The score's own title (<score title="...">, "" when it has none) from
    // a zml file, without loading the score, as UTF-8 text (to be shown;
    // the loaded score's `title` keeps the low byte of each character, as
    // all its texts do). On failure prints one line naming the file and the
    // fault to standard error, leaves `title` as it was and returns false.
    static bool readTitle(const std::string& path, std::string& title);
    static bool readTitleFromMemory(const void* data, size_t size, const std::string& name, std::string& title);

    // Steps of loading; each returns false with lastError set when the file
    // breaks a limit.
    bool parse(const pugi::xml_node& config);
    bool parseScore(const pugi::xml_node& score);

    // Passes run by load, in this order.
    void computeTimes();
    void collectItems();
    bool expandRepeats();

    // Fills a layout and a one-track set from the loaded score for a
    // selection of part, staff and voice (-1 = any). The layout's key is
    // that of the selected part and staff (see zmlscoreBuild.cpp).
    void buildLayoutAndTracks(ScoreLayout& layout, ScoreTrackSet& tracks, int32_t part,
                              int32_t staff, int32_t voice, bool includeRests);
    static bool matchesSelection(int32_t part, int32_t staff, int32_t voice, int32_t selPart,
                                 int32_t selStaff, int32_t selVoice);

    // Flattening and its follower.
    zmlscore& flatten(int32_t part, int32_t staff, int32_t voice);
    zmlscore& flattenVoices(int32_t count, const int32_t* voiceIndexes);
    void printFlattened();
    void seekFlat(double t);
    bool currentFlatPosition(double& x, double& top, double& bottom) const;
    bool nextFlatEvent(double& x, double& top, double& bottom) const;
    bool nextFlatMeasure(double& x, double& top, double& bottom) const;

    // Voice-table entry for an item's voice index, or null.
    const zmlvoice* voiceAt(int32_t index) const;

    // printf to standard output while the trace is on.
    void tracef(const char* format, ...) const __attribute__((format(printf, 2, 3)));
    // Records a reading fault; always returns false.
    bool fail(const std::string& message);
    // Counts staff entries against the score-wide budget.
    bool reserveStaffEntries(size_t count);
    bool reserveSystems(size_t count);

private:
    void relink();
    void resetFlatRanges(bool voiceList);

    bool trace_ = true;
    std::string error_;
    size_t staffEntries_ = 0;
    size_t systemEntries_ = 0;
};

// Kind code of a symbol or element text.
int32_t zmlSymbolCode(const std::string& text);
// Prints the short debug text of a kind to standard output.
void printZmlSymbol(int32_t kind, int32_t a, int32_t b);
// Prints a list of items, one line each, to standard output.
void printItemList(const std::vector<zmlitem*>& items);
// A byte text with the low 8 bits of each character.
std::string wideToNarrow(const std::wstring& text);

// Text and number reading of the file's values, exposed for tests.
namespace zmltext {
// UTF-8 text (as the XML parser hands it over) to one byte per character,
// keeping the low 8 bits of each character.
std::string narrow(const char* utf8);
// Base-10 integer: leading white space and a sign, digits up to the first
// character that does not fit; 0 when there are no digits; saturates.
int32_t readInt(const char* text);
// Decimal number in the same manner (digits, point, exponent); 0.0 when
// unreadable or out of range.
double readDecimal(const char* text);
}  // namespace zmltext
