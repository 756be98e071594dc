// vlAudioCodec: the Opus recording codec and the program's recording file.
//
// A codec pairs one Opus encoder and one decoder chosen by a rate index,
// gathers PCM in a ring buffer until a whole 20 ms frame is present, encodes
// each frame into a vlAudioCodecFrame queued oldest-at-the-back, and hands the
// frames out oldest first. vlAudioCodecEncodeToFile turns a whole take of
// 16-bit PCM into a recording file; vlAudioCodecDecodeToFile turns a recording
// held in memory back into a RIFF/WAVE file.
//
// Recording file (little-endian): int32 rate index, int32 frame count N, then
// N records of { uint16 payload size S, S bytes of one 20 ms mono Opus packet }.
//
// Every function returns 0 on success and -1 on failure, printing the failure
// with the function's name and line first (an encoding called off is no
// failure and prints nothing). Not synchronised: a codec lives
// inside one call on one thread.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>

struct vlQueue;
struct vlCodecRingBuffer;

// Rate table, indexed by the rate index.
constexpr int kVlAudioCodecRateCount = 5;
constexpr int kVlAudioCodecFrameMs = 20;
constexpr int32_t kVlAudioCodecRates[kVlAudioCodecRateCount] = {8000, 12000, 16000, 24000, 48000};
constexpr int32_t kVlAudioCodecFrameSizes[kVlAudioCodecRateCount] = {160, 240, 320, 480, 960};
// The rate index the program records with (48000 Hz).
constexpr int kVlAudioCodecRecordingRateIndex = 4;
constexpr int32_t kVlAudioCodecBitrate = 64000;
constexpr int kVlAudioEncoderPayloadBytes = 3828;
constexpr int kVlAudioDecoderPcmSamples = 5760;

// One encoded packet (payload = Opus bytes) or one decoded block (payload = int16 PCM).
struct vlAudioCodecFrame {
    uint8_t* payload;  // owned
    int32_t type;      // type of the codec instance that made it
    uint16_t size;     // payload bytes
    uint16_t samples;  // samples the frame stands for
};

struct OpusEncoder;
struct OpusDecoder;

struct vlAudioEncoderOpus {
    int32_t state;  // 1 created, 0 ready
    int32_t rate;
    OpusEncoder* handle;
    uint8_t payload[kVlAudioEncoderPayloadBytes];
    int32_t type;
};

struct vlAudioDecoderOpus {
    int32_t state;  // 1 created, 0 ready
    int32_t rate;
    OpusDecoder* handle;
    int32_t type;
    int16_t pcm[kVlAudioDecoderPcmSamples];
};

// One side (encoder or decoder) of a codec at one rate.
struct vlAudioCodecDescriptor {
    int32_t rateIndex;
    int32_t rate;
    int32_t halfFrameSize;
    int32_t frameDuration;  // ms
    int32_t frameSize;
    int (*create)(void** instance);
    int (*start)(void* instance);
    int (*process)(void* instance, const void* input, uint16_t count, vlQueue* queue);
    int (*stop)(void* instance);
    int (*destroy)(void** instance);
};

struct vlAudioCodec {
    int32_t encoderRateIndex;
    int32_t decoderRateIndex;
    vlCodecRingBuffer* encoderPcmRing;
    int16_t* encoderInputFrame;
    void* encoder;
    int16_t* encoderOutputScratch;
    vlQueue* encodedFrameQueue;
    vlQueue* decoderCodecFrameQueue;
    void* spareBuffer;
    void* decoder;
    void* secondSpareBuffer;
    vlQueue* decodedPcmQueue;
    uint16_t encoderRate, encoderHalfFrame, encoderDuration, encoderFrameSize;
    uint16_t decoderRate, decoderHalfFrame, decoderDuration, decoderFrameSize;
    const vlAudioCodecDescriptor* encoderDescriptor;
    const vlAudioCodecDescriptor* decoderDescriptor;
};

// Encoder and decoder instances.
int vlAudioEncoderOpusCreate(vlAudioEncoderOpus** instance, int rate, int type);
int vlAudioEncoderOpusStart(vlAudioEncoderOpus* instance);
int vlAudioEncoderOpusStop(vlAudioEncoderOpus* instance);
int vlAudioEncoderOpusProcess(vlAudioEncoderOpus* instance, const int16_t* pcm, uint16_t count,
                              vlQueue* queue);
int vlAudioEncoderOpusDestroy(vlAudioEncoderOpus** instance);
int vlAudioDecoderOpusCreate(vlAudioDecoderOpus** instance, int rate, int type);
int vlAudioDecoderOpusStart(vlAudioDecoderOpus* instance);
int vlAudioDecoderOpusStop(vlAudioDecoderOpus* instance);
int vlAudioDecoderOpusProcess(vlAudioDecoderOpus* instance, const uint8_t* packet, uint16_t size,
                              vlQueue* queue);
int vlAudioDecoderOpusDestroy(vlAudioDecoderOpus** instance);

// The create functions by type: 0..4 encoders, 5..9 decoders (8, 12, 16, 24, 48 kHz).
int vlAudioEncoderOpusCreate8k(void** instance);
int vlAudioEncoderOpusCreate12k(void** instance);
int vlAudioEncoderOpusCreate16k(void** instance);
int vlAudioEncoderOpusCreate24k(void** instance);
int vlAudioEncoderOpusCreate48k(void** instance);
int vlAudioDecoderOpusCreate8k(void** instance);
int vlAudioDecoderOpusCreate12k(void** instance);
int vlAudioDecoderOpusCreate16k(void** instance);
int vlAudioDecoderOpusCreate24k(void** instance);
int vlAudioDecoderOpusCreate48k(void** instance);

// The codec.
int vlAudioCodecCreate(vlAudioCodec** codec, int encoderRateIndex, int decoderRateIndex);
int vlAudioCodecEncode(vlAudioCodec* codec, const int16_t* pcm, uint32_t count);
int vlAudioCodecEncodeFinalize(vlAudioCodec* codec);
int vlAudioCodecEncodeFrameGet(vlAudioCodec* codec, vlAudioCodecFrame** frame);
int vlAudioCodecDecodeFrameGet(vlAudioCodec* codec, vlAudioCodecFrame** frame);
int vlAudioCodecEncodeNumberOfCodecFramesGet(vlAudioCodec* codec, uint32_t* count);
int vlAudioCodecDecodeNumberOfCodecFramesGet(vlAudioCodec* codec, uint32_t* count);
int vlAudioCodecFrameDestroy(vlAudioCodecFrame** frame);
int vlAudioCodecDecode(vlAudioCodec* codec, const uint8_t* packet, int size);
int vlAudioCodecDestroy(vlAudioCodec** codec);

// Encodes count samples of mono PCM at pcmRate (a positive multiple of 100)
// into a recording file at path, converting to the codec rate of rateIndex
// when the rates differ. The file is written under a temporary name and
// renamed into place on success; on failure no file is left at path.
int vlAudioCodecEncodeToFile(int rateIndex, int pcmRate, const char* path, const int16_t* pcm,
                             uint32_t count);
// Where vlAudioCodecEncodeSourceToFile takes its PCM from, one 20 ms block
// after another: the n samples from sample start on, returned in place or
// written into scratch (room for n) and scratch returned; null fails.
using vlAudioPcmSource = std::function<const int16_t*(uint32_t start, uint32_t n, int16_t* scratch)>;
// vlAudioCodecEncodeToFile for count samples taken from source, so that a
// take held in another form is converted a block at a time. A raised
// `cancelled` (when given, read from another thread) calls the encoding
// off before its next block: -1, no file, and no message, since nothing
// failed (the one who called it off says so).
int vlAudioCodecEncodeSourceToFile(int rateIndex, int pcmRate, const char* path, uint32_t count,
                                   const vlAudioPcmSource& source, const std::atomic<bool>* cancelled = nullptr);
// Decodes a recording of length bytes into mono PCM at the codec rate. On
// success *pcm holds *count samples allocated with malloc (the caller frees
// it; null for an empty recording) and *rate the sample rate. Every length
// and count in the recording is checked against length.
int vlAudioCodecDecodeToBuffer(const void* recording, size_t length, int16_t** pcm,
                               uint32_t* count, int32_t* rate);
// Decodes a recording of length bytes into a 16-bit mono RIFF/WAVE file at
// wavePath (temporary name, renamed on success; nothing left on failure).
int vlAudioCodecDecodeToFile(const char* wavePath, const void* recording, size_t length);
// Writes the low `bytes` bytes of value, least significant first.
int vlWriteLittleEndian(uint32_t value, int bytes, FILE* file);
