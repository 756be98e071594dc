#pragma once

// Small zml documents built by the tests.

#include <string>
#include <vector>

#include "zmlscore.h"

namespace zmltest {

// A one-voice configuration: voice-table entry 1 is part 1, staff 0, voice 0.
inline std::string oneVoiceConfig(const std::string& extra = "<bpm>100</bpm>") {
    return "<config voices=\"1\">" + extra +
           "<part id=\"1\"><staff id=\"0\"><initial-key><fifths>0</fifths><mode>major</mode>"
           "</initial-key><voice id=\"0\" zml-voice=\"1\" zml_sound_2_use=\"7\">G</voice></staff>"
           "</part></config>";
}

// A score of one page and one system holding the given measures.
inline std::string oneSystemScore(const std::string& measures) {
    return "<score count_page=\"1\" title=\"T\"><page id=\"0\" count_sys=\"1\" width=\"600\" "
           "height=\"800\"><system id=\"0\" x_start=\"0.1\" x_end=\"0.9\" y_begin=\"0.1\" "
           "y_end=\"0.3\"><voices><voice id=\"1\" y=\"0.12\" h=\"0.04\" lines=\"5\"/></voices>" +
           measures + "</system></page></score>";
}

inline std::string document(const std::string& config, const std::string& score) {
    return "<?xml version=\"1.0\"?><root>" + config + score + "</root>";
}

// A 4/4 measure with one note per given pitch, a beat apart, starting at
// beat `start`; `marks` are symbol texts placed at the measure start, `endMarks`
// at its end.
inline std::string measure(double start, const std::vector<int>& pitches,
                           const std::vector<std::string>& marks = {},
                           const std::vector<std::string>& endMarks = {}, bool timeSignature = false) {
    std::string m = "<measure x=\"0.1\">";
    std::string first = "<event vtime=\"" + std::to_string(start) + "\">";
    if (timeSignature) first += "<ts voice=\"1\" x=\"0.1\" y=\"0.1\" beats=\"4\" denom=\"4\"/>";
    for (const std::string& mark : marks) first += "<symbol voice=\"1\" x=\"0.1\" y=\"0.1\">" + mark + "</symbol>";
    m += first + "</event>";
    for (size_t i = 0; i < pitches.size(); ++i)
        m += "<event vtime=\"" + std::to_string(start + static_cast<double>(i)) +
             "\"><note voice=\"1\" dur=\"1\" x=\"0.5\" y=\"0.15\" pitch=\"" + std::to_string(pitches[i]) +
             "\"/></event>";
    if (!endMarks.empty()) {
        m += "<event vtime=\"" + std::to_string(start + 4) + "\">";
        for (const std::string& mark : endMarks)
            m += "<symbol voice=\"1\" x=\"0.1\" y=\"0.1\">" + mark + "</symbol>";
        m += "</event>";
    }
    return m + "</measure>";
}

inline bool loadText(zmlscore& score, const std::string& text) {
    score.setTrace(false);
    return score.loadFromMemory(text.data(), text.size(), "test.zml");
}

// Pitches of the played notes in playing order.
inline std::vector<int> playedPitches(const zmlscore& score) {
    std::vector<int> out;
    for (const zmlitem* item : score.playItems)
        if (item->kind == ZML_NOTE) out.push_back(item->pitch);
    return out;
}

}  // namespace zmltest
