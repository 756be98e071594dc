// The MusicXML score model: what the reader stores and the finalising pass
// completes. Layout distances are whole MusicXML tenths, durations are
// divisions as written, finalised times are beats (a quarter note is one
// beat). Texts are byte strings, lists own their elements by value.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Upper limits on what a file may make the reader build.
constexpr int kMxlMaxStaff = 9;            // staff numbers 0..9 index the staff tables
constexpr int kMxlMaxClef = 7;             // clef numbers 0..7 index a measure's clefs
constexpr int kMxlMaxVoice = 9;            // voices 0..9
constexpr int kMxlMaxMeasureNumber = 9999; // highest measure number accepted
constexpr int kMxlMaxParts = 128;          // score-parts kept from a part list
constexpr int kMxlMaxMeasureSlots = 200000; // measure slots of all parts together
constexpr int kMxlMaxEntries = 1000000;    // notes, backups and forwards in a file
constexpr int kMxlMaxWarnings = 1000;      // warnings kept; later ones are counted only

struct MxlPageSize {
    int32_t height = 0;
    int32_t width = 0;

    bool isValid() const { return height > 0 && width > 0; }
};

struct MxlPageLayout {
    MxlPageSize size;
    int32_t leftMargin = 0;
    int32_t rightMargin = 0;
    int32_t topMargin = 0;
    int32_t bottomMargin = 0;
};

struct MxlSystemLayout {
    int32_t topSystemDistance = -1; // -1 = not given
    int32_t systemDistance = -1;    // -1 = not given
    int32_t leftMargin = 0;
    int32_t rightMargin = 0;

    bool isValid() const { return systemDistance > 0; }
};

struct MxlStaffSetting {
    bool printObject = true;
    bool explicitlySet = false;
    int32_t number = 1;
    int32_t staffDistance = 0;
    int32_t leftMargin = 0;
    int32_t rightMargin = 0;
    int32_t staffSize = 100; // percent
    int32_t staffLines = 5;
    bool detailsSet = false;
};

struct MxlClef {
    uint8_t sign = 0xFF; // character of the clef sign; 0xFF = no clef
    int32_t line = 2;
    int32_t octaveChange = 0;

    bool isValid() const { return static_cast<int8_t>(sign) > 0; }
};

enum MxlNoteKind : int32_t {
    kMxlPitched = 0,
    kMxlBackup = 1,
    kMxlForward = 2,
    kMxlRest = 3,
    kMxlChord = 4,
    kMxlGrace = 5,
};

struct MxlNote {
    int32_t kind = kMxlPitched;
    int32_t orderKey = 0;
    bool printObject = true;
    int32_t part = -1;
    int32_t staff = -1;
    int32_t voice = -1;
    int32_t yOffset = 0;
    MxlClef clef;
    int32_t x = 0;
    int32_t y = 0;
    int32_t duration = 0;
    // The divisions in force where the reader met the entry (0: not known,
    // the finalising pass then takes those of the measure): a divisions
    // change in the middle of a measure does not change the notes before it.
    int32_t divisions = 0;
    std::string vowel;
    std::string instrumentId;
    int32_t pitch = 0;
    std::string pitchName;
    uint8_t step = 0;
    int32_t stepSemitone = 0;
    int32_t octave = 0;
    int32_t alter = 0;
    std::string typeText;
    int32_t typeLength = 0;
    bool tied = false;
    int32_t tieState = 0; // 1 starts, 2 stops, 3 both
    bool dotted = false;
    bool stemUp = false;
    int32_t accidental = 0;
    bool slur = false;
    bool slurStart = false;
    bool hasLyric = false;
    int32_t bendAlter = 0;
    std::string lyricText;
    std::string syllabic;
    std::string lyricRaw;
    double startBeat = 0.0;
    double lengthBeats = 0.0;
    double soundingPitch = 0.0;

    void setBackup(int32_t d) { kind = kMxlBackup; duration = d; }
    void setForward(int32_t d) { kind = kMxlForward; duration = d; }
    int32_t getKind() const { return kind; }
};

struct MxlMeasure {
    MxlSystemLayout systemLayout;
    std::vector<MxlStaffSetting> staffLayouts;
    MxlClef clefs[kMxlMaxClef + 1];
    bool newPage = false;
    bool newSystem = false;
    bool staffLayoutChanged = false;
    bool clefChanged = false;
    bool keyChanged = false;
    bool parsed = false;
    MxlPageLayout pageLayout;
    bool implicit = false;
    bool tempoChanged = false;
    bool multipleRest = false;
    bool timeChanged = false;
    int32_t beats = 0;
    int32_t beatType = 0;
    std::vector<MxlNote> notes;
    std::vector<int32_t> staffTops;
    std::vector<int32_t> staffHeights;
    int32_t number = 0;
    int32_t width = 0;
    int32_t divisions = 0; // 0 = not given in this measure
    int32_t transposeChanged = 0;
    int32_t keyTonic = 0;
    int32_t keyFifths = -100; // -100 = no key given
    int32_t octaveChange = 0;
    int32_t diatonic = 0;
    int32_t chromatic = 0;
    float tempo = 0.0f;
    float quarterTempo = 0.0f;
    float secondsPerQuarter = 0.0f;
    std::string keyMode;

    MxlMeasure() = default;
    MxlMeasure(const MxlMeasure&) = default;
    MxlMeasure& operator=(const MxlMeasure&) = default;
    // Moving hands over the lists and the key mode and leaves them empty in
    // the source; every other field is copied.
    MxlMeasure(MxlMeasure&& other) noexcept;
    MxlMeasure& operator=(MxlMeasure&& other) noexcept;

    void markParsed() { parsed = true; }
    bool isParsed() const { return parsed; }
    void setStaffLayout(const MxlStaffSetting& setting);
    void setStaffDetails(int32_t staffNumber, int32_t lines, int32_t size, bool printObject,
                         MxlStaffSetting base);
    // The staff setting of this measure with the given number, or null.
    const MxlStaffSetting* findStaffSetting(int32_t staffNumber) const;
    // Inserts a copy before the first note that starts later, so notes with
    // equal starts keep their insertion order. The notes are in order of
    // start (every insertion keeps them so).
    void insertNoteSorted(const MxlNote& note);
};

struct MxlPart {
    std::string name;
    std::string id;
    std::vector<MxlMeasure> measures;
};

struct MxlScore {
    std::string title;
    std::string artist;
    std::vector<MxlPart> parts;
    MxlPageLayout pageLayout;
    MxlSystemLayout systemLayout;
    MxlStaffSetting staffLayout;
    bool swing = false;

    // A copy of the name of the part with that index; empty when there is none.
    std::string partName(int index) const;
};
