// The evaluator's tuner path: a sound fed block by block with pitch detection
// on, its pitch reports read as the tuner reads them. Pure tones at the open
// strings of a guitar and fretted notes up to 1320 Hz, and plucked notes of
// the guitars of a General MIDI sound font rendered with fluidsynth.
#include "TGX_Evaluator.h"

#include "FluidsynthTakes.h"
#include "TestSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr int kBlock = 512;

// The open strings of standard tuning (E2 A2 D3 G3 B3 E4) and fretted notes
// up to the 24th fret of the high string (E6, 1318.5 Hz), as MIDI numbers.
constexpr int kTunerNotes[] = {40, 45, 50, 55, 59, 64, 52, 62, 69, 76, 81, 88};

double noteHz(double midi) { return 440.0 * std::pow(2.0, (midi - 69.0) / 12.0); }

struct Reports : TGX_PitchListener {
  void pitchDetected(double midi) override { got.push_back(midi); }
  std::vector<double> got;
};

// The pitch reports, one per frame of 4096 samples every 512, of the sound
// fed in blocks of 512 samples with the player standing still.
std::vector<double> tunerReports(const std::vector<float>& sound) {
  Reports reports;
  TGX_Evaluator ev;
  ev.setPitchListener(&reports);
  ev.setPitchDetection(true);
  for (size_t at = 0; at + kBlock <= sound.size(); at += kBlock) ev.collect(0.0, kBlock, sound.data() + at, 0.0);
  return reports.got;
}

// The frequency, near hz, of the strongest peak of the Hann-windowed
// spectrum of n samples: a scan in steps of a cent over 40 cents either
// side, then in fiftieths of a cent around the best step. (The power at
// each frequency by the Goertzel recurrence.)
double spectralPeak(const float* x, int n, double hz) {
  std::vector<double> windowed(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) windowed[size_t(i)] = x[i] * (0.5 - 0.5 * std::cos(2.0 * M_PI * i / (n - 1)));
  auto power = [&](double f) {
    const double c = 2.0 * std::cos(2.0 * M_PI * f / testsignals::kRate);
    double s1 = 0.0, s2 = 0.0;
    for (double v : windowed) {
      const double s0 = v + c * s1 - s2;
      s2 = s1;
      s1 = s0;
    }
    return s1 * s1 + s2 * s2 - c * s1 * s2;
  };
  double best = hz, bestPower = -1.0;
  for (const auto& [step, count] : {std::pair{1.0, 40}, std::pair{0.02, 50}}) {
    const double centre = best;
    for (int k = -count; k <= count; ++k) {
      const double f = centre * std::pow(2.0, k * step / 1200.0);
      const double p = power(f);
      if (p > bestPower) {
        bestPower = p;
        best = f;
      }
    }
  }
  return best;
}

// Cents from the MIDI number expected to the one reported.
double centsOff(double reported, double expected) { return 100.0 * (reported - expected); }

}  // namespace

// A pure tone reads within a cent in every frame, at any level the gain
// brings up.
TEST(TGX_EvaluatorTuner, PureTonesReadWithinACent) {
  for (int note : kTunerNotes) {
    for (double amplitude : {0.5, 0.01}) {
      const std::vector<float> tone = testsignals::sine(noteHz(note), testsignals::kRate, amplitude);
      const std::vector<double> got = tunerReports(tone);
      // Frames while more than a frame is buffered, one every hop.
      ASSERT_EQ(got.size(), size_t((testsignals::kRate / kBlock * kBlock - 4096 - 1) / kBlock + 1)) << note;
      double worst = 0.0;
      for (double midi : got) worst = std::max(worst, std::fabs(centsOff(midi, note)));
      std::printf("MIDI %d (%.2f Hz) at %.2f: worst frame %.3f cents off\n", note, noteHz(note), amplitude, worst);
      EXPECT_LE(worst, 1.0) << "MIDI " << note << " at amplitude " << amplitude;
    }
  }
}

// Plucked guitar notes (nylon and steel) of the small General MIDI sound
// font, each held two seconds. Its notes settle, after an attack of a few
// tenths of a second, on a looped wave of one steady pitch, which is not
// quite the note's: 1.5 to 3.1 cents sharp. That pitch is measured here on
// its own (the peak of the fundamental in a fine scan of the spectrum of
// the settled stretch, where the second harmonic agrees with it), and what
// the tuner shows (the mean of the last five reports) over that stretch lies
// within a cent of it. (A rich guitar tone hides much of a biased
// refinement: one on the normalised difference shows these notes up to 2.4
// cents off.) The larger sound font's guitars are recordings whose pitch
// glides by several cents after the pluck and whose partials disagree by as
// much: they have no steady pitch to hold a tuner to.
TEST(TGX_EvaluatorTuner, SettledGuitarNotesReadWithinACent) {
  const evaltest::SoundFont& font = evaltest::kSoundFonts[0];
  const std::string missing = evaltest::missingFluidsynth(font);
  if (!missing.empty()) GTEST_SKIP() << "needs " << missing << " (deps/install.sh)";
  const std::filesystem::path dir = evaltest::fluidsynthScratch("tuner");
  // At 60 quarter notes a minute: each note two beats long, a beat of
  // silence after it.
  constexpr double kSecondsPerNote = 3.0;
  constexpr double kSettled = 0.4, kReleased = 1.8;  // seconds after the note's start
  std::vector<evaltest::TakeNote> notes;
  for (int note : kTunerNotes)
    notes.push_back({int(notes.size()) + 1, kSecondsPerNote * double(notes.size()), 2.0, note, 2});
  for (int program : {evaltest::kNylonGuitar, evaltest::kSteelGuitar}) {
    const std::string name = std::string(font.name) + "-" + std::to_string(program);
    const std::vector<float> take = evaltest::renderWithFluidsynth(notes, 60.0, program, font, dir, name);
    ASSERT_GT(take.size(), size_t((kSecondsPerNote * double(notes.size() - 1) + kReleased) * testsignals::kRate))
        << name << ": fluidsynth wrote too little audio";
    const std::vector<double> got = tunerReports(take);
    for (const evaltest::TakeNote& n : notes) {
      const size_t from = size_t((n.start + kSettled) * testsignals::kRate);
      const size_t to = size_t((n.start + kReleased) * testsignals::kRate);
      const double fundamental = spectralPeak(take.data() + from, int(to - from), noteHz(n.pitch));
      const double second = spectralPeak(take.data() + from, int(to - from), 2.0 * noteHz(n.pitch)) / 2.0;
      ASSERT_LT(std::fabs(1200.0 * std::log2(second / fundamental)), 0.2)
          << name << " MIDI " << n.pitch << ": not one steady pitch to measure against";
      const double sounded = 69.0 + 12.0 * std::log2(fundamental / 440.0);
      // Reports whose five frames (report k: samples k * 512 .. k * 512 +
      // 4095) lie wholly in the settled stretch.
      const size_t first = (from + kBlock - 1) / kBlock + 4;
      const size_t last = (to - 4096) / kBlock;
      ASSERT_LT(last, got.size()) << name;
      ASSERT_GT(last, first + 50) << name;
      double worst = 0.0;
      for (size_t k = first; k <= last; ++k) {
        double mean = 0.0;
        for (size_t j = k - 4; j <= k; ++j) mean += got[j] / 5.0;
        worst = std::max(worst, std::fabs(centsOff(mean, sounded)));
      }
      std::printf("%s MIDI %d sounds %+.2f cents off the note; the tuner shows it within %.2f cents\n", name.c_str(),
                  n.pitch, centsOff(sounded, n.pitch), worst);
      EXPECT_LE(worst, 1.0) << name << " MIDI " << n.pitch;
    }
  }
  std::filesystem::remove_all(dir);
}
