// vl-eval TAKE.wav EXPECTED.csv [--offset SECONDS] [--sensitivity N]
//
// Judges a recorded take against a lesson's expected notes the way the score
// game does: the take is fed to the performance evaluator in blocks of 512
// samples, each with the beat at its first sample (beat 0 is the first
// sample of the take, at the tempo of the notes file), followed by two
// seconds of silence so the last notes end. The evaluator times every frame
// from its block's beat and that tempo, as it does for the audio engine, so
// the tool and a lesson run through the engine judge a take alike. Prints
// every listener call as it happens, then one line per expected note:
//   result <id> <hit 0|1> <onset deviation in beats>
// --offset is the input latency in seconds (the evaluator looks that much
// earlier); --sensitivity is the lesson's sensitivity level.
#include "EvalCsv.h"
#include "TGX_Evaluator.h"

#include <sndfile.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int kRate = 44100;
constexpr int kBlock = 512;
constexpr size_t kMaxCsvBytes = size_t(64) << 20;

class Printer : public TGX_EvaluationListener, public TGX_PitchListener {
 public:
  void noteStarted(int noteId, int pitch) override { std::printf("noteStarted %d %d\n", noteId, pitch); }
  void onsetResult(int noteId, int result) override { std::printf("onsetResult %d %d\n", noteId, result); }
  void pitchResult(double time, int noteId, bool correct) override {
    std::printf("pitchResult %.4f %d %d\n", time, noteId, correct ? 1 : 0);
  }
  void timingResult(int noteId, double length, double deviation) override {
    std::printf("timingResult %d %.4f %.4f\n", noteId, length, deviation);
  }
  void pitchDetected(double midiPitch) override { std::printf("pitchDetected %.3f\n", midiPitch); }
};

class FixedTempo : public TGX_TempoProvider {
 public:
  explicit FixedTempo(double bps) : bps_(bps) {}
  double tempoInForce() const override { return bps_; }

 private:
  double bps_;
};

int usage() {
  std::fprintf(stderr, "usage: vl-eval TAKE.wav EXPECTED.csv [--offset SECONDS] [--sensitivity N]\n");
  return 2;
}

bool parseNumber(const char* s, double& v) {
  char* end = nullptr;
  errno = 0;
  v = std::strtod(s, &end);
  return errno == 0 && end != s && *end == '\0' && std::isfinite(v);
}

bool readText(const char* path, std::string& text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  in.seekg(0, std::ios::end);
  const std::streamoff size = in.tellg();
  if (size < 0 || size_t(size) > kMaxCsvBytes) return false;
  in.seekg(0);
  text.assign(size_t(size), '\0');
  return bool(in.read(text.data(), size));
}

bool readTake(const char* path, std::vector<float>& out) {
  SF_INFO info{};
  SNDFILE* file = sf_open(path, SFM_READ, &info);
  if (!file) {
    std::fprintf(stderr, "vl-eval: cannot read %s: %s\n", path, sf_strerror(nullptr));
    return false;
  }
  if (info.channels < 1 || info.channels > 64 || info.samplerate != kRate) {
    std::fprintf(stderr, "vl-eval: %s: need %d Hz audio, got %d channels at %d Hz\n", path, kRate,
                 info.channels, info.samplerate);
    sf_close(file);
    return false;
  }
  std::vector<float> interleaved(size_t(4096) * size_t(info.channels));
  for (;;) {
    const sf_count_t got = sf_readf_float(file, interleaved.data(), 4096);
    if (got <= 0) break;
    for (sf_count_t i = 0; i < got; ++i) {
      float sum = 0.0f;
      for (int c = 0; c < info.channels; ++c) sum += interleaved[size_t(i) * info.channels + c];
      out.push_back(sum / float(info.channels));
    }
  }
  const int error = sf_error(file);
  sf_close(file);
  if (error != SF_ERR_NO_ERROR) {
    std::fprintf(stderr, "vl-eval: %s: read error: %s\n", path, sf_error_number(error));
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<const char*> files;
  double offset = 0.0;
  int sensitivity = 4;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--offset" || arg == "--sensitivity") {
      double v = 0;
      if (i + 1 >= argc || !parseNumber(argv[i + 1], v)) {
        std::fprintf(stderr, "vl-eval: %s needs a number\n", arg.c_str());
        return 2;
      }
      ++i;
      if (arg == "--offset") {
        if (std::fabs(v) > 10.0) {
          std::fprintf(stderr, "vl-eval: --offset %g is out of range (-10 to 10 seconds)\n", v);
          return 2;
        }
        offset = v;
      } else {
        if (v != std::floor(v) || std::fabs(v) > 1000) {
          std::fprintf(stderr, "vl-eval: --sensitivity needs a whole number, got %s\n", argv[i]);
          return 2;
        }
        sensitivity = int(v);
      }
    } else if (arg.size() > 1 && arg[0] == '-' && arg[1] == '-') {
      std::fprintf(stderr, "vl-eval: unknown option %s\n", arg.c_str());
      return usage();
    } else {
      files.push_back(argv[i]);
    }
  }
  if (files.size() != 2) return usage();

  std::string text;
  if (!readText(files[1], text)) {
    std::fprintf(stderr, "vl-eval: cannot read %s\n", files[1]);
    return 1;
  }
  EvalCsv csv;
  std::string error;
  if (!parseEvalCsv(text, csv, error)) {
    std::fprintf(stderr, "vl-eval: %s: %s\n", files[1], error.c_str());
    return 1;
  }
  std::vector<float> take;
  if (!readTake(files[0], take)) return 1;

  const double bps = csv.quartersPerMinute / 60.0;
  FixedTempo tempo(bps);
  Printer printer;
  TGX_Evaluator evaluator;
  evaluator.setTempoProvider(&tempo);
  evaluator.setSensitivity(sensitivity);
  evaluator.setOctaveTolerance(false);
  evaluator.clearExpectedNotes();
  for (const EvalCsvNote& n : csv.notes)
    evaluator.addExpectedNote(n.type, n.id, n.start, n.pitch, n.length, float(bps));
  evaluator.buildGrid();
  evaluator.setEvaluationListener(&printer);
  evaluator.setTimeOffset(float(-offset));
  evaluator.setPitchDetection(false);
  evaluator.reset(0.0);

  take.resize(take.size() + 2 * kRate + kBlock, 0.0f);
  for (size_t at = 0; at + kBlock <= take.size(); at += kBlock)
    evaluator.collect(double(at) / kRate * bps, kBlock, take.data() + at, bps);

  for (const NoteResult& r : evaluator.getResults())
    std::printf("result %d %d %.4f\n", r.noteId, r.hit ? 1 : 0, r.onsetDeviation);
  return 0;
}
