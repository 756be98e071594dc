// The evaluator against takes made by the synthesizer and sequencer (the
// take is the synthesizer's output fed back as input, timed by the
// sequencer's beat), by the vl-eval tool, and by fluidsynth guitar programs.
#include "TGX_Evaluator.h"

#include "EvaluatorTakes.h"
#include "FluidsynthTakes.h"
#include "TestSignals.h"

#include <gtest/gtest.h>

#include <sndfile.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#ifdef VL_EVAL_WITH_AUDIO
#include "TGX_EngineAdapters.h"
#include "VLAudioEngine.h"
#include "VLInstOsc.h"
#include "VLOfflineDriver.h"
#include "VLSynth.h"
#include "VLSynthPlayer.h"
#endif

namespace fs = std::filesystem;
using evaltest::Recorder;
using evaltest::readWavMono;
using evaltest::TakeNote;

namespace {

// The process id in the name keeps two runs of the tests at the same time out of each other's
// files; an existing directory is simply reused.
fs::path scratchDir(const std::string& name) {
  const fs::path dir = fs::temp_directory_path() / ("vl-eval-test-" + name + "-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  return dir;
}

// Samples are stored as floats, so the take reaches the tool without rounding to integers or
// clipping at full scale. With one channel a frame is one sample, and a short write counts as
// failure.
bool writeWav(const fs::path& path, const std::vector<float>& x) {
  SF_INFO info{};
  info.channels = 1;
  info.samplerate = 44100;
  info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
  SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
  if (!f) return false;
  const bool ok = sf_writef_float(f, x.data(), sf_count_t(x.size())) == sf_count_t(x.size());
  sf_close(f);
  return ok;
}

// The tempo line is in quarter notes per minute while the tests mostly reckon in beats per second,
// so a caller holding the latter multiplies by 60: 1.5 becomes 90.
std::string csvOf(const std::vector<TakeNote>& notes, double qpm) {
  std::ostringstream s;
  s << "# tempo " << qpm << "\nid,start_beat,length_beats,pitch,type\n";
  for (const auto& n : notes) s << n.id << "," << n.start << "," << n.length << "," << n.pitch << "," << n.type << "\n";
  return s.str();
}

// A status of -1 covers both a tool that could not be started and one that ended without a normal
// exit, so a check for 0 fails in either case.
struct ToolRun {
  int status = -1;
  std::string out;
};

#ifdef VL_EVAL_TOOL
ToolRun runTool(const std::string& args) {
  ToolRun run;
  // Standard error is folded into standard output so that the tests can look for error messages
  // and result lines in the same string.
  const std::string cmd = std::string(VL_EVAL_TOOL) + " " + args + " 2>&1";
  FILE* p = ::popen(cmd.c_str(), "r");
  if (!p) return run;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) run.out.append(buf, n);
  // The pipe has been read to its end before this wait; a tool still writing into a closed or full
  // pipe could be killed or stall.
  const int st = ::pclose(p);
  run.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return run;
}

// The result lines: id -> (hit, deviation).
std::map<int, std::pair<int, double>> resultsOf(const std::string& out) {
  std::map<int, std::pair<int, double>> r;
  std::istringstream in(out);
  std::string line;
  while (std::getline(in, line)) {
    int id, hit;
    double dev;
    // The match starts at the first character of the line, so an "onsetResult" line is passed
    // over. A repeated id would overwrite its earlier entry, so the map's size counts distinct
    // notes.
    if (std::sscanf(line.c_str(), "result %d %d %lf", &id, &hit, &dev) == 3) r[id] = {hit, dev};
  }
  return r;
}
#endif

}  // namespace

#ifdef VL_EVAL_WITH_AUDIO
namespace {

// Plays the notes through an oscillator instrument of the synthesizer and
// feeds its output, block by block, to the evaluator with the sequencer's
// beat, as the audio engine feeds the live input. Notes are expected with
// tempo 0 (taken from the sequencer) when noteTempo is 0. Pitches are MIDI
// notes, as the evaluator takes them; the synthesizer counts from C0 = 0,
// so it is handed the pitch - 12, as the score game hands it score pitches.
std::vector<NoteResult> synthLoopback(const std::vector<TakeNote>& played, const std::vector<TakeNote>& expected,
                                      double bps, float noteTempo, Recorder& rec) {
  VLSynth synth(64, 96, 44100);
  auto osc = std::make_unique<VLInstOsc>();
  const int levels[] = {60, 52, 35, 23, 20, 43, 20};
  // The count must equal the length of levels, since the array is passed without its size.
  osc->addHarmonics(7, levels);
  osc->setRelease(2000);
  // release() gives up ownership here: from this point the unique_ptr no longer deletes the
  // instrument.
  synth.add_instrument(osc.release());
  VLSynthPlayer player(&synth);
  player.setRenderEnabled(true);
  player.setBaseTempo(bps);
  player.setTempo(bps);
  double end = 0;
  for (const auto& n : played) {
    end = std::max(end, n.start + n.length);
    // Rests have pitch 0 and send no event, but they have already been counted into end, so a rest
    // that closes the take still gets its full time.
    if (n.pitch <= 0) continue;
    VLMessage m;
    m.type = kVLMessagePlayNote;
    m.beat = n.start;
    m.lengthBeats = n.length;
    m.pitch = n.pitch - 12;
    m.velocity = 100;
    m.instrument = 0;
    player.insertEvent(m, 0);
  }
  VLMessage last;  // the end of the take, a little after the last note
  last.type = kVLMessageNoteOff;
  last.beat = end + 2.0;
  last.pitch = 0;
  player.insertEvent(last, 0);
  player.commitEvents();

  // The order matters: the tempo provider is in place before the notes and the grid, because with
  // a noteTempo of 0 the tempo has to come from the player; the grid is built once all notes are
  // known; and reset to beat 0 comes before the player starts.
  TGX_Evaluator ev;
  TGX_PlayerTempo tempo(player);
  ev.setTempoProvider(&tempo);
  TGX_AudioLogSink log;
  ev.setTraceSink(&log);
  // The start comes before the pitch here, while VLAudioEngine::addExpectedNote takes the pitch
  // first. Numbers convert silently between the two types, so swapped arguments would still
  // compile.
  for (const auto& n : expected) ev.addExpectedNote(n.type, n.id, n.start, n.pitch, n.length, noteTempo);
  ev.buildGrid();
  ev.setEvaluationListener(&rec);
  ev.reset(0.0);
  player.play();
  std::vector<float> stereo(1024), mono(512);
  // One beat more than the closing event needs. For eight one-beat notes from beat 1, end is 9,
  // the closing event falls on beat 11 and the limit on beat 12: 6 s at 2 beats per second, or
  // 264600 frames.
  const long long limit = (long long)((end + 3.0) / bps * 44100);
  for (long long done = 0; done < limit;) {
    // Clearing the buffer keeps samples of the previous block from mixing into this one.
    std::fill(stereo.begin(), stereo.end(), 0.0f);
    // The player decides how many frames the block has. Rendering, the mono copy, collect and the
    // loop count all use n rather than 512, so sound and beat stay in step.
    const int n = player.process(512);
    const double beat = player.currentBeat();
    // This tempo is the block's number and hides the provider of the same name declared above the
    // loop.
    const double tempo = player.tempo();
    player.renderStereo(n, stereo.data());
    // The output is interleaved, left then right; the left channel stands in for the mono input.
    for (int i = 0; i < n; ++i) mono[i] = stereo[2 * i];
    ev.collect(beat, n, mono.data(), tempo);
    done += n;
  }
  return ev.getResults();
}

}  // namespace

TEST(TGX_EvaluatorLoopback, SynthesizedNotesHitAndASemitoneOffMisses) {
  const double bps = 2.0;
  std::vector<TakeNote> notes;
  // No pitch here is a semitone above another, even with octaves ignored, so a note still ringing
  // cannot stand in for one of the shifted notes expected below.
  const int melody[] = {45, 52, 57, 60, 64, 69, 62, 55};
  for (int i = 0; i < 8; ++i) notes.push_back({i + 1, 1.0 + i, 1.0, melody[i], 2});
  for (float noteTempo : {float(bps), 0.0f}) {
    for (int shift : {0, 1}) {
      std::vector<TakeNote> expected = notes;
      // The expected notes move, not the played ones, so both shifts are judged against the same
      // music.
      for (auto& n : expected) n.pitch += shift;
      Recorder rec;
      const auto results = synthLoopback(notes, expected, bps, noteTempo, rec);
      ASSERT_EQ(results.size(), notes.size());
      for (const auto& r : results) {
        EXPECT_EQ(r.hit, shift == 0) << "note " << r.noteId << " shifted by " << shift << ", note tempo " << noteTempo;
        // The onset is checked just for the right notes; a missed note has no meaningful onset to
        // compare.
        if (shift == 0) evaltest::expectOnsetNear(r.onsetDeviation, bps);
      }
    }
  }
}

TEST(TGX_EvaluatorLoopback, SynthesizedChordsAndRests) {
  const double bps = 2.0;
  std::vector<TakeNote> played = {{1, 1.0, 2.0, 48, 4}, {2, 1.0, 2.0, 55, 4}, {3, 1.0, 2.0, 64, 4},
                                  {5, 5.0, 2.0, 45, 4}, {6, 5.0, 2.0, 52, 4}, {7, 5.0, 2.0, 61, 4}};
  std::vector<TakeNote> expected = played;
  // It begins a quarter beat after the first chord ends at beat 3 and stops a quarter beat before
  // the second starts at beat 5. At 2 beats per second that is 0.125 s for the chord to fade.
  expected.push_back({4, 3.25, 1.5, 0, 2});  // a silent rest between the chords
  Recorder rec;
  auto results = synthLoopback(played, expected, bps, float(bps), rec);
  ASSERT_EQ(results.size(), expected.size());
  for (const auto& r : results) EXPECT_TRUE(r.hit) << "note " << r.noteId;

  std::vector<TakeNote> over = played;
  // From beat 3 to 5 this covers the whole rest, 3.25 to 4.75. Its id is not among the expected
  // notes, so the number of results stays the same.
  over.push_back({9, 3.0, 2.0, 57, 2});  // the rest played over
  Recorder rec2;
  results = synthLoopback(over, expected, bps, float(bps), rec2);
  ASSERT_EQ(results.size(), expected.size());
  for (const auto& r : results) {
    if (r.noteId == 4) {
      EXPECT_FALSE(r.hit) << "a rest played over";
    }
  }

  std::vector<TakeNote> wrong = expected;
  // The rest keeps its pitch of 0; raised by one it would no longer be a rest. It is also left out
  // of the check below, since it is still silent and rightly a hit.
  for (auto& n : wrong)
    if (n.pitch > 0) n.pitch += 1;
  Recorder rec3;
  results = synthLoopback(played, wrong, bps, float(bps), rec3);
  ASSERT_EQ(results.size(), wrong.size());
  for (const auto& r : results) {
    if (r.noteId != 4) {
      EXPECT_FALSE(r.hit) << "chord note " << r.noteId << " a semitone off";
    }
  }
}

TEST(TGX_EvaluatorLoopback, TraceLinesReachTheAudioLogOnlyWhenItIsOn) {
  TGX_AudioLogSink sink;
  // The log is shared by the whole process, so lines left by earlier tests are thrown away before
  // counting.
  VLAudioLog::shared().drain([](const char*) {});
  for (bool on : {false, true}) {
    VLAudioLog::shared().setEnabled(on);
    TGX_Evaluator ev;
    ev.setTraceSink(&sink);
    ev.addExpectedNote(2, 1, 0.0, 60, 1.0, 2.0f);
    ev.buildGrid();
    std::vector<std::string> lines;
    VLAudioLog::shared().drain([&](const char* l) { lines.emplace_back(l); });
    // Switched off before the check, so the log is left off for later tests whatever the outcome.
    VLAudioLog::shared().setEnabled(false);
    bool grid = false;
    for (const auto& l : lines) grid = grid || l.find("BT ") != std::string::npos;
    EXPECT_EQ(grid, on) << "log " << (on ? "on" : "off");
  }
}
#endif  // VL_EVAL_WITH_AUDIO

#ifdef VL_EVAL_TOOL
TEST(TGX_EvaluatorTool, PrintsListenerCallsAndOneResultPerNote) {
  const unsigned seed = testsignals::printedSeed();
  const fs::path dir = scratchDir("tool");
  const double bps = 1.5;
  std::vector<TakeNote> notes = {{7, 1.0, 1.0, 52, 2}, {8, 2.0, 1.0, 57, 2}, {9, 3.0, 1.0, 0, 2}};
  std::vector<TakeNote> played = {notes[0], notes[1]};
  ASSERT_TRUE(writeWav(dir / "take.wav", evaltest::pluckedTake(played, bps, seed, 40.0)));
  // The temporary stream closes at the end of the statement, so the file is complete before the
  // tool opens it.
  std::ofstream(dir / "expected.csv") << csvOf(notes, bps * 60);
  const ToolRun run = runTool((dir / "take.wav").string() + " " + (dir / "expected.csv").string() +
                              " --offset 0.0 --sensitivity 1");
  ASSERT_EQ(run.status, 0) << run.out;
  EXPECT_NE(run.out.find("noteStarted 7 52"), std::string::npos);
  EXPECT_NE(run.out.find("onsetResult 7 "), std::string::npos);
  EXPECT_NE(run.out.find("timingResult 8 "), std::string::npos);
  const auto results = resultsOf(run.out);
  ASSERT_EQ(results.size(), 3u) << run.out;
  // Note 9 is the rest: nothing is played for it, which makes it a hit.
  for (int id : {7, 8, 9}) EXPECT_EQ(results.at(id).first, 1) << "note " << id;
  evaltest::expectOnsetNear(results.at(7).second, bps);
  fs::remove_all(dir);
}

TEST(TGX_EvaluatorTool, RefusesBadInputWithAMessage) {
  const fs::path dir = scratchDir("bad");
  // A valid second of silence, so a refusal in the loop must come from the table or the options.
  ASSERT_TRUE(writeWav(dir / "take.wav", std::vector<float>(44100, 0.0f)));
  struct Case {
    const char* name;
    const char* csv;  // null: no file
    const char* options;
    const char* message;
  };
  const Case cases[] = {
      {"no tempo", "id,start_beat,length_beats,pitch,type\n1,0,1,60,2\n", "", "tempo"},
      {"no header", "# tempo 120\n1,0,1,60,2\n", "", "header"},
      {"bad pitch", "# tempo 120\nid,start_beat,length_beats,pitch,type\n1,0,1,600,2\n", "", "line 3: bad pitch"},
      {"bad type", "# tempo 120\nid,start_beat,length_beats,pitch,type\n1,0,1,60,9\n", "", "bad type"},
      {"bad start", "# tempo 120\nid,start_beat,length_beats,pitch\n1,x,1,60\n", "", "bad start_beat"},
      {"missing file", nullptr, "", "cannot read"},
      {"bad option value", "# tempo 120\nid,start_beat,length_beats,pitch\n", "--offset abc", "needs a number"},
      {"unknown option", "# tempo 120\nid,start_beat,length_beats,pitch\n", "--fast", "unknown option"},
  };
  for (const Case& c : cases) {
    const fs::path csv = dir / "expected.csv";
    // Without this the table of the case before would still be there, and the missing file case
    // would find it.
    fs::remove(csv);
    if (c.csv) std::ofstream(csv) << c.csv;
    const ToolRun run = runTool((dir / "take.wav").string() + " " + csv.string() + " " + c.options);
    EXPECT_NE(run.status, 0) << c.name;
    EXPECT_NE(run.out.find(c.message), std::string::npos) << c.name << ": " << run.out;
    // The capital R in "onsetResult" keeps such lines from matching; what is ruled out is a
    // verdict printed despite the bad input.
    EXPECT_EQ(run.out.find("result "), std::string::npos) << c.name;
  }
  // This table is valid, the type column being optional, so the refusal that follows is due to the
  // WAV file.
  std::ofstream(dir / "expected.csv") << "# tempo 120\nid,start_beat,length_beats,pitch\n1,0,1,60\n";
  std::ofstream(dir / "notwav.wav") << "RIFF nonsense";
  const ToolRun run = runTool((dir / "notwav.wav").string() + " " + (dir / "expected.csv").string());
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.out.find("cannot read"), std::string::npos) << run.out;
  fs::remove_all(dir);
}

// Guitar takes rendered by fluidsynth with the small General MIDI sound font:
// nylon (program 24) and steel (program 25) strings, single notes and chords.
// The MIDI file is written here; at least 95 % of the notes are judged right
// and at least as many of the notes a semitone off are rejected.
TEST(TGX_EvaluatorTool, FluidsynthGuitarTakes) {
  const char* fontPaths[] = {"/usr/share/sounds/sf2/TimGM6mb.sf2", "/usr/share/sounds/sf2/timgm6mb.sf2"};
  std::string font;
  for (const char* p : fontPaths)
    if (fs::exists(p)) font = p;
  if (font.empty() || std::system("command -v fluidsynth >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "fluidsynth or timgm6mb-soundfont missing (deps/install.sh)";
  const fs::path dir = scratchDir("guitar");
  const double qpm = 90.0, bps = qpm / 60.0;
  std::vector<TakeNote> notes;
  int id = 1;
  const int melody[] = {40, 45, 50, 55, 59, 64, 57, 52, 47, 62, 67, 60};
  double beat = 1.0;
  for (int p : melody) {
    notes.push_back({id++, beat, 1.0, p, 2});
    beat += 1.0;
  }
  // The chords start at beat 13, after twelve one-beat notes from beat 1, and take ids 13 to 24.
  const int chords[4][3] = {{48, 52, 55}, {45, 52, 57}, {43, 47, 55}, {40, 47, 52}};
  for (const auto& c : chords) {
    for (int p : c) notes.push_back({id++, beat, 2.0, p, 4});
    beat += 2.0;
  }
  // Summed over both programs: 24 notes each give 48 judged, so at least 46 must be right (0.95 *
  // 48 = 45.6), and rejected must reach whatever right came to.
  int judged = 0, right = 0, rejected = 0;
  for (int program : {24, 25}) {
    const fs::path mid = dir / ("take" + std::to_string(program) + ".mid");
    const fs::path wav = dir / ("take" + std::to_string(program) + ".wav");
    // Each note lifted 24 ticks (a twentieth of a beat) before its end.
    const auto bytes = evaltest::midiFile(notes, qpm, program, 24);
    std::ofstream(mid, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    const std::string cmd = "fluidsynth -ni -q -g 0.8 -r 44100 -F " + wav.string() + " " + font + " " + mid.string() +
                            " >/dev/null 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    std::vector<float> take = readWavMono(wav);
    ASSERT_GT(take.size(), size_t(44100)) << "fluidsynth wrote no audio";
    // fluidsynth starts the file at tick 0, the first sample: beat 0.
    for (int shift : {0, 1}) {
      std::vector<TakeNote> expected = notes;
      for (auto& n : expected) n.pitch += shift;
      Recorder rec;
      const auto results = evaltest::evaluate(take, expected, bps, rec);
      for (const auto& r : results) {
        if (shift == 0) {
          ++judged;
          right += r.hit;
          if (!r.hit) std::printf("program %d: note %d missed\n", program, r.noteId);
        } else {
          rejected += !r.hit;
          if (r.hit) std::printf("program %d: note %d a semitone off accepted\n", program, r.noteId);
        }
      }
    }
  }
  // With no results at all the two comparisons below would hold as 0 >= 0.
  ASSERT_GT(judged, 0);
  EXPECT_GE(right, 0.95 * judged) << right << " of " << judged << " right";
  EXPECT_GE(rejected, right) << rejected << " wrong notes rejected, " << right << " right notes accepted";
  fs::remove_all(dir);
}
#else
// A skipped test in the report shows that the tool's tests did not run, where leaving them out
// would go unnoticed.
TEST(TGX_EvaluatorTool, NotBuilt) { GTEST_SKIP() << "vl-eval is not built (VL_TOOLS off or libsndfile missing)"; }
#endif  // VL_EVAL_TOOL

#if defined(VL_EVAL_TOOL) && defined(VL_EVAL_WITH_AUDIO)
// vl-eval and a lesson run through the audio engine by the offline driver
// judge a take alike: the evaluator times every frame from the block's beat
// and tempo, so neither the feeder nor the host block size moves a verdict.
TEST(TGX_EvaluatorTool, AgreesWithTheOfflineLessonAtAnyBlockSize) {
  const unsigned seed = testsignals::printedSeed();
  const fs::path dir = scratchDir("agree");
  const double qpm = 72.0, bps = qpm / 60.0;
  std::vector<TakeNote> notes;
  // 23 notes of a quarter beat, about 0.21 s each at 1.2 beats per second, with repeats and
  // semitone steps. They run from beat 1 to 6.75, where the closing rest begins.
  const int pitches[] = {52, 53, 55, 57, 59, 60, 59, 57, 55, 54, 52, 52, 52, 52, 64, 63, 64, 63, 64, 59, 62, 60, 57};
  double beat = 1.0;
  for (int p : pitches) {
    notes.push_back({int(notes.size()) + 1, beat, 0.25, p, 2});
    beat += 0.25;
  }
  notes.push_back({int(notes.size()) + 1, beat, 1.0, 0, 2});  // a rest to end on
  std::vector<TakeNote> played(notes.begin(), notes.end() - 1);
  // Index 5 is note 6: the take has 61 where 60 is expected. played is a copy, so the expected
  // notes stay as written.
  played[5].pitch += 1;  // one wrong note, so both verdicts occur
  ASSERT_TRUE(writeWav(dir / "take.wav", evaltest::pluckedTake(played, bps, seed, 35.0)));
  std::ofstream(dir / "expected.csv") << csvOf(notes, qpm);
  const ToolRun run = runTool((dir / "take.wav").string() + " " + (dir / "expected.csv").string());
  ASSERT_EQ(run.status, 0) << run.out;
  const auto tool = resultsOf(run.out);
  ASSERT_EQ(tool.size(), notes.size()) << run.out;
  int hits = 0;
  for (const auto& [id, r] : tool) hits += r.first;
  // At least 22 of 24: the wrong note accounts for one miss, which leaves room for one more.
  EXPECT_GE(hits, int(notes.size()) - 2) << "the take is judged at all";
  EXPECT_EQ(tool.at(6).first, 0) << "the wrong note";

  // Player, synthesizer and engine are built anew for each size, so no state carries over. 441
  // frames are 10 ms and not a power of two.
  for (int block : {256, 441, 1024}) {
    VLSynth synth(64, 96, 44100);
    // No note events are queued for this instrument; the player is there for its beat and tempo,
    // and the sound to be judged comes from the input file.
    synth.add_instrument(new VLInstOsc());
    VLSynthPlayer player(&synth);
    player.setRenderEnabled(true);
    player.setBaseTempo(bps);
    player.setTempo(bps);
    VLMessage last;  // the end of the lesson, two beats after the last note
    last.type = kVLMessageNoteOff;
    // beat is still the start of the rest, 6.75, so this is beat 9.75, or 8.125 s into the lesson.
    last.beat = beat + 3.0;
    last.pitch = 0;
    player.insertEvent(last, 0);
    player.commitEvents();
    VLAudioEngine engine(&player);
    for (const auto& n : notes) engine.addExpectedNote(n.type, n.id, n.pitch, n.start, n.length, float(bps));
    engine.buildEvaluationGrid();
    Recorder rec;
    engine.setEvaluationListener(&rec);
    // Playing from beat 0 lines the first sample of the file up with beat 0, as pluckedTake laid
    // it out.
    engine.seekTo(0.0);
    player.play();
    VLOfflineOptions options;
    options.inputPath = (dir / "take.wav").string();
    options.blockFrames = block;
    options.extraFrames = 4 * 44100;
    options.stopWhenPlayerStops = true;
    const VLOfflineResult r = runOfflineEngine(engine, options);
    ASSERT_TRUE(r.ok) << r.error;
    const auto results = engine.getEvaluationResults();
    ASSERT_EQ(results.size(), notes.size());
    for (const NoteResult& n : results) {
      // Checked first because at() throws on an unknown id.
      ASSERT_EQ(tool.count(n.noteId), 1u);
      EXPECT_EQ(int(n.hit), tool.at(n.noteId).first) << "note " << n.noteId << ", blocks of " << block;
      // The tool's deviation has been through printed text, so it is compared with a tolerance
      // rather than exactly.
      EXPECT_NEAR(n.onsetDeviation, tool.at(n.noteId).second, 1e-3) << "note " << n.noteId << ", blocks of " << block;
    }
  }
  fs::remove_all(dir);
}
#endif
