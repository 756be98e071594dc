/*
 * Turns the text of an expected-notes file into a tempo and a list of notes in a single pass over
 * its lines. The header must come before the first note row, while the tempo line may stand
 * anywhere. The first bad value ends the pass, and notes read before it stay in the output, so the
 * output is complete only when the parser returns true.
 */
#include "EvalCsv.h"

#include "../common/ToolText.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <sstream>

namespace {

using tooltext::trim;

bool toDouble(const std::string& s, double& v) { return tooltext::parseDouble(trim(s), v); }

bool toInt(const std::string& s, int& v) { return tooltext::parseInt(trim(s), v, 2147483647L); }

}  // namespace

bool parseEvalCsv(const std::string& text, EvalCsv& out, std::string& error) {
  out = EvalCsv{};
  std::istringstream in(text);
  std::string raw;
  int lineNo = 0;
  bool header = false;
  // Returns false so that a check can set the message and leave the parser in one statement;
  // lineNo is captured by reference and names the current line.
  auto fail = [&](const std::string& what) {
    error = "line " + std::to_string(lineNo) + ": " + what;
    return false;
  };
  while (std::getline(in, raw)) {
    ++lineNo;
    const std::string line = trim(raw);
    if (line.empty()) continue;
    if (line[0] == '#') {
      std::istringstream words(line.substr(1));
      std::string key, value, rest;
      words >> key;
      if (key != "tempo") continue;
      words >> value;
      double q = 0;
      // The last test refuses a further word, so "# tempo 90 bpm" is an error. A later tempo line
      // replaces an earlier one.
      if (!toDouble(value, q) || q <= 0.0 || (words >> rest)) return fail("bad tempo '" + trim(line) + "'");
      out.quartersPerMinute = q;
      continue;
    }
    std::vector<std::string> fields = tooltext::splitFields(line);
    if (!line.empty() && line.back() == ',') fields.push_back("");
    if (!header) {
      if (fields.size() < 4 || fields[0] != "id" || fields[1] != "start_beat" || fields[2] != "length_beats" ||
          fields[3] != "pitch" || (fields.size() >= 5 && fields[4] != "type") || fields.size() > 5)
        return fail("expected the header id,start_beat,length_beats,pitch,type, got '" + line + "'");
      header = true;
      continue;
    }
    if (fields.size() < 4 || fields.size() > 5) return fail("expected 4 or 5 fields, got '" + line + "'");
    EvalCsvNote n;
    if (!toInt(fields[0], n.id)) return fail("bad id '" + fields[0] + "'");
    if (!toDouble(fields[1], n.start)) return fail("bad start_beat '" + fields[1] + "'");
    if (!toDouble(fields[2], n.length) || n.length <= 0.0) return fail("bad length_beats '" + fields[2] + "'");
    if (!toInt(fields[3], n.pitch) || n.pitch < 0 || n.pitch > 127) return fail("bad pitch '" + fields[3] + "'");
    // An empty fifth field counts as a missing one and leaves the type at its default of 2.
    if (fields.size() == 5 && !fields[4].empty()) {
      if (!toInt(fields[4], n.type) || n.type < 1 || n.type > 4) return fail("bad type '" + fields[4] + "'");
    }
    out.notes.push_back(n);
  }
  if (!header) {
    error = "no header line id,start_beat,length_beats,pitch,type";
    return false;
  }
  // Zero is the starting value and a tempo line must be above it, so this means that no tempo line
  // was seen.
  if (out.quartersPerMinute <= 0.0) {
    error = "no '# tempo <quarter notes per minute>' line";
    return false;
  }
  return true;
}
