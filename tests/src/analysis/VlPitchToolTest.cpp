// The vl-pitch tool on sound files written here: a tone, silence, a stereo
// file, and inputs that are not sound files.
#include "TestSignals.h"

#include <gtest/gtest.h>

#ifdef VL_PITCH_TOOL

#include <sndfile.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The status stays -1 when the pipe cannot be opened or a signal ends the process, so a check for
// 0, 1 or 2 then fails.
struct RunResult {
  int status = -1;
  std::string out;
};

RunResult runTool(const std::string& args) {
  RunResult r;
  // The shell splits args at spaces, which is how "a.wav b.wav" becomes two arguments, so a path
  // passed here must hold no spaces. Error output is joined to standard output because popen
  // captures that stream alone.
  const std::string command = std::string(VL_PITCH_TOOL) + " " + args + " 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return r;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) r.out.append(buf, n);
  // pclose returns a wait status, not the exit code. Reading to end of file first means the child
  // is not cut off while it is still writing.
  const int status = pclose(pipe);
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

// A path of our own in the temporary folder, removed when the test ends.
class TempPath {
 public:
  // The process id keeps test processes running side by side apart; within one process, paths
  // alive together need different names.
  explicit TempPath(const std::string& name)
      : path_(::testing::TempDir() + "/vl-pitch-test-" + std::to_string(getpid()) + "-" + name) {}
  ~TempPath() { std::remove(path_.c_str()); }
  const std::string& str() const { return path_; }

 private:
  std::string path_;
};

// Returns the path so that the call can serve directly as the argument of runTool. A failed open
// is reported with EXPECT, since ASSERT cannot be used in a function that returns a value.
std::string writeWav(const TempPath& file, const std::vector<float>& interleaved, int channels, int rate) {
  const std::string& path = file.str();
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = channels;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
  EXPECT_NE(f, nullptr) << sf_strerror(nullptr);
  if (!f) return path;
  sf_writef_float(f, interleaved.data(), sf_count_t(interleaved.size() / channels));
  sf_close(f);
  return path;
}

// Lines of the tool's output: the third field is '-' or the frequency.
std::vector<std::string> pitchFields(const std::string& out) {
  std::vector<std::string> fields;
  std::istringstream lines(out);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    std::string index, time, pitch;
    words >> index >> time >> pitch;
    fields.push_back(pitch);
  }
  return fields;
}

}  // namespace

TEST(VlPitchTool, PrintsPitchOfEveryFrame) {
  const int rate = testsignals::kRate;
  // One second of 196 Hz (G3), then half a second of silence.
  std::vector<float> x = testsignals::sawtooth(196.0, rate);
  x.resize(rate + rate / 2, 0.0f);
  const TempPath wav("tone.wav");
  const RunResult r = runTool(writeWav(wav, x, 1, rate));
  ASSERT_EQ(r.status, 0) << r.out;
  const std::vector<std::string> fields = pitchFields(r.out);
  // Frames while more than 4096 samples are buffered, one every 512.
  ASSERT_EQ(fields.size(), size_t((int(x.size()) - 4096 - 1) / 512 + 1));
  // The 66150 samples give 62053 / 512 + 1 = 122 frames. With frame k starting at sample k * 512,
  // frame 69 ends at 39424, before the tone stops at 44100, and the last 30 start at 47104 or
  // later. Frames 70 to 91 go unchecked, as some of them hold both tone and silence.
  for (int k = 0; k < 70; ++k) {  // frames wholly inside the tone
    ASSERT_NE(fields[k], "-") << "frame " << k;
    EXPECT_NEAR(std::stod(fields[k]), 196.0, 0.5) << "frame " << k;
  }
  for (size_t k = fields.size() - 30; k < fields.size(); ++k)
    EXPECT_EQ(fields[k], "-") << "silent frame " << k;
}

TEST(VlPitchTool, MixesChannelsAndReadsOtherRates) {
  const int rate = 48000;
  std::vector<float> stereo;
  for (int i = 0; i < rate / 2; ++i) {
    // Both channels carry the same tone, so mixing keeps its pitch. Taking the file for 44100 Hz
    // would give 330 * 44100 / 48000, about 303 Hz, far outside the tolerance.
    const float v = float(0.4 * std::sin(2 * M_PI * 330.0 * i / rate));
    stereo.push_back(v);
    stereo.push_back(v);
  }
  const TempPath wav("stereo.wav");
  const RunResult r = runTool(writeWav(wav, stereo, 2, rate));
  ASSERT_EQ(r.status, 0) << r.out;
  const std::vector<std::string> fields = pitchFields(r.out);
  ASSERT_FALSE(fields.empty());
  for (size_t k = 0; k < fields.size(); ++k) {
    ASSERT_NE(fields[k], "-") << "frame " << k;
    EXPECT_NEAR(std::stod(fields[k]), 330.0, 1.0) << "frame " << k;
  }
}

// Sines at the open strings of a guitar and at the highest note of its
// top string read within a cent in every frame.
TEST(VlPitchTool, OpenStringsReadWithinACent) {
  for (int note : {40, 45, 50, 55, 59, 64, 88}) {
    const double hz = 440.0 * std::pow(2.0, (note - 69) / 12.0);
    const TempPath wav("string.wav");
    const RunResult r = runTool(writeWav(wav, testsignals::sine(hz, testsignals::kRate), 1, testsignals::kRate));
    ASSERT_EQ(r.status, 0) << r.out;
    const std::vector<std::string> fields = pitchFields(r.out);
    ASSERT_EQ(fields.size(), size_t((testsignals::kRate - 4096 - 1) / 512 + 1)) << note;
    for (size_t k = 0; k < fields.size(); ++k) {
      ASSERT_NE(fields[k], "-") << "MIDI " << note << ", frame " << k;
      // At note 40, 82.41 Hz, one cent is only about 0.05 Hz, so the tool has to print enough
      // decimals.
      EXPECT_NEAR(1200.0 * std::log2(std::stod(fields[k]) / hz), 0.0, 1.0) << "MIDI " << note << ", frame " << k;
    }
  }
}

TEST(VlPitchTool, NoiseHasNoPitch) {
  const std::vector<float> noise = testsignals::whiteNoise(testsignals::kRate, testsignals::printedSeed(), 0.3);
  const TempPath wav("noise.wav");
  const RunResult r = runTool(writeWav(wav, noise, 1, testsignals::kRate));
  ASSERT_EQ(r.status, 0) << r.out;
  for (const std::string& f : pitchFields(r.out)) EXPECT_EQ(f, "-");
}

TEST(VlPitchTool, BadInputGivesClearError) {
  struct Case {
    std::string args;
    int status;
    std::string message;
  } cases[] = {
      {"", 2, "usage: vl-pitch FILE.wav"},
      {"a.wav b.wav", 2, "usage: vl-pitch FILE.wav"},
      {TempPath("does-not-exist.wav").str(), 1, "vl-pitch: cannot read"},
  };
  // The TempPath in the third case is destroyed once the array is built; args holds a copy of its
  // path, where no file was made.
  for (const Case& c : cases) {
    const RunResult r = runTool(c.args);
    EXPECT_EQ(r.status, c.status) << c.args;
    EXPECT_NE(r.out.find(c.message), std::string::npos) << c.args << ": " << r.out;
  }

  const TempPath textFile("not-sound.wav");
  const std::string& text = textFile.str();
  // The unnamed stream closes at the end of this statement, so the text is written out before the
  // tool runs.
  std::ofstream(text) << "RIFF this is not a sound file at all";
  RunResult r = runTool(text);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("vl-pitch: cannot read " + text), std::string::npos) << r.out;

  // A WAV file cut short inside its data still yields the frames it holds.
  std::vector<float> x = testsignals::sine(440.0, 20000);
  const TempPath wholeFile("whole.wav"), cutFile("cut.wav");
  const std::string whole = writeWav(wholeFile, x, 1, testsignals::kRate);
  std::ifstream in(whole, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::string& cut = cutFile.str();
  // Half the file still holds about 10000 of the 20000 samples, more than the 4096 a frame needs.
  std::ofstream(cut, std::ios::binary) << bytes.substr(0, bytes.size() / 2);
  r = runTool(cut);
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_FALSE(pitchFields(r.out).empty());
}

#else

TEST(VlPitchTool, NotBuilt) { GTEST_SKIP() << "vl-pitch is not built (VL_TOOLS off or libsndfile missing)"; }

#endif
