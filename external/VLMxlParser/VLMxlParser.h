// The MusicXML reader: reads a partwise MusicXML score (plain text, or a
// compressed .mxl archive) into an MxlScore and finalises it.
//
// Every failure returns null with a one-line errorText naming the file and
// the problem: a file that cannot be opened ("File not found."), a damaged
// archive, text that is not well-formed XML (with its line) or a file that
// holds no partwise score. Questionable values that can be passed over are
// reported in warnings. The trace of what is read goes to the logger of
// MxlTrace.h, off by default.
#pragma once

#include "MxlFinalise.h"
#include "MxlModel.h"

#include "KLXmlParser.h"
#include "WFPtr.h"
#include "WFString.h"

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

class VLMxlParser {
public:
    VLMxlParser();
    ~VLMxlParser();
    VLMxlParser(const VLMxlParser&) = delete;
    VLMxlParser& operator=(const VLMxlParser&) = delete;

    // Reads and finalises the score of the file. The caller owns and deletes
    // the result; null on failure (see errorText).
    MxlScore* parse(const char* path);
    // The same for a path of wide characters (each narrowed to its low byte).
    MxlScore* parseWide(const WFString& path);
    // The same for a file already in memory; the name is used in messages.
    MxlScore* parseBytes(const char* data, size_t length, const char* name);

    static bool fileExists(const char* path);
    void addWarning(const std::string& text);
    // Prints the error text (or "No error.") and every warning.
    void printErrors(FILE* out = stdout) const;

    // Element readers, each over the child parser of its element.
    void _parse_score_partwise(const WFPtr<KLXmlParser>& reader);
    void _parse_defaults(const WFPtr<KLXmlParser>& reader);
    void _parse_page_layout(const WFPtr<KLXmlParser>& reader, MxlPageLayout& layout);
    void _parse_system_layout(const WFPtr<KLXmlParser>& reader, MxlSystemLayout& layout);
    void _parse_staff_layout(const WFPtr<KLXmlParser>& reader, MxlStaffSetting& setting);
    void _parse_part(const WFPtr<KLXmlParser>& reader, int partIndex);
    void _parse_measure(const WFPtr<KLXmlParser>& reader, MxlMeasure& measure);
    void _parse_measure_attributes(const WFPtr<KLXmlParser>& reader, MxlMeasure& measure);
    void _parse_measure_note(const WFPtr<KLXmlParser>& reader, MxlNote& note);
    void _parse_measure_direction(const WFPtr<KLXmlParser>& reader, MxlMeasure& measure);
    // Vowel class ("i", "e", "a", "o", "u" or empty) of a lyric syllable.
    static std::string _lyric_vowel(WFString text);

    std::string errorText;             // last failure; "File not found." when the file did not open
    std::vector<std::string> warnings; // collected while reading, in order
    MxlScore* score;                   // the score being read (owned by the caller once returned)
    int32_t divisions;                 // divisions per quarter in force
    int32_t noteCounter;               // next orderKey
    MxlStaffSetting staffLayouts[kMxlMaxStaff + 1]; // current setting by staff number
    MxlSystemLayout systemLayout;      // current system layout
    MxlPageLayout pageLayout;          // current page layout
    bool swing;                        // a words direction said "swing"

private:
    MxlScore* read(const char* data, size_t length, const std::string& name);
    // next() on a reader; a malformed level is remembered as the failure.
    bool nextChild(const WFPtr<KLXmlParser>& reader);
    // A warning about a value, with the part and measure being read.
    void warnAt(const std::string& text);
    // Reads a decimal content or attribute rounded to a whole number; false
    // (with a warning) when the text is not a number.
    bool decimalInt(const std::string& text, const char* what, int32_t* value);
    void readPartList(const WFPtr<KLXmlParser>& reader);
    void readPart(const WFPtr<KLXmlParser>& reader);
    void readPrint(const WFPtr<KLXmlParser>& reader, MxlMeasure& measure);
    void readNote(const WFPtr<KLXmlParser>& reader, MxlMeasure& measure);
    void readBackupOrForward(const WFPtr<KLXmlParser>& reader, MxlMeasure& measure, bool backup);
    void readMetronome(const WFPtr<KLXmlParser>& reader, MxlMeasure& measure);
    void appendEntry(MxlMeasure& measure, MxlNote& entry);

    std::string failure;   // first malformed level met while reading
    int currentPart;       // part index being read, -1 outside parts
    int currentMeasure;    // measure number being read, -1 outside measures
    bool entriesCapped;    // the entry limit was reached and reported
    bool warningsCapped;   // the warning limit was reached and reported
};

// Removes trailing, then leading white space in place; returns the string.
std::string& mxlTrim(std::string& text);
std::string& mxlTrimLeft(std::string& text);
std::string& mxlTrimRight(std::string& text);
// Replaces every "&apos;" by "'" in place; returns a copy of the result.
WFString mxlUnescapeApos(WFString& text);
