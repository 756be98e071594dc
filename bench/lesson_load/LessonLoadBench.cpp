// Times the load of a whole MusicXML lesson as the score game does it (the
// score read once into both layouts and the tracks, the played range, the
// reference and accompaniment tracks, the evaluator's expected notes and the
// player's events with the metronome) against a bare pugixml parse of the
// same file in the same run.
//
// Scores: Unclaimed_Gift from the shared test data (skipped when absent) and
// the generated 4-part, 2000-measure score of bench/mxl_load. No network.
// Loading prints its trace; it goes to /dev/null while a load is timed.
//
// Goal: a whole load at most 3 times the bare parse.

#include <benchmark/benchmark.h>

#include "MxlScoreGenerator.h"
#include "SCRLGameInfo.h"
#include "SCRLLessonLoader.h"
#include "VLAudioEngine.h"
#include "VLSynthPlayer.h"

#include <pugixml.hpp>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

// Standard output to /dev/null for the life of the object.
class QuietStdout {
public:
    QuietStdout()
    {
        std::fflush(stdout);
        saved_ = dup(STDOUT_FILENO);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        close(null);
    }
    ~QuietStdout()
    {
        std::fflush(stdout);
        dup2(saved_, STDOUT_FILENO);
        close(saved_);
    }

private:
    int saved_ = -1;
};

std::string generatedPath()
{
    static const std::string path = [] {
        const std::string p =
            (std::filesystem::temp_directory_path() / ("lesson-load-" + std::to_string(getpid()) + ".musicxml"))
                .string();
        std::ofstream out(p, std::ios::binary);
        out << mxlbench::scoreText();
        std::atexit([] { std::remove(generatedPath().c_str()); });
        return p;
    }();
    return path;
}

std::string giftPath()
{
    return std::string(VL_TESTDATA_DIR) + "/notation-export/Unclaimed_Gift/Unclaimed_Gift.musicxml";
}

// The score game's load of one lesson, without its widgets.
size_t loadLesson(const std::string& path, VLAudioEngine& engine)
{
    SCRLGameInfo info;
    info.scorePath = path;
    info.part = 0;
    LessonScore score = readLessonScore(info);
    const int kind = effectiveLessonKind(info.kind, score.layout->muted);
    LessonTracks tracks = prepareLessonTracks(*score.layout, score.scoreTracks, info, kind);
    feedEvaluator(engine, tracks, kind, decodeLaunchOptionBits(info.options), nullptr);
    const ScoreMeter meter = firstNoteMeter(*score.layout);
    fillLessonSynthEvents(tracks, score.scoreTracks, kind == kPercussionKind, score.swing,
                          scoreGameMeter(meter).clickStep, meter);
    return score.layout->notes.size();
}

void runLoad(benchmark::State& state, const std::string& path)
{
    if (!std::filesystem::exists(path)) {
        state.SkipWithError(("shared test data absent: " + path).c_str());
        return;
    }
    VLAudioEngine engine(VLSynthPlayer::getInstance());
    size_t notes = 0;
    for (auto _ : state) {
        QuietStdout quiet;
        notes = loadLesson(path, engine);
    }
    state.counters["layout_notes"] = static_cast<double>(notes);
    state.counters["events"] = static_cast<double>(VLSynthPlayer::getInstance()->eventCount());
    state.counters["file_KB"] = static_cast<double>(std::filesystem::file_size(path)) / 1e3;
}

void runPugi(benchmark::State& state, const std::string& path)
{
    if (!std::filesystem::exists(path)) {
        state.SkipWithError(("shared test data absent: " + path).c_str());
        return;
    }
    for (auto _ : state) {
        pugi::xml_document doc;
        const pugi::xml_parse_result result = doc.load_file(path.c_str());
        if (!result) {
            state.SkipWithError(result.description());
            return;
        }
        benchmark::DoNotOptimize(doc.first_child());
    }
    state.counters["file_KB"] = static_cast<double>(std::filesystem::file_size(path)) / 1e3;
}

void BM_LessonLoad_UnclaimedGift(benchmark::State& state) { runLoad(state, giftPath()); }
void BM_PugiParse_UnclaimedGift(benchmark::State& state) { runPugi(state, giftPath()); }
void BM_LessonLoad_Generated(benchmark::State& state) { runLoad(state, generatedPath()); }
void BM_PugiParse_Generated(benchmark::State& state) { runPugi(state, generatedPath()); }

} // namespace

BENCHMARK(BM_LessonLoad_UnclaimedGift)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PugiParse_UnclaimedGift)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LessonLoad_Generated)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PugiParse_Generated)->Unit(benchmark::kMillisecond);
