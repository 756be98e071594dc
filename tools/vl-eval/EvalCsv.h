// Reader of the expected-notes file of vl-eval:
//
//   # tempo <quarter notes per minute>
//   id,start_beat,length_beats,pitch,type
//   1,0,1,64,2
//   ...
//
// pitch is a MIDI note number (0 for a rest); type, the evaluation type 1 to
// 4, may be left out (2). Rows with the same start beat form a chord. Other
// lines starting with '#' and empty lines are ignored.
#pragma once

#include <string>
#include <vector>

struct EvalCsvNote {
  int id = 0;
  double start = 0.0;
  double length = 0.0;
  int pitch = 0;
  int type = 2;
};

struct EvalCsv {
  double quartersPerMinute = 0.0;
  std::vector<EvalCsvNote> notes;
};

// Parses text; on failure returns false and sets error to a message naming
// the line and the value that was wrong.
bool parseEvalCsv(const std::string& text, EvalCsv& out, std::string& error);
