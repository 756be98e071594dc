// Signals, files and measurements shared by the codec tests.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <numbers>
#include <string>
#include <vector>

#include <unistd.h>

namespace codectest {

// Runs f with standard output captured and returns what it printed.
template <typename F>
std::string captureStdout(F&& f)
{
    // Text still buffered from before would otherwise be written during the capture and be
    // returned as output of f.
    std::fflush(stdout);
    testing::internal::CaptureStdout();
    f();
    std::fflush(stdout);
    return testing::internal::GetCapturedStdout();
}

// A sweep from 200 Hz to 4 kHz with a slow tremolo: no two stretches look
// alike, so a cross-correlation finds one clear alignment.
inline double takeSignal(double t, double duration)
{
    const double f0 = 200.0, f1 = 4000.0;
    const double k = (f1 - f0) / duration;
    // The phase is the integral of the frequency f0 + k * t. For a 3 s take k is about 1267 Hz per
    // second, which brings the frequency to 4000 Hz at the end.
    const double phase = 2.0 * std::numbers::pi * (f0 * t + 0.5 * k * t * t);
    // The envelope swings between 0.225 and 0.45, so samples scaled by 32767 stay below about
    // 14746 and fit 16 bits.
    const double envelope = 0.45 * (0.75 + 0.25 * std::sin(2.0 * std::numbers::pi * 3.0 * t));
    return envelope * std::sin(phase);
}

inline std::vector<int16_t> makeTake(int rate, double seconds)
{
    std::vector<int16_t> pcm(size_t(rate * seconds));
    for (size_t i = 0; i < pcm.size(); ++i)
        pcm[i] = int16_t(std::lround(32767.0 * takeSignal(double(i) / rate, seconds)));
    return pcm;
}

struct Alignment {
    // Stays -1 when no lag gives a positive correlation, as with silence or an empty output.
    int lag = -1;
    double correlation = 0.0;
};

// Best lag (output later than reference) and its normalised correlation,
// measured over the middle of the reference.
inline Alignment align(const std::vector<int16_t>& out, const std::vector<double>& ref, int maxLag)
{
    Alignment best;
    // Leaves out the first and last tenth, where the codec's start and end could distort the
    // match: 144000 reference samples are compared from 14400 up to 129600.
    const size_t begin = ref.size() / 10, end = ref.size() * 9 / 10;
    for (int lag = 0; lag <= maxLag; ++lag) {
        double xy = 0, xx = 0, yy = 0;
        for (size_t i = begin; i < end && i + size_t(lag) < out.size(); ++i) {
            const double x = ref[i], y = out[i + size_t(lag)];
            xy += x * y;
            xx += x * x;
            yy += y * y;
        }
        // Dividing by both energies makes the result independent of loudness; the guard avoids
        // dividing by zero on silence.
        const double c = (xx > 0 && yy > 0) ? xy / std::sqrt(xx * yy) : 0.0;
        // The strict comparison keeps the smallest lag among equals.
        if (c > best.correlation) {
            best.correlation = c;
            best.lag = lag;
        }
    }
    return best;
}

inline std::vector<uint8_t> readFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened gives an empty vector, so callers check the size before reading
    // fields.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void writeFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

inline uint32_t le32(const std::vector<uint8_t>& b, size_t at)
{
    // Low byte first: 80 BB 00 00 gives 48000. The index is not checked, so at + 3 must lie inside
    // the vector.
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

inline uint16_t le16(const std::vector<uint8_t>& b, size_t at)
{
    return uint16_t(b[at] | b[at + 1] << 8);
}

// A fresh folder for one test's files, removed afterwards.
class TempDir {
public:
    TempDir()
    {
        // GoogleTest returns null here outside a running test, so a TempDir can only be made
        // within one.
        const auto* info = testing::UnitTest::GetInstance()->current_test_info();
        std::string name = "vl-codec-" + std::string(info->test_suite_name()) + "-" + info->name() + "-" +
                           std::to_string(::getpid());
        // Parameterised tests have slashes in their names, which would otherwise turn into nested
        // folders.
        for (char& c : name)
            if (c == '/')
                c = '_';
        path_ = std::filesystem::temp_directory_path() / name;
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~TempDir() { std::filesystem::remove_all(path_); }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }
    const std::filesystem::path& path() const { return path_; }
    size_t fileCount() const
    {
        // Counts direct entries only, subfolders included but not what is in them.
        return size_t(std::distance(std::filesystem::directory_iterator(path_), std::filesystem::directory_iterator()));
    }

private:
    std::filesystem::path path_;
};

} // namespace codectest
