// The frame collector: frame timing, stride, and invariance under any split of the input.
#include "AudioCollector.h"
#include "TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace {

// Records every frame it receives.
class Recorder : public AudioProcessingListener {
 public:
  void process(int frameSize, float* frame, double time) override {
    frames.emplace_back(frame, frame + frameSize);
    times.push_back(time);
  }
  std::vector<std::vector<float>> frames;
  std::vector<double> times;
};

std::vector<float> ramp(int n) {
  std::vector<float> x(n);
  for (int i = 0; i < n; ++i) x[i] = float(i);
  return x;
}

}  // namespace

TEST(AudioCollector, FirstFrameOnNinthBlockThenOnePerBlock) {
  AudioCollector c(4096, 512, 1);
  Recorder r;
  c.setListener(&r);
  const std::vector<float> x = ramp(512 * 12);
  for (int b = 0; b < 12; ++b) {
    const bool processed = c.collect(b * 0.5, 512, x.data() + 512 * b);
    EXPECT_EQ(processed, b >= 8) << "block " << b;
    EXPECT_EQ(r.frames.size(), size_t(b >= 8 ? b - 7 : 0)) << "block " << b;
  }
  // Frame k starts at sample 512 k; every frame is handed the time of its block.
  for (size_t k = 0; k < r.frames.size(); ++k) {
    EXPECT_EQ(r.frames[k].front(), float(512 * k));
    EXPECT_EQ(r.frames[k].back(), float(512 * k + 4095));
    EXPECT_EQ(r.times[k], (k + 8) * 0.5);
  }
  EXPECT_EQ(c.consumed(), 4 * 512);
  EXPECT_EQ(c.count(), 12 * 512 - 4 * 512);
}

TEST(AudioCollector, ExactlyOneFrameBufferedProcessesNothing) {
  AudioCollector c(64, 16, 1);
  Recorder r;
  c.setListener(&r);
  const std::vector<float> x = ramp(65);
  EXPECT_FALSE(c.collect(0.0, 64, x.data()));
  EXPECT_TRUE(r.frames.empty());
  EXPECT_TRUE(c.collect(1.0, 1, x.data() + 64));
  ASSERT_EQ(r.frames.size(), 1u);
  EXPECT_EQ(c.count(), 65 - 16);
}

TEST(AudioCollector, BlockCompletingTwoFramesGivesSameTimeTwice) {
  AudioCollector c(64, 16, 1);
  Recorder r;
  c.setListener(&r);
  const std::vector<float> x = ramp(100);
  c.collect(0.0, 60, x.data());
  EXPECT_TRUE(c.collect(2.5, 40, x.data() + 60));  // 100 buffered: frames at 0 and 16
  ASSERT_EQ(r.frames.size(), 3u);                 // 100 -> 84 -> 68 -> 52
  for (double t : r.times) EXPECT_EQ(t, 2.5);
  EXPECT_EQ(r.frames[1].front(), 16.0f);
}

TEST(AudioCollector, StrideTakesEverySecondSampleAcrossOddBlocks) {
  AudioCollector c(8, 2, 2);
  Recorder r;
  c.setListener(&r);
  const std::vector<float> x = ramp(101);
  int pos = 0;
  for (int len : {3, 5, 1, 7, 9, 11, 13, 1, 1, 49, 1}) {
    c.collect(0.0, len, x.data() + pos);
    pos += len;
  }
  ASSERT_EQ(pos, 101);
  ASSERT_FALSE(r.frames.empty());
  for (size_t k = 0; k < r.frames.size(); ++k)
    for (int i = 0; i < 8; ++i) ASSERT_EQ(r.frames[k][i], float(2 * (2 * k + i))) << "frame " << k;
}

TEST(AudioCollector, WithoutListenerFramesAreStillDropped) {
  AudioCollector c(32, 8, 1);
  const std::vector<float> x = ramp(64);
  EXPECT_TRUE(c.collect(0.0, 64, x.data()));
  EXPECT_EQ(c.consumed(), 32);
  EXPECT_EQ(c.count(), 32);
  c.reset();
  EXPECT_EQ(c.consumed(), 0);
}

// Any split of the input, blocks far larger than the buffer included, gives
// the same frames as feeding the stream in small blocks, and each frame the
// time of its own time point: the stream's time at that instant, whatever
// block completed the frame.
TEST(AudioCollector, SameFramesAndFrameTimesForAnySplit) {
  const unsigned seed = testsignals::printedSeed();
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> dist(-1, 1);
  std::vector<float> x(60000);
  for (auto& v : x) v = dist(rng);

  struct Setup {
    int frame, hop, stride, capacity;
    double point;  // the frame's time point in taken samples; -1: the default (frame)
  } setups[] = {{4096, 512, 1, 0, -1}, {4096, 512, 1, 6000, 2048}, {256, 64, 3, 0, -1}, {100, 100, 2, 0, 0}};
  const double perSample = 1.0 / 44100.0;  // the stream's time moves this much per input sample
  for (const Setup& s : setups) {
    auto made = [&s] {
      auto c = std::make_unique<AudioCollector>(s.frame, s.hop, s.stride, s.capacity);
      if (s.point >= 0) c->setFrameTimePoint(s.point);
      return c;
    };
    const double point = s.point >= 0 ? s.point : s.frame;
    EXPECT_EQ(made()->frameTimePoint(), point);
    Recorder reference;
    {
      auto c = made();
      c->setListener(&reference);
      for (size_t i = 0; i < x.size(); ++i) c->collect(double(i) * perSample, 1, x.data() + i, perSample);
    }
    // Frame k starts at taken sample k * hop, input sample k * hop * stride.
    for (size_t k = 0; k < reference.times.size(); ++k)
      ASSERT_NEAR(reference.times[k], (double(k) * s.hop + point) * s.stride * perSample, 1e-9)
          << "frame " << k << " of frame " << s.frame << " hop " << s.hop << " stride " << s.stride;
    // The expected count: frames while more than a frame of taken samples remains.
    const int taken = int((x.size() + s.stride - 1) / s.stride);
    ASSERT_EQ(int(reference.frames.size()), (taken - s.frame - 1) / s.hop + 1)
        << "frame " << s.frame << " hop " << s.hop;
    for (int trial = 0; trial < 6; ++trial) {
      auto c = made();
      Recorder r;
      c->setListener(&r);
      std::uniform_int_distribution<int> small(0, 700), large(0, 40000);
      size_t pos = 0;
      while (pos < x.size()) {
        const int len = std::min<int>(int(x.size() - pos), trial % 2 ? large(rng) : small(rng));
        c->collect(double(pos) * perSample, len, x.data() + pos, perSample);
        pos += size_t(len);
      }
      ASSERT_EQ(r.frames.size(), reference.frames.size()) << "trial " << trial << " seed " << seed;
      for (size_t k = 0; k < r.frames.size(); ++k) {
        ASSERT_EQ(r.frames[k], reference.frames[k]) << "frame " << k << ", trial " << trial;
        ASSERT_NEAR(r.times[k], reference.times[k], 1e-9) << "frame " << k << ", trial " << trial;
      }
    }
    Recorder whole;
    auto c = made();
    c->setListener(&whole);
    c->collect(0.0, int(x.size()), x.data(), perSample);
    EXPECT_EQ(whole.frames, reference.frames) << "one block of the whole stream";
    ASSERT_EQ(whole.times.size(), reference.times.size());
    for (size_t k = 0; k < whole.times.size(); ++k) ASSERT_NEAR(whole.times[k], reference.times[k], 1e-9);
  }
}

TEST(AudioCollector, OddSizesAreBroughtIntoRange) {
  AudioCollector c(16, 0, 0, 4);  // hop 0 and stride 0 would never advance
  EXPECT_EQ(c.hop(), 1);
  EXPECT_EQ(c.stride(), 1);
  EXPECT_EQ(c.capacity(), 16);
  AudioCollector d(16, 40, 1);
  EXPECT_EQ(d.hop(), 16);
  const std::vector<float> x = ramp(100);
  EXPECT_TRUE(d.collect(0.0, 100, x.data()));
  EXPECT_FALSE(c.collect(0.0, -5, x.data()));
  // Time points stay inside the frame; a time step that is not a number
  // gives every frame the block's time.
  const struct {
    double asked, kept;
  } points[] = {{-5.0, 0.0}, {1e9, 16.0}, {NAN, 16.0}, {7.5, 7.5}};
  for (const auto& p : points) {
    d.setFrameTimePoint(p.asked);
    EXPECT_EQ(d.frameTimePoint(), p.kept) << "asked " << p.asked;
  }
  Recorder r;
  d.setListener(&r);
  EXPECT_TRUE(d.collect(3.0, 100, x.data(), NAN));
  ASSERT_FALSE(r.times.empty());
  for (double t : r.times) EXPECT_EQ(t, 3.0);
}
