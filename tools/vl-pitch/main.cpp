// vl-pitch FILE: prints the pitch of every analysis frame of a sound file the
// way the tuner sees it: frames of 4096 samples every 512 samples, the level
// normalised with the analysis gain, the autocorrelation and the tuner's
// pitch estimator. A frame without a pitch (none found, or a normalised
// difference above 0.5 at the chosen period) prints '-'.
//
// Output, one line per frame: frame index, start time in seconds, then the
// frequency in Hz and the fractional MIDI note, or '-'.
#include "AudioCollector.h"
#include "vlSpectral.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

constexpr int kFrameLog2 = 12;
constexpr int kFrameSize = 1 << kFrameLog2;
constexpr int kHop = 512;
constexpr float kNoPeriod = 0.5f;  // normalised differences above this are not a pitch

class PitchPrinter : public AudioProcessingListener {
 public:
  explicit PitchPrinter(int sampleRate)
      : sampleRate_(sampleRate), analysis_(4 * kFrameSize), copy_(kFrameSize) {}

  void process(int frameSize, float* frame, double) override {
    // Gain as in the evaluator: falls at once for a louder frame, rises by
    // 5 % of the difference per frame for a quieter one.
    float peak = 0.0f;
    for (int i = 0; i < frameSize; ++i) peak = std::max(peak, std::fabs(frame[i]));
    const double target = std::clamp(peak > 0.0f ? 1.0 / peak : 10000.0, 1.0, 10000.0);
    gain_ = gain_ > target ? target : 0.95 * gain_ + 0.05 * target;
    for (int i = 0; i < frameSize; ++i) analysis_[i] = copy_[i] = float(frame[i] * gain_);

    autocorrelation(analysis_.data(), kFrameLog2);
    float confidence = 1.0f, atExpected = 1.0f;
    const float hz = estimatePitchPrecise(kFrameSize, analysis_.data(), copy_.data(), sampleRate_, &confidence,
                                          0, &atExpected);
    const double start = double(frames_) * kHop / sampleRate_;
    if (hz <= 0.0f || -confidence > kNoPeriod)
      std::printf("%d\t%.4f\t-\n", frames_, start);
    else
      std::printf("%d\t%.4f\t%.2f\t%.2f\n", frames_, start, hz,
                  (std::log(double(hz)) - kNoteLogBase) / kNoteLogStep);
    ++frames_;
  }

  int frames() const { return frames_; }

 private:
  int sampleRate_;
  std::vector<float> analysis_;
  std::vector<float> copy_;
  double gain_ = 1.0;
  int frames_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: vl-pitch FILE.wav\n");
    return 2;
  }
  const char* path = argv[1];
  SF_INFO info{};
  SNDFILE* file = sf_open(path, SFM_READ, &info);
  if (!file) {
    std::fprintf(stderr, "vl-pitch: cannot read %s: %s\n", path, sf_strerror(nullptr));
    return 1;
  }
  if (info.channels < 1 || info.samplerate < 1000 || info.samplerate > 768000) {
    std::fprintf(stderr, "vl-pitch: %s: unsupported format (%d channels at %d Hz)\n", path, info.channels,
                 info.samplerate);
    sf_close(file);
    return 1;
  }

  PitchPrinter printer(info.samplerate);
  AudioCollector collector(kFrameSize, kHop, 1);
  collector.setListener(&printer);

  // Read in blocks, mixing the channels down to one.
  const int blockFrames = 4096;
  std::vector<float> interleaved(size_t(blockFrames) * info.channels), mono(blockFrames);
  sf_count_t got;
  while ((got = sf_readf_float(file, interleaved.data(), blockFrames)) > 0) {
    for (sf_count_t i = 0; i < got; ++i) {
      float sum = 0.0f;
      for (int c = 0; c < info.channels; ++c) sum += interleaved[size_t(i) * info.channels + c];
      mono[size_t(i)] = sum / float(info.channels);
    }
    collector.collect(0.0, int(got), mono.data());
  }
  const int error = sf_error(file);
  if (error != SF_ERR_NO_ERROR) {
    std::fprintf(stderr, "vl-pitch: error reading %s: %s\n", path, sf_error_number(error));
    sf_close(file);
    return 1;
  }
  sf_close(file);
  std::fflush(stdout);
  return 0;
}
