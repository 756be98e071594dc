// Guitar takes rendered at test time by the fluidsynth program from the two
// General MIDI sound fonts of the distribution: a MIDI file written from a
// note list, rendered to a WAV file, read back as mono samples.
#pragma once

#include "EvaluatorTakes.h"

#include <gtest/gtest.h>

#include <sndfile.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace evaltest {

constexpr int kMidiTicks = 480;  // MIDI ticks per quarter note

// The guitar programs of General MIDI.
constexpr int kNylonGuitar = 24;
constexpr int kSteelGuitar = 25;

struct SoundFont {
  const char* name;
  const char* package;
  const char* path;
};
inline constexpr SoundFont kSoundFonts[] = {
    {"TimGM6mb", "timgm6mb-soundfont", "/usr/share/sounds/sf2/TimGM6mb.sf2"},
    {"FluidR3", "fluid-soundfont-gm", "/usr/share/sounds/sf2/FluidR3_GM.sf2"}};

// Empty when fluidsynth and the sound font are there, else what is missing.
inline std::string missingFluidsynth(const SoundFont& font) {
  if (std::system("command -v fluidsynth >/dev/null 2>&1") != 0) return "the fluidsynth program";
  if (!std::filesystem::exists(font.path)) return std::string(font.path) + " (" + font.package + ")";
  return {};
}

// Empty when fluidsynth and both sound fonts are there, else what is missing.
inline std::string missingFluidsynth() {
  for (const SoundFont& f : kSoundFonts) {
    std::string missing = missingFluidsynth(f);
    if (!missing.empty()) return missing;
  }
  return {};
}

// A type-0 MIDI file: tempo, program, and each note on (at its velocity) at its start and off
// at its end, or earlyOffTicks before it (offs before ons at the same tick,
// so a repeated note is struck again), then two beats for the release.
inline std::vector<unsigned char> midiFile(const std::vector<TakeNote>& notes, double qpm, int program,
                                           int earlyOffTicks = 0) {
  std::vector<unsigned char> track;
  auto varlen = [&](unsigned v) {
    unsigned char b[4];
    int n = 0;
    b[n++] = v & 0x7f;
    while (v >>= 7) b[n++] = 0x80 | (v & 0x7f);
    while (n) track.push_back(b[--n]);
  };
  const unsigned usPerQuarter = unsigned(60000000.0 / qpm + 0.5);
  varlen(0);
  track.insert(track.end(), {0xff, 0x51, 0x03, (unsigned char)(usPerQuarter >> 16), (unsigned char)(usPerQuarter >> 8),
                             (unsigned char)usPerQuarter});
  varlen(0);
  track.insert(track.end(), {0xc0, (unsigned char)program});
  struct Event {
    unsigned tick;
    bool on;
    int pitch;
    int velocity;
  };
  std::vector<Event> events;
  for (const TakeNote& n : notes) {
    events.push_back({unsigned(n.start * kMidiTicks + 0.5), true, n.pitch, std::clamp(n.velocity, 1, 127)});
    events.push_back({unsigned((n.start + n.length) * kMidiTicks + 0.5) - unsigned(earlyOffTicks), false, n.pitch, 0});
  }
  std::stable_sort(events.begin(), events.end(),
                   [](const Event& a, const Event& b) { return a.tick != b.tick ? a.tick < b.tick : (!a.on && b.on); });
  unsigned now = 0;
  for (const Event& e : events) {
    varlen(e.tick - now);
    now = e.tick;
    track.insert(track.end(), {(unsigned char)(e.on ? 0x90 : 0x80), (unsigned char)e.pitch, (unsigned char)e.velocity});
  }
  varlen(2 * kMidiTicks);
  track.insert(track.end(), {0xff, 0x2f, 0x00});
  std::vector<unsigned char> file = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, kMidiTicks >> 8, kMidiTicks & 0xff,
                                     'M', 'T', 'r', 'k'};
  const size_t len = track.size();
  for (int shift = 24; shift >= 0; shift -= 8) file.push_back((unsigned char)(len >> shift));
  file.insert(file.end(), track.begin(), track.end());
  return file;
}

// The channels of a sound file mixed down to one; empty when it cannot be read.
inline std::vector<float> readWavMono(const std::filesystem::path& path) {
  SF_INFO info{};
  SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
  std::vector<float> out;
  if (!f) return out;
  std::vector<float> buf(size_t(info.channels) * 4096);
  sf_count_t got;
  while ((got = sf_readf_float(f, buf.data(), 4096)) > 0)
    for (sf_count_t i = 0; i < got; ++i) {
      float s = 0;
      for (int c = 0; c < info.channels; ++c) s += buf[size_t(i) * info.channels + c];
      out.push_back(s / float(info.channels));
    }
  sf_close(f);
  return out;
}

// Renders the notes with fluidsynth at 44100 Hz (no reverb or chorus, whose
// tails are not the instrument's) into dir/name.wav and reads it back.
// fluidsynth starts the file at tick 0: sample 0 is beat 0. The whole file,
// release and all.
inline std::vector<float> renderWithFluidsynth(const std::vector<TakeNote>& notes, double qpm, int program,
                                               const SoundFont& font, const std::filesystem::path& dir,
                                               const std::string& name) {
  const std::filesystem::path mid = dir / (name + ".mid"), wav = dir / (name + ".wav");
  const auto bytes = midiFile(notes, qpm, program);
  std::ofstream(mid, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  const std::string cmd = "fluidsynth -ni -q -R 0 -C 0 -g 0.8 -r 44100 -F " + wav.string() + " " + font.path + " " +
                          mid.string() + " >/dev/null 2>&1";
  EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
  return readWavMono(wav);
}

// The rendering cut half a second after the last note ends: that is all the
// judging needs (the evaluation adds silence of its own); a long release
// would only cost time.
inline std::vector<float> renderCut(const std::vector<TakeNote>& notes, double qpm, int program,
                                    const SoundFont& font, const std::filesystem::path& dir,
                                    const std::string& name) {
  std::vector<float> take = renderWithFluidsynth(notes, qpm, program, font, dir, name);
  double end = 0.0;
  for (const TakeNote& n : notes) end = std::max(end, n.start + n.length);
  take.resize(std::min(take.size(), size_t((end * 60.0 / qpm + 0.5) * 44100)));
  return take;
}

// A take rendered on one of the guitars the evaluator tests use (each sound
// font's nylon and steel strings), named by font and program ("FluidR3-24").
struct GuitarTake {
  std::string name;
  std::vector<float> samples;
};

// The notes rendered on every guitar (renderCut), in dir under name.
inline std::vector<GuitarTake> renderOnEveryGuitar(const std::vector<TakeNote>& notes, double qpm,
                                                   const std::filesystem::path& dir, const std::string& name) {
  std::vector<GuitarTake> takes;
  for (const SoundFont& font : kSoundFonts)
    for (int program : {kNylonGuitar, kSteelGuitar})
      takes.push_back({std::string(font.name) + "-" + std::to_string(program),
                       renderCut(notes, qpm, program, font, dir, name)});
  return takes;
}

// A scratch folder of this process for the files of one test.
inline std::filesystem::path fluidsynthScratch(const std::string& name) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("vl-fluid-" + name + "-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  return dir;
}

}  // namespace evaltest
