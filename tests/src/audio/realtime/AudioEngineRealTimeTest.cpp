// The audio thread's promise held by a test: VLAudioEngine::process, with
// everything it drives switched on and off in turn, neither allocates nor
// frees heap memory nor waits on a lock.
//
// This program replaces operator new and delete with counting ones and, in
// sanitizer builds, counts every malloc and free through the allocator hooks;
// the lock calls our code makes (std::mutex and friends compile to them) are
// routed through counters by the linker (--wrap, see CMakeLists.txt). Only
// calls made on this thread while it plays the audio thread (inside process)
// are counted; everything the main thread does between blocks is free to
// allocate and lock.

#include "RecordingBuffer.h"
#include "TGX_Evaluator.h"
#include "VLAudioEngine.h"
#include "VLAudioLog.h"
#include "VLDuplexConverter.h"
#include "VLInstOsc.h"
#include "VLJackStream.h"
#include "VLInstSampler.h"
#include "VLSampleLoader.h"
#include "VLSynth.h"
#include "VLSynthPlayer.h"
#include "vlFFT.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <semaphore.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// The sanitizer runtimes call these hooks on every malloc and free (declared
// here: not every compiler ships the header).
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*mallocHook)(const volatile void*, std::size_t),
                                                         void (*freeHook)(const volatile void*));
#define VL_RT_SANITIZER_HOOKS 1
#endif

namespace {

// Whether this thread is inside process (playing the audio thread).
thread_local bool tAudioThread = false;
std::atomic<long> gHeapCalls{0};
std::atomic<long> gLockCalls{0};

void heapCall()
{
    if (tAudioThread)
        gHeapCalls.fetch_add(1, std::memory_order_relaxed);
}

void lockCall()
{
    if (tAudioThread)
        gLockCalls.fetch_add(1, std::memory_order_relaxed);
}

// Kept out of line: the replaced operators pair malloc with free, which the
// compiler would otherwise see as new paired with free and warn about.
__attribute__((noinline)) void* allocate(std::size_t size)
{
    heapCall();
    return std::malloc(size ? size : 1);
}

__attribute__((noinline)) void* allocateAligned(std::size_t size, std::align_val_t alignment)
{
    heapCall();
    void* p = nullptr;
    const std::size_t a = std::max(static_cast<std::size_t>(alignment), sizeof(void*));
    return posix_memalign(&p, a, size ? size : 1) == 0 ? p : nullptr;
}

__attribute__((noinline)) void release(void* p)
{
    if (p)
        heapCall();
    std::free(p);
}

#ifdef VL_RT_SANITIZER_HOOKS
void mallocHook(const volatile void*, std::size_t) { heapCall(); }
void freeHook(const volatile void* p)
{
    if (p)
        heapCall();
}
const int gHooksInstalled = __sanitizer_install_malloc_and_free_hooks(mallocHook, freeHook);
#endif

} // namespace

void* operator new(std::size_t size)
{
    if (void* p = allocate(size))
        return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size)
{
    if (void* p = allocate(size))
        return p;
    throw std::bad_alloc();
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return allocate(size); }
void* operator new(std::size_t size, std::align_val_t a)
{
    if (void* p = allocateAligned(size, a))
        return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size, std::align_val_t a)
{
    if (void* p = allocateAligned(size, a))
        return p;
    throw std::bad_alloc();
}
void* operator new(std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept
{
    return allocateAligned(size, a);
}
void* operator new[](std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept
{
    return allocateAligned(size, a);
}
void operator delete(void* p) noexcept { release(p); }
void operator delete[](void* p) noexcept { release(p); }
void operator delete(void* p, std::size_t) noexcept { release(p); }
void operator delete[](void* p, std::size_t) noexcept { release(p); }
void operator delete(void* p, std::align_val_t) noexcept { release(p); }
void operator delete[](void* p, std::align_val_t) noexcept { release(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { release(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { release(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { release(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { release(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { release(p); }

// The lock calls that can wait, as the linker routes them here (the try-lock
// forms are not among them: trying is allowed).
extern "C" {
int __real_pthread_mutex_lock(pthread_mutex_t* m);
int __real_pthread_mutex_timedlock(pthread_mutex_t* m, const struct timespec* t);
int __real_pthread_mutex_clocklock(pthread_mutex_t* m, clockid_t c, const struct timespec* t);
int __real_pthread_rwlock_rdlock(pthread_rwlock_t* l);
int __real_pthread_rwlock_wrlock(pthread_rwlock_t* l);
int __real_pthread_cond_wait(pthread_cond_t* c, pthread_mutex_t* m);
int __real_pthread_cond_timedwait(pthread_cond_t* c, pthread_mutex_t* m, const struct timespec* t);
int __real_pthread_cond_clockwait(pthread_cond_t* c, pthread_mutex_t* m, clockid_t k, const struct timespec* t);
int __real_pthread_spin_lock(pthread_spinlock_t* l);
int __real_sem_wait(sem_t* s);
int __real_sem_timedwait(sem_t* s, const struct timespec* t);

int __wrap_pthread_mutex_lock(pthread_mutex_t* m)
{
    lockCall();
    return __real_pthread_mutex_lock(m);
}
int __wrap_pthread_mutex_timedlock(pthread_mutex_t* m, const struct timespec* t)
{
    lockCall();
    return __real_pthread_mutex_timedlock(m, t);
}
int __wrap_pthread_mutex_clocklock(pthread_mutex_t* m, clockid_t c, const struct timespec* t)
{
    lockCall();
    return __real_pthread_mutex_clocklock(m, c, t);
}
int __wrap_pthread_rwlock_rdlock(pthread_rwlock_t* l)
{
    lockCall();
    return __real_pthread_rwlock_rdlock(l);
}
int __wrap_pthread_rwlock_wrlock(pthread_rwlock_t* l)
{
    lockCall();
    return __real_pthread_rwlock_wrlock(l);
}
int __wrap_pthread_cond_wait(pthread_cond_t* c, pthread_mutex_t* m)
{
    lockCall();
    return __real_pthread_cond_wait(c, m);
}
int __wrap_pthread_cond_timedwait(pthread_cond_t* c, pthread_mutex_t* m, const struct timespec* t)
{
    lockCall();
    return __real_pthread_cond_timedwait(c, m, t);
}
int __wrap_pthread_cond_clockwait(pthread_cond_t* c, pthread_mutex_t* m, clockid_t k, const struct timespec* t)
{
    lockCall();
    return __real_pthread_cond_clockwait(c, m, k, t);
}
int __wrap_pthread_spin_lock(pthread_spinlock_t* l)
{
    lockCall();
    return __real_pthread_spin_lock(l);
}
int __wrap_sem_wait(sem_t* s)
{
    lockCall();
    return __real_sem_wait(s);
}
int __wrap_sem_timedwait(sem_t* s, const struct timespec* t)
{
    lockCall();
    return __real_sem_timedwait(s, t);
}
}

namespace {

constexpr int kRate = 44100;
constexpr int kExpectedNotes = 9;

VLMessage note(double beat, double length, int instrument, int pitch, int velocity = 100)
{
    VLMessage m;
    m.type = kVLMessagePlayNote;
    m.beat = beat;
    m.lengthBeats = length;
    m.instrument = instrument;
    m.pitch = pitch;
    m.velocity = velocity;
    return m;
}

// What the audio thread reports, in plain counters (the listeners themselves
// must not allocate either).
struct EndListener : VLSynthListener {
    VLAudioEngine* engine = nullptr;
    std::atomic<int> finished{0};
    std::atomic<int> wrapped{0};
    std::atomic<int> lastResultCount{-1};
    void playbackFinished() override
    {
        lastResultCount.store(static_cast<int>(engine->readEvaluationResults().size()));
        finished.fetch_add(1);
    }
    void loopWrapped() override { wrapped.fetch_add(1); }
};

struct Verdicts : TGX_EvaluationListener {
    std::atomic<int> started{0}, onsets{0}, pitches{0}, timings{0};
    void noteStarted(int, int) override { started.fetch_add(1); }
    void onsetResult(int, int) override { onsets.fetch_add(1); }
    void pitchResult(double, int, bool) override { pitches.fetch_add(1); }
    void timingResult(int, double, double) override { timings.fetch_add(1); }
};

struct Pitches : TGX_PitchListener {
    std::atomic<int> count{0};
    void pitchDetected(double) override { count.fetch_add(1); }
};

// One phase of the test: what is switched on while its blocks run.
struct Phase {
    const char* name;
    float monitorGain;
    bool record;
    bool replay;
    bool traceLog;
    bool evaluator;
    bool pitchDetection;
    int sensitivity;
    bool paused;
    bool testTone;
    bool midi;
    bool loop;
};

// First in this program, so that nothing has made the trace log yet (each
// test also runs in a process of its own under ctest): what the audio thread
// uses is made by the engine's constructor, not on first use inside a block.
TEST(AudioEngineRealTime, TheConstructorMakesWhatTheAudioThreadUses)
{
    fftFree();  // no transform tables, as in a fresh process
    VLSynth synth(8, 12, kRate);
    VLSynthPlayer player(&synth);
    VLAudioEngine engine(&player);
    std::vector<float> input(4096, 0.25f), output(2 * 4096);
    const long heapBefore = gHeapCalls.load();
    tAudioThread = true;
    // The level detector asks the trace log whether it is on.
    engine.process(input.data(), output.data(), 4096);
    tAudioThread = false;
    EXPECT_EQ(gHeapCalls.load() - heapBefore, 0) << "something was made inside the first block";
    for (int size : {7, 9, 12, 13}) {
        std::vector<float> data(size_t(1) << size, 1.0f);
        const long before = gHeapCalls.load();
        tAudioThread = true;
        fftRealForward(data.data(), size, 1);
        tAudioThread = false;
        EXPECT_EQ(gHeapCalls.load() - before, 0) << "the tables of size " << size << " were not made";
    }
}

TEST(AudioEngineRealTime, ProcessNeitherAllocatesNorWaitsOnALock)
{
    // Synthesizer: two oscillator instruments and the metronome sample bank.
    VLSynth synth(64, 96, kRate);
    static const int levels[4] = {76, 66, 60, 50};
    for (int i = 0; i < 2; ++i) {
        auto* osc = new VLInstOsc();
        osc->addHarmonics(4, levels);
        osc->setRelease(2000);
        synth.add_instrument(osc);
    }
    int metroLength = 0;
    std::unique_ptr<int16_t[]> metro = loadSampleFileWithLength(
        (std::string(VL_SOURCE_DIR) + "/Resources/Sample-ogg/metro.ogg").c_str(), &metroLength);
    ASSERT_NE(metro, nullptr);
    synth.add_instrument(new VLInstSampler(std::move(metro), metroLength, 44100, 45, 3, true));

    // Sequencer: a lesson of eight beats at four beats per second.
    VLSynthPlayer player(&synth);
    std::vector<VLMessage> events;
    for (int b = 0; b < 8; ++b) {
        events.push_back(note(b, 0.75, 0, 57 + b % 3));
        events.push_back(note(b + 0.5, 0.25, 1, 64));
        events.push_back(note(b, 0.1, 2, b % 4 == 0 ? 46 : 47));
    }

    // The engine is made before anything of this test touches the trace log,
    // so a log made lazily would be made inside the first block.
    VLAudioEngine engine(&player);
    EndListener end;
    end.engine = &engine;
    player.setListener(&end);
    player.setEvents(events);
    player.setTempo(4.0);
    player.setRenderEnabled(true);

    // Evaluator: every judging method (single, several, percussion, chord)
    // and a rest, each in a slot of its own.
    const struct {
        int type, id, pitch;
        double start, length;
    } expected[kExpectedNotes] = {
        {1, 1, 57, 0.0, 1.0}, {1, 2, 58, 1.0, 1.0},                      // single
        {2, 3, 57, 2.0, 1.0}, {2, 4, 64, 2.0, 1.0},                      // several
        {3, 5, 0, 3.0, 1.0},                                              // percussion
        {4, 6, 57, 4.0, 2.0}, {4, 7, 61, 4.0, 2.0}, {4, 8, 64, 4.0, 2.0}, // chord
        {2, 9, 0, 6.0, 1.0},                                              // rest
    };
    for (const auto& n : expected)
        engine.addExpectedNote(n.type, n.id, n.pitch, n.start, n.length, 4.0f);
    Verdicts verdicts;
    Pitches pitches;
    engine.setEvaluationListener(&verdicts);
    engine.setPitchListener(&pitches);
    ASSERT_TRUE(engine.loadClassifierModel(std::string(VL_FIXTURES_DIR) + "/analysis/classifier/leaf2.vrcg"));

    const Phase phases[] = {
        // name                      gain  rec    replay trace  eval   pitch  sens paused tone   midi   loop
        {"synthesizer only",         0.0f, false, false, false, false, false, 4, false, false, false, false},
        {"evaluator and recording",  0.0f, true,  false, false, true,  false, 4, false, false, false, false},
        {"monitoring and MIDI",      0.5f, true,  false, false, true,  false, 4, false, false, true,  false},
        {"trace log",                0.0f, true,  false, true,  true,  false, 4, false, false, false, false},
        {"replay",                   0.0f, false, true,  true,  true,  false, 4, false, false, false, false},
        {"paused with a test tone",  0.5f, true,  false, true,  true,  false, 4, true,  true,  false, false},
        {"tuner and sensitivity 1",  0.0f, true,  false, false, true,  true,  1, false, true,  false, false},
        {"loop",                     0.0f, true,  false, true,  true,  true,  7, false, false, false, true},
        {"everything",               0.5f, true,  false, true,  true,  true,  4, false, true,  true,  false},
        {"everything off again",     0.0f, false, false, false, false, false, 4, false, false, false, false},
    };
    const int kBlocksPerPhase = 40;
    const int sizes[] = {1, 17, 64, 256, 511, 512, 1024, 2048, 4096, 4097, 6000, 8192};
    const int kLargest = 8192;
    std::vector<float> input(kLargest), output(2 * kLargest);
    std::vector<float> recorded(kRate);

    long frame = 0;
    int blocks = 0;
    long traceLines = 0;
    std::string firstHeap, firstLock;
    long heapCalls = 0, lockCalls = 0;
    bool gridBuilt = false;
    for (const Phase& p : phases) {
        // Main thread: switch the phase on and start the lesson again.
        if (p.evaluator && !gridBuilt) {
            engine.buildEvaluationGrid();
            engine.prepareRecording();
            gridBuilt = true;
        }
        engine.setMonitorGain(p.monitorGain);
        engine.setRecordInput(p.record);
        engine.setReplayRecording(p.replay);
        engine.setEvaluatorEnabled(p.evaluator);
        engine.setClassifierEnabled(p.evaluator);
        engine.setPitchDetection(p.pitchDetection);
        engine.setSensitivity(p.sensitivity);
        engine.setPaused(p.paused);
        if (p.traceLog || gridBuilt)
            VLAudioLog::shared().setEnabled(p.traceLog);
        if (p.loop)
            player.setLoop(2.0, 4.0);
        else
            player.clearLoop();
        engine.seekTo(0.0);
        player.play();
        for (int b = 0; b < kBlocksPerPhase; ++b, ++blocks) {
            const int n = sizes[blocks % std::size(sizes)];
            // A plucked A3 every half second, with a little noise.
            for (int i = 0; i < n; ++i) {
                const long t = frame + i;
                const double age = static_cast<double>(t % (kRate / 2)) / kRate;
                input[i] = static_cast<float>(0.4 * std::exp(-4.0 * age) * std::sin(2 * M_PI * 220.0 * t / kRate) +
                                              0.001 * std::sin(0.37 * static_cast<double>(t)));
            }
            if (p.testTone && b % 10 == 0)
                engine.playTestTone();
            if (p.midi && b % 4 == 0)
                engine.noteEvent(0, 72 + b % 5, b % 8 == 0 ? 0 : 90, true);

            const long heapBefore = gHeapCalls.load();
            const long lockBefore = gLockCalls.load();
            tAudioThread = true;
            engine.process(input.data(), output.data(), n);
            tAudioThread = false;
            const long heap = gHeapCalls.load() - heapBefore;
            const long lock = gLockCalls.load() - lockBefore;
            const std::string where = std::string(p.name) + ", block " + std::to_string(blocks) + " of " +
                                      std::to_string(n) + " frames";
            if (heap > 0 && firstHeap.empty())
                firstHeap = where;
            if (lock > 0 && firstLock.empty())
                firstLock = where;
            heapCalls += heap;
            lockCalls += lock;
            frame += n;

            // Main thread between blocks: take the trace lines out, restart a
            // finished lesson, move back from the loop's end.
            traceLines += static_cast<long>(VLAudioLog::shared().drain([](const char*) {}));
            if (player.isStopped()) {
                engine.seekTo(0.0);
                player.play();
            }
            if (p.loop && end.wrapped.exchange(0) > 0)
                engine.seekTo(2.0);
        }
        if (p.record && !p.paused) {
            engine.recordingBuffer()->read(0, kRate, recorded.data(), false);
            bool sound = false;
            for (float v : recorded)
                sound = sound || v != 0.0f;
            EXPECT_TRUE(sound) << p.name << ": the take was recorded";
        }
    }
    VLAudioLog::shared().setEnabled(false);

    EXPECT_EQ(heapCalls, 0) << "heap allocations or frees inside process; the first in " << firstHeap;
    EXPECT_EQ(lockCalls, 0) << "lock calls that can wait inside process; the first in " << firstLock;

    // Everything switched on really ran.
    EXPECT_GE(blocks, 400);
    EXPECT_GT(end.finished.load(), 0) << "the lesson played to its end";
    EXPECT_EQ(end.lastResultCount.load(), kExpectedNotes) << "the results were read at the end";
    EXPECT_GT(verdicts.started.load(), 0);
    EXPECT_GT(verdicts.pitches.load(), 0);
    EXPECT_GT(verdicts.onsets.load(), 0);
    EXPECT_GT(pitches.count.load(), 0) << "the tuner's pitch";
    EXPECT_GT(traceLines, 0) << "the trace log took lines";
#ifdef VL_RT_SANITIZER_HOOKS
    EXPECT_EQ(gHooksInstalled, 1);
#endif
}

// A stream converted from a device at another rate: the converter around
// the engine (the resamplers and the FIFO between them) adds no allocation
// and no lock to the block, at rates above and below the engine's and at
// device blocks of any size, one longer than the converter's slice among
// them.
VLAudioEngine* gConvertedEngine = nullptr;

int convertedHandler(const float* input, float* output, unsigned frames)
{
    return gConvertedEngine->process(input, output, static_cast<int>(frames));
}

// The lesson the hosts' blocks drive: sixteen notes of one oscillator at four
// beats a second, the engine over the sequencer, which renders.
struct ShortLesson {
    VLSynth synth{16, 24, kRate};
    VLSynthPlayer player{&synth};
    VLAudioEngine engine{&player};

    ShortLesson()
    {
        static const int levels[2] = {76, 66};
        auto* osc = new VLInstOsc();
        osc->addHarmonics(2, levels);
        synth.add_instrument(osc);
        std::vector<VLMessage> events;
        for (int b = 0; b < 16; ++b)
            events.push_back(note(b, 0.5, 0, 57 + b % 5));
        player.setEvents(events);
        player.setTempo(4.0);
        player.setRenderEnabled(true);
    }
};

TEST(AudioEngineRealTime, ConvertedBlocksNeitherAllocateNorWaitOnALock)
{
    ShortLesson lesson;
    VLSynthPlayer& player = lesson.player;
    VLAudioEngine& engine = lesson.engine;
    engine.addExpectedNote(2, 1, 57, 1.0, 1.0, 4.0f);
    engine.buildEvaluationGrid();
    engine.prepareRecording();
    engine.setMonitorGain(0.5f);
    engine.setPitchDetection(true);
    Pitches pitches;
    engine.setPitchListener(&pitches);
    gConvertedEngine = &engine;

    const int sizes[] = {256, 1, 1024, 333, 4096, 9000, 64, 2048};
    std::vector<float> input(9000), output(2 * 9000);
    long heapCalls = 0, lockCalls = 0;
    long frames = 0;
    for (int rate : {48000, 96000, 32000}) {
        VLDuplexConverter converter(rate, kRate, convertedHandler);
        ASSERT_TRUE(converter.ok());
        engine.seekTo(0.0);
        player.play();
        for (int b = 0; b < 120; ++b) {
            const int n = sizes[b % std::size(sizes)];
            for (int i = 0; i < n; ++i)
                input[i] =
                    static_cast<float>(0.3 * std::sin(2 * M_PI * 220.0 * static_cast<double>(frames + i) / rate));
            if (b % 10 == 0)
                engine.playTestTone();
            const long heapBefore = gHeapCalls.load();
            const long lockBefore = gLockCalls.load();
            tAudioThread = true;
            converter.process(input.data(), output.data(), static_cast<unsigned long>(n));
            tAudioThread = false;
            heapCalls += gHeapCalls.load() - heapBefore;
            lockCalls += gLockCalls.load() - lockBefore;
            frames += n;
            if (player.isStopped()) {
                engine.seekTo(0.0);
                player.play();
            }
        }
        EXPECT_EQ(converter.underrunFrames(), 0) << rate << " Hz";
        EXPECT_GT(converter.handlerBlocks(), 120) << rate << " Hz";
    }
    gConvertedEngine = nullptr;
    EXPECT_EQ(heapCalls, 0) << "heap allocations or frees inside a converted block";
    EXPECT_EQ(lockCalls, 0) << "lock calls that can wait inside a converted block";
    EXPECT_GT(pitches.count.load(), 0) << "the engine analysed the converted input";
}

// The stream's JACK cycle: the ports' buffers handed to the engine (at the
// server's rate of 44100 Hz) or through the converter (at 48000 Hz), the
// output spread over the two ports, at any period the server may run,
// longer than a slice among them, adds no allocation and no lock. The input
// is the left port's own memory, as when the application's output is wired
// straight back to its input.
TEST(AudioEngineRealTime, JackCyclesNeitherAllocateNorWaitOnALock)
{
    ShortLesson lesson;
    VLSynthPlayer& player = lesson.player;
    VLAudioEngine& engine = lesson.engine;
    engine.setMonitorGain(0.5f);
    gConvertedEngine = &engine;

    const unsigned periods[] = {256, 64, 1024, 8192, 128, 2048, 512};
    std::vector<float> left(8192, 0.0f), right(8192, 0.0f);
    long heapCalls = 0, lockCalls = 0;
    for (int rate : {44100, 48000}) {
        VLJackStream stream(rate, kRate, convertedHandler);
        ASSERT_EQ(stream.converter() != nullptr, rate != kRate);
        engine.seekTo(0.0);
        player.play();
        for (int c = 0; c < 120; ++c) {
            const unsigned n = periods[c % std::size(periods)];
            if (c % 10 == 0)
                engine.playTestTone();
            const long heapBefore = gHeapCalls.load();
            const long lockBefore = gLockCalls.load();
            tAudioThread = true;
            stream.runCycle(left.data(), left.data(), right.data(), n);
            tAudioThread = false;
            heapCalls += gHeapCalls.load() - heapBefore;
            lockCalls += gLockCalls.load() - lockBefore;
            if (player.isStopped()) {
                engine.seekTo(0.0);
                player.play();
            }
        }
        float loudest = 0.0f;
        for (float v : right)
            loudest = std::max(loudest, std::fabs(v));
        EXPECT_GT(loudest, 0.01f) << rate << " Hz: the music reached the right port";
    }
    gConvertedEngine = nullptr;
    EXPECT_EQ(heapCalls, 0) << "heap allocations or frees inside a JACK cycle";
    EXPECT_EQ(lockCalls, 0) << "lock calls that can wait inside a JACK cycle";
}

// The counters themselves: an allocation, a free and a lock on the watched
// thread are seen, and nothing is seen off it.
TEST(AudioEngineRealTime, TheCountersSeeAllocationsAndLocks)
{
    std::mutex m;
    const long heapBefore = gHeapCalls.load();
    const long lockBefore = gLockCalls.load();
    tAudioThread = true;
    std::vector<int>* v = new std::vector<int>(100);
    delete v;
    m.lock();
    m.unlock();
    const bool tried = m.try_lock();
    if (tried)
        m.unlock();
    tAudioThread = false;
    EXPECT_GE(gHeapCalls.load() - heapBefore, 4) << "two allocations and two frees";
    EXPECT_EQ(gLockCalls.load() - lockBefore, 1) << "the lock, not the try";
    const long heapOff = gHeapCalls.load();
    delete new int(3);
    EXPECT_EQ(gHeapCalls.load(), heapOff) << "calls off the watched thread are not counted";
}

} // namespace
