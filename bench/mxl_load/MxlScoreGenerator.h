// The long MusicXML score of the loading benchmarks: 4 parts of 2000
// measures of 4/4 at 96 BPM, written with page, system and note positions;
// each measure holds quarters, eighths, a chord, two tied eighths, a rest
// and a second voice after a backup.
#pragma once

#include <string>

namespace mxlbench {

// The part list and the part bodies in scoreText() both loop up to this count, so the two stay in
// step when it changes.
constexpr int kParts = 4;
// Measures in each part. A measure writes eight pitched notes and a rest, so the score has 4 x
// 2000 x 9 = 72,000 note elements.
constexpr int kMeasures = 2000;

// One part: 4/4 at 4 divisions, a system every 4 measures and a page every
// 24; each measure holds a pattern of quarters, eighths, a chord, two tied
// eighths, a rest and a second voice after a backup.
inline std::string partText(int part)
{
    static const char* const steps[] = {"C", "D", "E", "F", "G", "A", "B"};
    std::string text = "<part id=\"P" + std::to_string(part + 1) + "\">\n";
    // Appends one note to text, so the order of the calls is the order in the score. The index i
    // picks step, octave and height: with i = 9 in part 1 the step is steps[2], "E", and the
    // octave 3 + (1 + 1) % 3 = 5. Octaves stay within 3 to 5.
    auto note = [&](int i, int duration, const char* type, int voice, const char* extra,
                    int x) {
        text += "<note default-x=\"" + std::to_string(x) + "\" default-y=\"-" +
                std::to_string(10 + i % 30) + "\">";
        text += extra;
        text += "<pitch><step>";
        text += steps[i % 7];
        text += "</step><octave>" + std::to_string(3 + (i / 7 + part) % 3) +
                "</octave></pitch><duration>" + std::to_string(duration) +
                "</duration><voice>" + std::to_string(voice) + "</voice><type>" + type +
                "</type><stem>up</stem></note>\n";
    };
    for (int m = 0; m < kMeasures; ++m) {
        // Widths cycle through 220 to 260. Four measures in a row add up to 940 to 980, which fits
        // the 1030 between the page's side margins.
        text += "<measure number=\"" + std::to_string(m + 1) + "\" width=\"" +
                std::to_string(220 + m % 5 * 10) + "\">\n";
        // The page test comes first because a multiple of 24 is also one of 4: measure index 24
        // starts a page, index 4 only a system.
        if (m % 24 == 0 && m > 0)
            text += "<print new-page=\"yes\"/>\n";
        else if (m % 4 == 0 && m > 0)
            text += "<print new-system=\"yes\"><system-layout><system-distance>110"
                    "</system-distance></system-layout></print>\n";
        if (m == 0)
            text += "<attributes><divisions>4</divisions><key><fifths>1</fifths></key><time>"
                    "<beats>4</beats><beat-type>4</beat-type></time><clef><sign>G</sign>"
                    "<line>2</line></clef></attributes>\n"
                    "<direction><direction-type><metronome><beat-unit>quarter</beat-unit>"
                    "<per-minute>96</per-minute></metronome></direction-type>"
                    "<sound tempo=\"96\"/></direction>\n";
        const int i = m * 5 + part;
        note(i, 4, "quarter", 1, "", 20);
        // The chord mark makes this note share the onset of the one before it, so its duration
        // does not advance the measure.
        note(i + 2, 4, "quarter", 1, "<chord/>", 20);
        note(i + 1, 2, "eighth", 1, "", 70);
        note(i + 2, 2, "eighth", 1, "", 100);
        text += "<note default-x=\"130\"><rest/><duration>4</duration><voice>1</voice>"
                "<type>quarter</type></note>\n";
        note(i + 3, 2, "eighth", 1, "<tie type=\"start\"/>", 170);
        // The same index as the call before gives the same pitch, which the tie needs.
        note(i + 3, 2, "eighth", 1, "<tie type=\"stop\"/>", 195);
        // Voice 1 has filled the measure (4 + 2 + 2 + 4 + 2 + 2 = 16 divisions), so going back 16
        // puts voice 2 at its start; two halves of 8 fill it again.
        text += "<backup><duration>16</duration></backup>\n";
        note(i + 4, 8, "half", 2, "", 20);
        note(i + 4, 8, "half", 2, "", 120);
        text += "</measure>\n";
    }
    return text + "</part>\n";
}

// The first call builds the text and later ones return the same string, valid until the program
// exits. Call it before a timed loop, or the building is timed too.
inline const std::string& scoreText()
{
    static const std::string text = [] {
        std::string t = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<score-partwise version=\"3.1\">\n"
                        "<movement-title>Generated</movement-title>\n"
                        "<defaults><page-layout><page-height>1697</page-height><page-width>1200"
                        "</page-width><page-margins type=\"both\"><left-margin>85</left-margin>"
                        "<right-margin>85</right-margin><top-margin>85</top-margin><bottom-margin>85"
                        "</bottom-margin></page-margins></page-layout><system-layout><system-margins>"
                        "<left-margin>0</left-margin><right-margin>0</right-margin></system-margins>"
                        "<system-distance>110</system-distance><top-system-distance>70"
                        "</top-system-distance></system-layout><staff-layout><staff-distance>65"
                        "</staff-distance></staff-layout></defaults>\n<part-list>\n";
        // These ids must match the ones partText() writes, P1 for part 0.
        for (int p = 0; p < kParts; ++p)
            t += "<score-part id=\"P" + std::to_string(p + 1) + "\"><part-name>Part " +
                 std::to_string(p + 1) + "</part-name></score-part>\n";
        t += "</part-list>\n";
        for (int p = 0; p < kParts; ++p)
            t += partText(p);
        return t + "</score-partwise>\n";
    }();
    return text;
}

} // namespace mxlbench
