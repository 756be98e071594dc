#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

// The samples of one take in memory of their own: page-aligned, every page
// touched when made and, where the system allows it, locked into RAM, so
// the audio thread writing into it never takes a page fault. A storage that
// cannot be locked (the locked-memory limit) is still touched; one that
// cannot be made at all has room for nothing. Made and freed on the main
// thread (or a thread saving a take), never on the audio thread.
class TakeStorage {
public:
    explicit TakeStorage(size_t capacity);  // capacity samples of silence
    ~TakeStorage();
    TakeStorage(const TakeStorage&) = delete;
    TakeStorage& operator=(const TakeStorage&) = delete;

    float* data() { return samples_; }
    const float* data() const { return samples_; }
    size_t capacity() const { return capacity_; }
    bool locked() const { return locked_; }

private:
    float* samples_ = nullptr;
    size_t capacity_ = 0;
    size_t bytes_ = 0;
    bool locked_ = false;
};

// A finished take handed to a thread that saves it: the samples stay valid
// and unchanged for as long as the snapshot is held, whatever the recording
// buffer does meanwhile (a new take goes into storage of its own).
struct TakeSnapshot {
    std::shared_ptr<const TakeStorage> storage;
    size_t count = 0;
    int sampleRate = 44100;
    int64_t lostSamples = 0;  // samples that outgrew the buffer while recording

    const float* samples() const { return storage ? storage->data() : nullptr; }
    // Writes the take as an Opus recording file; any thread. A take that lost
    // samples is not passed off as whole: nothing is written then. False when
    // the file was not written (no file is left at path then). A raised
    // `cancelled` (when given) stops the encoding at its next block, which
    // then writes nothing.
    bool save(const char* path, const std::atomic<bool>* cancelled = nullptr) const;
};

// Refuses to save a take that lost samples: prints why, removes any earlier
// file at path and answers true; false (nothing done) for a whole take.
bool refuseLostTake(int64_t lostSamples, const char* path);

// RecordingBuffer holds the player's take of one lesson as mono float
// samples, indexed by the sequencer's sample position so that the take lines
// up with the score. It is prepared before playback, written block by block
// with the live input, read back for replay, and saved as an Opus recording.
//
// Threads: the main thread calls prepare, resize, rewind, save, snapshot and
// the getters; the audio thread calls write, read and mixInto. The main
// thread holds the lock while it resizes or saves; the audio thread only
// tries the lock and, when it is taken, skips the block (write records
// nothing, read gives silence, mixInto adds nothing). write never allocates
// and never faults a page in: the storage is touched (and locked in memory
// where allowed) when it is prepared; samples beyond the prepared size are
// dropped and counted. A take handed out by snapshot is never written again:
// the next prepare or resize moves the buffer to new storage.
class RecordingBuffer {
public:
    explicit RecordingBuffer(int sampleRate = 44100);

    // Main thread: size the buffer to n samples of silence; recordedLength = n.
    void prepare(int n);
    // Main thread: size the take to n samples, keeping the samples recorded
    // so far (new ones silent); recordedLength = n. Samples dropped so far
    // stay counted.
    void resize(int n);
    // Main thread: recordedLength = 0 (the samples stay).
    void rewind();
    // Main thread: trims the buffer to recordedLength and writes it as an
    // Opus recording file, through a snapshot: the encoding runs outside the
    // lock, so the audio thread skips no block meanwhile; nothing more is
    // recorded into this take (as after snapshot). Returns false when the
    // file could not be written (no file is left at path then).
    bool save(const char* path);
    // Main thread: trims the buffer to recordedLength and hands the take out
    // for saving on another thread (see TakeSnapshot).
    TakeSnapshot snapshot();
    // Whether the storage is locked in memory (diagnostics).
    bool storageLocked() const;

    // Audio thread: records count samples at position. The part before 0 and
    // the part beyond the prepared size are not recorded; the latter is
    // counted in droppedSamples.
    void write(int position, int count, const float* input);
    // Audio thread: copies the recorded samples position .. position + count - 1
    // to out (stereo: to both values of each interleaved frame) and silence
    // for the positions outside the take.
    void read(int position, int count, float* out, bool stereo);
    // Audio thread: as read, but adds the recorded samples to out.
    void mixInto(int position, int count, float* out, bool stereo);

    int getRecordedLength() const;
    int getSize() const;
    int getSampleRate() const { return sampleRate; }
    // Samples written beyond the prepared size since the last prepare.
    int64_t getDroppedSamples() const { return droppedSamples.load(std::memory_order_relaxed); }

private:
    template <bool Add>
    void copyOut(int position, int count, float* out, bool stereo);

    // Main thread: whether the current storage can take n samples in place;
    // if not, new storage for them (made outside the lock), else null.
    bool fitsInPlace(size_t n) const;
    std::shared_ptr<TakeStorage> newStorageFor(size_t n) const;
    // Under the lock: fresh in place of the storage, which is handed back to
    // be freed outside the lock.
    std::shared_ptr<TakeStorage> replaceStorage(std::shared_ptr<TakeStorage> fresh);

    std::shared_ptr<TakeStorage> storage;
    size_t size = 0;  // samples in the take's storage that count
    // The storage was handed out by snapshot: write records nothing into it.
    std::atomic<bool> handedOut{false};
    int32_t recordedLength = 0;
    int32_t sampleRate = 44100;
    mutable std::mutex mutex;
    std::atomic<int64_t> droppedSamples{0};
};

// Converts the samples to 16-bit PCM and encodes them into an Opus recording
// file at path (48 kHz codec). Returns false when the file was not written.
// A raised `cancelled` (when given) stops the encoding at its next block.
bool exportRecording(const char* path, const float* samples, size_t count, int sampleRate = 44100,
                     const std::atomic<bool>* cancelled = nullptr);
bool exportRecording(const char* path, const std::vector<float>& buffer, int sampleRate = 44100);
// out[i] = floatToPcm16(samples[i]) for every sample.
void floatToPcm16Buffer(const float* samples, size_t count, int16_t* out);
void floatToPcm16Buffer(const std::vector<float>& buffer, int16_t* out);
// x x 32768 below 0, else x x 32767, truncated toward zero; values outside
// -1 .. 1 are clipped to the 16-bit range first, NaN gives 0.
int16_t floatToPcm16(float x);
// Writes the left channel of an interleaved stereo float buffer as a mono Ogg
// Vorbis file at 22050 Hz (a debugging aid). Returns false on failure.
bool writeOggDebugFile(const char* path, const std::vector<float>& interleaved);
