#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

// RecordingBuffer holds the player's take of one lesson as mono float
// samples, indexed by the sequencer's sample position so that the take lines
// up with the score. It is prepared before playback, written block by block
// with the live input, read back for replay, and saved as an Opus recording.
//
// Threads: the main thread calls prepare, resize, rewind, save and the
// getters; the audio thread calls write, read and mixInto. The main thread
// holds the lock while it resizes or saves; the audio thread only tries the lock and, when
// it is taken, skips the block (write records nothing, read gives silence,
// mixInto adds nothing). write never allocates: samples beyond the prepared
// size are dropped and counted.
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
    // Opus recording file. Returns false when the file could not be written
    // (no file is left at path then).
    bool save(const char* path);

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

    std::vector<float> samples;
    int32_t recordedLength = 0;
    int32_t sampleRate = 44100;
    mutable std::mutex mutex;
    std::atomic<int64_t> droppedSamples{0};
};

// Converts the samples to 16-bit PCM and encodes them into an Opus recording
// file at path (48 kHz codec). Returns false when the file was not written.
bool exportRecording(const char* path, const std::vector<float>& buffer, int sampleRate = 44100);
// out[i] = floatToPcm16(buffer[i]) for every sample.
void floatToPcm16Buffer(const std::vector<float>& buffer, int16_t* out);
// x x 32768 below 0, else x x 32767, truncated toward zero; values outside
// -1 .. 1 are clipped to the 16-bit range first, NaN gives 0.
int16_t floatToPcm16(float x);
// Writes the left channel of an interleaved stereo float buffer as a mono Ogg
// Vorbis file at 22050 Hz (a debugging aid). Returns false on failure.
bool writeOggDebugFile(const char* path, const std::vector<float>& interleaved);
