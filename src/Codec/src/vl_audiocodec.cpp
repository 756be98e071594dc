/*
 * Compresses 16-bit mono PCM into Opus packets and back, and stores the packets in a small
 * recording file or decodes a recording into memory or a WAVE file. A codec pairs one encoder with
 * one decoder, each driven through a descriptor of function pointers picked by rate index. Each
 * result becomes a heap frame added at the front of a queue and taken from its back, which keeps
 * the order. An instance must be created and started before it processes anything. The file
 * functions run this whole cycle themselves and work on a codec of their own.
 */
#include "vl_audiocodec.h"

#include "vl_queue.h"
#include "vl_resampler.h"
#include "vl_ringbuffer.h"

#include <opus.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

// __VA_OPT__ adds the comma only when arguments follow, so a message without any still compiles.
// __func__ names the function that encloses the use, which inside a lambda is operator().
#define VL_FAIL(fmt, ...) std::printf("[%s:%d] " fmt, __func__, __LINE__ __VA_OPT__(, ) __VA_ARGS__)
// Takes the printed name as an argument, for helpers and lambdas that report under the name of the
// public function that called them.
#define VL_FAIL_AS(name, fmt, ...) std::printf("[%s:%d] " fmt, name, __LINE__ __VA_OPT__(, ) __VA_ARGS__)

// ---------------------------------------------------------------------------
// Encoder instance

int vlAudioEncoderOpusCreate(vlAudioEncoderOpus** instance, int rate, int type)
{
    if (instance == nullptr) {
        VL_FAIL("ERROR. Double pointer to encoder instance is NULL.\n");
        return -1;
    }
    // Zeroed memory matters here: the handle starts as null, so the cleanup paths can test it.
    auto* e = static_cast<vlAudioEncoderOpus*>(std::calloc(1, sizeof(vlAudioEncoderOpus)));
    if (e == nullptr) {
        VL_FAIL("ERROR. Allocation failed. Encoder instance is NULL.\n");
        return -1;
    }
    // State 1 means created but not started. Process refuses to run until Start has set it to 0.
    e->state = 1;
    e->rate = rate;
    e->type = type;
    int error = OPUS_OK;
    e->handle = opus_encoder_create(rate, 1, OPUS_APPLICATION_AUDIO, &error);
    // Opus reports failure through the error code as well as the pointer, so both are checked and
    // a handle that came with an error is still destroyed.
    if (e->handle == nullptr || error != OPUS_OK) {
        VL_FAIL("ERROR. Failed to create encoder.\n");
        if (e->handle != nullptr)
            opus_encoder_destroy(e->handle);
        std::free(e);
        return -1;
    }
    // The bitrate is set before the instance is handed out. On any failure *instance stays as the
    // caller left it, which is why the wrappers below start from a null pointer.
    if (opus_encoder_ctl(e->handle, OPUS_SET_BITRATE(kVlAudioCodecBitrate)) != OPUS_OK) {
        VL_FAIL("ERROR. Failed to set encoder bitrate\n");
        opus_encoder_destroy(e->handle);
        std::free(e);
        return -1;
    }
    *instance = e;
    return 0;
}

// Opens the gate that Process checks. No Opus call is made, so starting again does no harm to the
// stream state.
int vlAudioEncoderOpusStart(vlAudioEncoderOpus* instance)
{
    if (instance == nullptr) {
        VL_FAIL("ERROR. Encoder instance is NULL.\n");
        return -1;
    }
    instance->state = 0;
    return 0;
}

// Nothing to undo: the state stays as Start set it, and the Opus handle lives until Destroy.
int vlAudioEncoderOpusStop(vlAudioEncoderOpus*)
{
    return 0;
}

// Copies a codec result into a heap frame of its own, since the instance's scratch buffer is
// overwritten by the next call. Two allocations are made, and payloadFailed tells the caller which
// one failed so that it can print the matching message.
static vlAudioCodecFrame* newFrame(const void* payload, size_t bytes, int32_t type, uint16_t samples,
                                   bool* payloadFailed)
{
    *payloadFailed = false;
    auto* frame = static_cast<vlAudioCodecFrame*>(std::calloc(1, sizeof(vlAudioCodecFrame)));
    if (frame == nullptr)
        return nullptr;
    // malloc(0) may return null, which would look like a failed allocation, so at least one byte
    // is requested.
    frame->payload = static_cast<uint8_t*>(std::malloc(std::max<size_t>(bytes, 1)));
    if (frame->payload == nullptr) {
        std::free(frame);
        *payloadFailed = true;
        return nullptr;
    }
    std::memcpy(frame->payload, payload, bytes);
    frame->type = type;
    // The size is kept in 16 bits, the same width a recording uses for it, so the payload must
    // stay below 65536 bytes.
    frame->size = uint16_t(bytes);
    frame->samples = samples;
    return frame;
}

// Accepts null, so the payload is only reached through a frame that exists. The payload has to go
// first, because its pointer lives in the frame.
static void freeFrame(vlAudioCodecFrame* frame)
{
    if (frame != nullptr)
        std::free(frame->payload);
    std::free(frame);
}

// Encodes exactly one frame: count must be a frame length Opus accepts, for example 960 samples
// for 20 ms at 48000 Hz. The packet goes through the instance's payload buffer into a new frame on
// the queue, so one instance must not process on two threads at once.
int vlAudioEncoderOpusProcess(vlAudioEncoderOpus* instance, const int16_t* pcm, uint16_t count,
                              vlQueue* queue)
{
    if (instance == nullptr) {
        VL_FAIL("ERROR. Encoder instance is NULL.\n");
        return -1;
    }
    if (instance->state != 0) {
        VL_FAIL("ERROR. Encoder is not ready\n");
        return -1;
    }
    // The result is the packet length in bytes, or a negative Opus error code. The last argument
    // caps how much Opus may write into the payload buffer.
    const opus_int32 bytes =
        opus_encode(instance->handle, pcm, count, instance->payload, kVlAudioEncoderPayloadBytes);
    if (bytes < 0) {
        VL_FAIL("ERROR. Encoder failure.\n");
        return -1;
    }
    if (bytes == 0) {
        VL_FAIL("ERROR. Encoder returned no data.\n");
        return -1;
    }
    bool payloadFailed = false;
    vlAudioCodecFrame* frame = newFrame(instance->payload, size_t(bytes), instance->type, count, &payloadFailed);
    if (frame == nullptr) {
        if (payloadFailed)
            VL_FAIL("ERROR. Allocation of memory for payload failed.\n");
        else
            VL_FAIL("ERROR. Allocation of codec frame failed.\n");
        return -1;
    }
    // The queue holds the frame from here on and whoever removes it must free it. If the add fails
    // nobody else knows the frame, so it is freed here.
    if (vlQueueFrontElementAdd(queue, frame) != 0) {
        VL_FAIL("ERROR. Failed to add encoded frame to queue\n");
        freeFrame(frame);
        return -1;
    }
    return 0;
}

// Takes a double pointer so that the caller's pointer is nulled, which makes a second call
// harmless. A null instance counts as success; only a null double pointer is an error.
int vlAudioEncoderOpusDestroy(vlAudioEncoderOpus** instance)
{
    if (instance == nullptr) {
        VL_FAIL("ERROR. Double pointer to encoder instance is NULL.\n");
        return -1;
    }
    if (*instance != nullptr) {
        if ((*instance)->handle != nullptr)
            opus_encoder_destroy((*instance)->handle);
        std::free(*instance);
        *instance = nullptr;
    }
    return 0;
}

// ---------------------------------------------------------------------------
// Decoder instance

int vlAudioDecoderOpusCreate(vlAudioDecoderOpus** instance, int rate, int type)
{
    if (instance == nullptr) {
        VL_FAIL("ERROR. Double pointer to decoder instance is NULL.\n");
        return -1;
    }
    // Mirrors the encoder's creation: zeroed memory, state 1 until started, and the caller's
    // pointer written only on success.
    auto* d = static_cast<vlAudioDecoderOpus*>(std::calloc(1, sizeof(vlAudioDecoderOpus)));
    if (d == nullptr) {
        VL_FAIL("ERROR. Allocation for decoder failed.\n");
        return -1;
    }
    d->state = 1;
    d->rate = rate;
    d->type = type;
    int error = OPUS_OK;
    d->handle = opus_decoder_create(rate, 1, &error);
    if (d->handle == nullptr || error != OPUS_OK) {
        VL_FAIL("ERROR. Failed to create decoder.\n");
        if (d->handle != nullptr)
            opus_decoder_destroy(d->handle);
        std::free(d);
        return -1;
    }
    *instance = d;
    return 0;
}

// As with the encoder, Process fails until this has set the state to 0.
int vlAudioDecoderOpusStart(vlAudioDecoderOpus* instance)
{
    if (instance == nullptr) {
        VL_FAIL("ERROR. Decoder instance is NULL.\n");
        return -1;
    }
    instance->state = 0;
    return 0;
}

// Keeps the state and the Opus handle as they are; the handle is released by Destroy.
int vlAudioDecoderOpusStop(vlAudioDecoderOpus*)
{
    return 0;
}

// Decodes one packet into one PCM frame on the queue. Here size counts bytes, while the encoder's
// count is in samples; both travel through the same 16-bit descriptor parameter.
int vlAudioDecoderOpusProcess(vlAudioDecoderOpus* instance, const uint8_t* packet, uint16_t size,
                              vlQueue* queue)
{
    if (instance == nullptr) {
        VL_FAIL("ERROR. Decoder instance is NULL.\n");
        return -1;
    }
    if (instance->state != 0) {
        VL_FAIL("ERROR. Decoder is not ready\n");
        return -1;
    }
    // The result is the number of samples per channel, which for mono is all of them. The buffer
    // size is given in samples too, and the final 0 turns forward error correction off.
    const int n = opus_decode(instance->handle, packet, size, instance->pcm, kVlAudioDecoderPcmSamples, 0);
    if (n < 0) {
        VL_FAIL("ERROR. Decoder returned no data.\n");
        return -1;
    }
    if (n == 0) {
        VL_FAIL("ERROR. Decoder returned no data.\n");
        return -1;
    }
    bool payloadFailed = false;
    // The payload is PCM in host byte order, so its byte length is twice the sample count: 960
    // samples take 1920 bytes. The frame records both numbers.
    vlAudioCodecFrame* frame =
        newFrame(instance->pcm, size_t(n) * sizeof(int16_t), instance->type, uint16_t(n), &payloadFailed);
    if (frame == nullptr) {
        if (payloadFailed)
            VL_FAIL("ERROR. Memory allocation for codec frame failed.\n");
        else
            VL_FAIL("ERROR. Allocation of codec frame failed.\n");
        return -1;
    }
    if (vlQueueFrontElementAdd(queue, frame) != 0) {
        VL_FAIL("ERROR. Failed to add PCM frame to queue.\n");
        freeFrame(frame);
        return -1;
    }
    return 0;
}

// Same contract as the encoder's Destroy: null instances are accepted and the caller's pointer is
// nulled.
int vlAudioDecoderOpusDestroy(vlAudioDecoderOpus** instance)
{
    if (instance == nullptr) {
        VL_FAIL("ERROR. Double pointer to decoder instance is NULL.\n");
        return -1;
    }
    if (*instance != nullptr) {
        if ((*instance)->handle != nullptr)
            opus_decoder_destroy((*instance)->handle);
        std::free(*instance);
        *instance = nullptr;
    }
    return 0;
}

// ---------------------------------------------------------------------------
// Create functions by type and the descriptors of both sides

template <int Rate, int Type>
static int createEncoder(void** instance)
{
    // Starts as null and is copied out even when creation fails, so the caller's handle is then
    // null and not left undefined. A typed local is used because a void** cannot stand in for a
    // vlAudioEncoderOpus**.
    vlAudioEncoderOpus* e = nullptr;
    const int result = vlAudioEncoderOpusCreate(&e, Rate, Type);
    if (instance != nullptr)
        *instance = e;
    return result;
}

// Decoder twin of createEncoder; rate and type are template arguments so that each combination
// gets a plain int(void**) function that fits a descriptor.
template <int Rate, int Type>
static int createDecoder(void** instance)
{
    vlAudioDecoderOpus* d = nullptr;
    const int result = vlAudioDecoderOpusCreate(&d, Rate, Type);
    if (instance != nullptr)
        *instance = d;
    return result;
}

// The second template argument must equal the function's position in kCreateByType: encoders take
// 0 to 4 and decoders 5 to 9. The number is stamped on each frame the instance produces.
int vlAudioEncoderOpusCreate8k(void** instance) { return createEncoder<8000, 0>(instance); }
int vlAudioEncoderOpusCreate12k(void** instance) { return createEncoder<12000, 1>(instance); }
int vlAudioEncoderOpusCreate16k(void** instance) { return createEncoder<16000, 2>(instance); }
int vlAudioEncoderOpusCreate24k(void** instance) { return createEncoder<24000, 3>(instance); }
int vlAudioEncoderOpusCreate48k(void** instance) { return createEncoder<48000, 4>(instance); }
int vlAudioDecoderOpusCreate8k(void** instance) { return createDecoder<8000, 5>(instance); }
int vlAudioDecoderOpusCreate12k(void** instance) { return createDecoder<12000, 6>(instance); }
int vlAudioDecoderOpusCreate16k(void** instance) { return createDecoder<16000, 7>(instance); }
int vlAudioDecoderOpusCreate24k(void** instance) { return createDecoder<24000, 8>(instance); }
int vlAudioDecoderOpusCreate48k(void** instance) { return createDecoder<48000, 9>(instance); }

namespace {

using CreateFunction = int (*)(void**);
// Encoders come first and decoders start at 5, both from 8 to 48 kHz. The descriptor builders
// index this table by position, so a new rate means shifting the decoder offset and the type
// numbers too.
constexpr CreateFunction kCreateByType[10] = {
    vlAudioEncoderOpusCreate8k,  vlAudioEncoderOpusCreate12k, vlAudioEncoderOpusCreate16k,
    vlAudioEncoderOpusCreate24k, vlAudioEncoderOpusCreate48k, vlAudioDecoderOpusCreate8k,
    vlAudioDecoderOpusCreate12k, vlAudioDecoderOpusCreate16k, vlAudioDecoderOpusCreate24k,
    vlAudioDecoderOpusCreate48k,
};

// These adapters give the typed functions the void* signatures the descriptors need. The cast is
// unchecked, so an encoder descriptor must only be used with the instance its own create function
// made.
int encoderStart(void* i) { return vlAudioEncoderOpusStart(static_cast<vlAudioEncoderOpus*>(i)); }
int encoderStop(void* i) { return vlAudioEncoderOpusStop(static_cast<vlAudioEncoderOpus*>(i)); }
int encoderProcess(void* i, const void* input, uint16_t count, vlQueue* queue)
{
    return vlAudioEncoderOpusProcess(static_cast<vlAudioEncoderOpus*>(i), static_cast<const int16_t*>(input),
                                     count, queue);
}
// Moves the pointer through a typed local and writes it back, so that the caller's void* becomes
// null once the instance is gone. A null argument is passed on so the typed function reports it.
int encoderDestroy(void** i)
{
    if (i == nullptr)
        return vlAudioEncoderOpusDestroy(nullptr);
    auto* e = static_cast<vlAudioEncoderOpus*>(*i);
    const int result = vlAudioEncoderOpusDestroy(&e);
    *i = e;
    return result;
}

// The decoder's adapters follow the same pattern, except that process reads its input as packet
// bytes.
int decoderStart(void* i) { return vlAudioDecoderOpusStart(static_cast<vlAudioDecoderOpus*>(i)); }
int decoderStop(void* i) { return vlAudioDecoderOpusStop(static_cast<vlAudioDecoderOpus*>(i)); }
int decoderProcess(void* i, const void* input, uint16_t count, vlQueue* queue)
{
    return vlAudioDecoderOpusProcess(static_cast<vlAudioDecoderOpus*>(i), static_cast<const uint8_t*>(input),
                                     count, queue);
}
int decoderDestroy(void** i)
{
    if (i == nullptr)
        return vlAudioDecoderOpusDestroy(nullptr);
    auto* d = static_cast<vlAudioDecoderOpus*>(*i);
    const int result = vlAudioDecoderOpusDestroy(&d);
    *i = d;
    return result;
}

// Builds one row from the tables, all by the same rate index. The rate table must list its rates
// in the same order as kCreateByType, or a descriptor would announce one rate and create a codec
// for another.
constexpr vlAudioCodecDescriptor encoderDescriptor(int index)
{
    return {index,          kVlAudioCodecRates[index],  kVlAudioCodecFrameSizes[index] / 2,
            kVlAudioCodecFrameMs, kVlAudioCodecFrameSizes[index], kCreateByType[index],
            encoderStart,   encoderProcess,             encoderStop,
            encoderDestroy};
}

// Skips the five encoder entries when picking the create function: index 2 reads kCreateByType[7],
// the 16 kHz decoder.
constexpr vlAudioCodecDescriptor decoderDescriptor(int index)
{
    return {index,          kVlAudioCodecRates[index],  kVlAudioCodecFrameSizes[index] / 2,
            kVlAudioCodecFrameMs, kVlAudioCodecFrameSizes[index], kCreateByType[5 + index],
            decoderStart,   decoderProcess,             decoderStop,
            decoderDestroy};
}

// The rows are built at compile time and have static storage, so a codec can keep a pointer to one
// for its whole life and never frees it.
constexpr vlAudioCodecDescriptor kEncoderDescriptors[kVlAudioCodecRateCount] = {
    encoderDescriptor(0), encoderDescriptor(1), encoderDescriptor(2), encoderDescriptor(3), encoderDescriptor(4)};
constexpr vlAudioCodecDescriptor kDecoderDescriptors[kVlAudioCodecRateCount] = {
    decoderDescriptor(0), decoderDescriptor(1), decoderDescriptor(2), decoderDescriptor(3), decoderDescriptor(4)};

// Must pass before an index is used on any of the rate, frame size or descriptor tables, none of
// which check it themselves.
bool validRateIndex(int index)
{
    return index >= 0 && index < kVlAudioCodecRateCount;
}

// Frees the frames left in a queue (their payloads too), then the queue.
void drainAndDestroyQueue(vlQueue** queue)
{
    if (*queue == nullptr)
        return;
    while ((*queue)->count > 0) {
        void* element = nullptr;
        // Leaving the loop on a failed removal keeps it from spinning forever, as the count would
        // not go down.
        if (vlQueueBackElementRemove(*queue, &element) != 0)
            break;
        freeFrame(static_cast<vlAudioCodecFrame*>(element));
    }
    // Receives the address of the codec's own pointer. vlAudioCodecDestroy later looks at that
    // pointer to learn whether the queue went away.
    vlQueueDestroy(queue);
}

// Releases whatever a partly built codec holds.
void releaseCodec(vlAudioCodec* c)
{
    // Relies on the codec coming from calloc: whatever was not built yet is null and is skipped or
    // freed as null. It takes down what it can without reporting errors, unlike
    // vlAudioCodecDestroy.
    if (c == nullptr)
        return;
    if (c->encoderPcmRing != nullptr)
        vlCodecRingBufferDestroy(&c->encoderPcmRing);
    std::free(c->encoderInputFrame);
    std::free(c->encoderOutputScratch);
    std::free(c->spareBuffer);
    std::free(c->secondSpareBuffer);
    // The descriptor pointers are set before the first step that can fail, so they are valid
    // whenever an instance exists.
    if (c->decoder != nullptr)
        c->decoderDescriptor->destroy(&c->decoder);
    if (c->encoder != nullptr)
        c->encoderDescriptor->destroy(&c->encoder);
    drainAndDestroyQueue(&c->encodedFrameQueue);
    drainAndDestroyQueue(&c->decoderCodecFrameQueue);
    drainAndDestroyQueue(&c->decodedPcmQueue);
    std::free(c);
}

} // namespace

// ---------------------------------------------------------------------------
// Codec

int vlAudioCodecCreate(vlAudioCodec** codec, int encoderRateIndex, int decoderRateIndex)
{
    // Builds both directions and starts them, so the codec is ready for use on return. The two
    // rate indices are independent. *codec is null after every failure and is set only once all
    // steps have succeeded.
    if (codec == nullptr) {
        VL_FAIL("ERROR. Double-pointer to audio codec is NULL\n");
        return -1;
    }
    *codec = nullptr;
    if (!validRateIndex(encoderRateIndex) || !validRateIndex(decoderRateIndex)) {
        VL_FAIL("ERROR. Rate index out of range (encoder %d, decoder %d)\n", encoderRateIndex, decoderRateIndex);
        return -1;
    }
    // Zeroed so that releaseCodec can tell what has been built at any point of failure.
    auto* c = static_cast<vlAudioCodec*>(std::calloc(1, sizeof(vlAudioCodec)));
    if (c == nullptr) {
        VL_FAIL("ERROR. Memory allocation failed\n");
        return -1;
    }
    c->decoderDescriptor = &kDecoderDescriptors[decoderRateIndex];
    c->encoderDescriptor = &kEncoderDescriptors[encoderRateIndex];
    // The descriptor values are copied into 16-bit fields; the highest rate created here, 48000,
    // still fits below 65536.
    c->encoderRate = uint16_t(c->encoderDescriptor->rate);
    c->encoderHalfFrame = uint16_t(c->encoderDescriptor->halfFrameSize);
    c->encoderDuration = uint16_t(c->encoderDescriptor->frameDuration);
    c->encoderFrameSize = uint16_t(c->encoderDescriptor->frameSize);
    c->decoderRate = uint16_t(c->decoderDescriptor->rate);
    c->decoderHalfFrame = uint16_t(c->decoderDescriptor->halfFrameSize);
    c->decoderDuration = uint16_t(c->decoderDescriptor->frameDuration);
    c->decoderFrameSize = uint16_t(c->decoderDescriptor->frameSize);

    // A failed step releases what was built so far.
    auto fail = [c]() {
        // Captures the codec pointer by value, and each failing step prints its own message before
        // calling this.
        releaseCodec(c);
        return -1;
    };
    if (vlQueueCreate(&c->decoderCodecFrameQueue) != 0) {
        VL_FAIL("ERROR. Failed to create decoder codec frame queue\n");
        return fail();
    }
    if (vlQueueCreate(&c->encodedFrameQueue) != 0) {
        VL_FAIL("ERROR. Failed to create encoder codec frame queue\n");
        return fail();
    }
    if (vlQueueCreate(&c->decodedPcmQueue) != 0) {
        VL_FAIL("ERROR. Failed to create decoder PCM codec frame queue\n");
        return fail();
    }
    if (vlCodecRingBufferCreate(&c->encoderPcmRing) != 0) {
        VL_FAIL("ERROR. Failed to create encoder PCM ring buffer\n");
        return fail();
    }
    // The ring is sized to exactly one encoder frame. vlAudioCodecEncode depends on that: it never
    // writes more than the free space and empties the ring as soon as it is full.
    if (vlCodecRingBufferStart(c->encoderPcmRing, c->encoderFrameSize, sizeof(int16_t)) != 0) {
        VL_FAIL("ERROR. Failed to start encoder PCM ring buffer\n");
        return fail();
    }
    c->encoderInputFrame = static_cast<int16_t*>(std::calloc(c->encoderFrameSize, sizeof(int16_t)));
    if (c->encoderInputFrame == nullptr) {
        VL_FAIL("ERROR. Memory allocation failed (encoder codec frame input) \n");
        return fail();
    }
    c->encoderOutputScratch = static_cast<int16_t*>(std::calloc(c->encoderFrameSize, sizeof(int16_t)));
    if (c->encoderOutputScratch == nullptr) {
        VL_FAIL("ERROR. Memory allocation failed (encoder codec frame output) \n");
        return fail();
    }
    c->encoderRateIndex = encoderRateIndex;
    c->decoderRateIndex = decoderRateIndex;
    // Create and start must run in this order, since a processing call on an instance that was not
    // started is refused.
    if (c->decoderDescriptor->create(&c->decoder) != 0) {
        VL_FAIL("ERROR. Failed to create decoder \n");
        return fail();
    }
    if (c->decoderDescriptor->start(c->decoder) != 0) {
        VL_FAIL("ERROR. Failed to start decoder \n");
        return fail();
    }
    if (c->encoderDescriptor->create(&c->encoder) != 0) {
        VL_FAIL("ERROR. Failed to create encoder \n");
        return fail();
    }
    if (c->encoderDescriptor->start(c->encoder) != 0) {
        VL_FAIL("ERROR. Failed to start encoder \n");
        return fail();
    }
    *codec = c;
    return 0;
}

// Moves one full frame from the ring through encoderInputFrame to the encoder. It returns 1 for a
// ring failure and 2 for an encoder failure, so that each caller can print its own message. The
// ring must hold a whole frame before the call.
static int encodeRingFrame(vlAudioCodec* codec)
{
    if (vlCodecRingBufferRead(codec->encoderPcmRing, codec->encoderInputFrame, codec->encoderFrameSize) != 0)
        return 1;
    if (codec->encoderDescriptor->process(codec->encoder, codec->encoderInputFrame, codec->encoderFrameSize,
                                          codec->encodedFrameQueue) != 0)
        return 2;
    return 0;
}

// Accepts any number of samples and leaves what falls short of a frame in the ring for the next
// call. With frames of 960, a call with 2000 samples encodes two directly and stores 80; a next
// call with 1000 adds 880 to complete a frame and stores the last 120. Finished packets wait in
// encodedFrameQueue.
int vlAudioCodecEncode(vlAudioCodec* codec, const int16_t* pcm, uint32_t count)
{
    if (codec == nullptr) {
        VL_FAIL("ERROR. Audio codec instance is NULL \n");
        return -1;
    }
    if (pcm == nullptr) {
        VL_FAIL("ERROR. Audio encoder input is NULL \n");
        return -1;
    }
    uint32_t remaining = count;
    while (remaining > 0) {
        uint16_t stored = 0;
        // Read again on every pass, because the branch below depends on whether the last pass
        // emptied the ring.
        if (vlCodecRingBufferCurrentSizeGet(codec->encoderPcmRing, &stored) != 0) {
            VL_FAIL("ERROR. Failed to get size of encoder PCM ringbuffer \n");
            return -1;
        }
        // Whole frames with nothing gathered before them go to the encoder
        // as they are; the ring only gathers what is short of a frame.
        if (stored == 0 && remaining >= codec->encoderFrameSize) {
            // Taking this shortcut while the ring holds samples would put later audio before
            // earlier audio, hence the test for an empty ring.
            if (codec->encoderDescriptor->process(codec->encoder, pcm, codec->encoderFrameSize,
                                                  codec->encodedFrameQueue) != 0) {
                VL_FAIL("ERROR. Encoder error. \n");
                return -1;
            }
            pcm += codec->encoderFrameSize;
            remaining -= codec->encoderFrameSize;
            continue;
        }
        // The ring is never full at this point, so space is at least 1 and every pass makes
        // progress. It is also at most one frame, which keeps n within 16 bits.
        const uint32_t space = uint32_t(codec->encoderFrameSize - stored);
        const uint16_t n = uint16_t(std::min(remaining, space));
        if (vlCodecRingBufferWrite(codec->encoderPcmRing, pcm, n) != 0) {
            VL_FAIL("ERROR. Failed to write samples to ringbuffer\n");
            return -1;
        }
        pcm += n;
        remaining -= n;
        // Encodes as soon as the frame is complete, so no call returns with a full ring.
        if (uint32_t(stored) + n == codec->encoderFrameSize) {
            const int result = encodeRingFrame(codec);
            if (result == 1) {
                VL_FAIL("ERROR. Failed to read from ringbuffer\n");
                return -1;
            }
            if (result == 2) {
                VL_FAIL("ERROR. Encoder error. \n");
                return -1;
            }
        }
    }
    return 0;
}

// Ends a stream: a partial frame is padded with silence and encoded, as Opus only takes whole
// frames. Without this call the last samples would stay in the ring and never reach the queue.
int vlAudioCodecEncodeFinalize(vlAudioCodec* codec)
{
    if (codec == nullptr) {
        VL_FAIL("ERROR. Audio codec instance is NULL \n");
        return -1;
    }
    uint16_t stored = 0;
    if (vlCodecRingBufferCurrentSizeGet(codec->encoderPcmRing, &stored) != 0) {
        VL_FAIL("ERROR. Could not get size of encoder PCM ringbuffer \n");
        return -1;
    }
    // Nothing is pending, so no frame of pure silence is added. This also makes a repeated call do
    // nothing.
    if (stored == 0)
        return 0;
    // The padding is at most one sample short of a frame, so this array has to be at least that
    // long for every encoder rate.
    static const int16_t zeros[kVlAudioDecoderPcmSamples] = {};
    if (vlCodecRingBufferWrite(codec->encoderPcmRing, zeros, uint16_t(codec->encoderFrameSize - stored)) != 0) {
        VL_FAIL("ERROR. Could not write samples to PCM ringbuffer \n");
        return -1;
    }
    const int result = encodeRingFrame(codec);
    if (result == 1) {
        VL_FAIL("ERROR. Could not read samples from PCM ringbuffer \n");
        return -1;
    }
    if (result == 2) {
        VL_FAIL("ERROR. Encoder error. \n");
        return -1;
    }
    return 0;
}

// Hands over the oldest encoded frame. Ownership passes to the caller, who releases it with
// vlAudioCodecFrameDestroy.
int vlAudioCodecEncodeFrameGet(vlAudioCodec* codec, vlAudioCodecFrame** frame)
{
    if (codec == nullptr) {
        VL_FAIL("ERROR. Audio codec instance is NULL \n");
        return -1;
    }
    if (frame == nullptr) {
        VL_FAIL("ERROR. Double-pointer to codec frame is NULL \n");
        return -1;
    }
    *frame = nullptr;
    // An empty queue is not an error: the result is 0 with a null frame, so callers have to test
    // the frame as well as the return value.
    if (codec->encodedFrameQueue->count == 0)
        return 0;
    void* element = nullptr;
    if (vlQueueBackElementRemove(codec->encodedFrameQueue, &element) != 0) {
        VL_FAIL("ERROR. Failed to acquire codec frame from queue (encoder) \n");
        return -1;
    }
    *frame = static_cast<vlAudioCodecFrame*>(element);
    return 0;
}

// Same contract as vlAudioCodecEncodeFrameGet, but for decoded PCM: the payload holds samples in
// host byte order and frame->samples gives their number.
int vlAudioCodecDecodeFrameGet(vlAudioCodec* codec, vlAudioCodecFrame** frame)
{
    if (codec == nullptr) {
        VL_FAIL("ERROR. Audio codec instance is NULL \n");
        return -1;
    }
    if (frame == nullptr) {
        VL_FAIL("ERROR. Double-pointer to codec frame is NULL \n");
        return -1;
    }
    *frame = nullptr;
    if (codec->decodedPcmQueue->count == 0)
        return 0;
    void* element = nullptr;
    if (vlQueueBackElementRemove(codec->decodedPcmQueue, &element) != 0) {
        VL_FAIL("ERROR. Failed to acquire codec frame from queue (decoder) \n");
        return -1;
    }
    *frame = static_cast<vlAudioCodecFrame*>(element);
    return 0;
}

// Counts the frames waiting now, not those produced in total; each EncodeFrameGet lowers the
// number. The file writer therefore asks before it takes the first frame.
int vlAudioCodecEncodeNumberOfCodecFramesGet(vlAudioCodec* codec, uint32_t* count)
{
    if (codec == nullptr) {
        VL_FAIL("ERROR. Audio codec instance is NULL \n");
        return -1;
    }
    if (count == nullptr) {
        VL_FAIL("ERROR. Double-pointer to number of codec frames is NULL \n");
        return -1;
    }
    *count = uint32_t(codec->encodedFrameQueue->count);
    return 0;
}

// Decoder side of the same question, counting PCM frames that have not been fetched yet.
int vlAudioCodecDecodeNumberOfCodecFramesGet(vlAudioCodec* codec, uint32_t* count)
{
    if (codec == nullptr) {
        VL_FAIL("ERROR. Audio codec instance is NULL \n");
        return -1;
    }
    if (count == nullptr) {
        VL_FAIL("ERROR. Double-pointer to number of codec frames is NULL \n");
        return -1;
    }
    *count = uint32_t(codec->decodedPcmQueue->count);
    return 0;
}

// Frees a frame obtained from either FrameGet function, with its payload, and nulls the caller's
// pointer. Unlike the instance Destroy functions it treats a null frame as an error.
int vlAudioCodecFrameDestroy(vlAudioCodecFrame** frame)
{
    if (frame == nullptr) {
        VL_FAIL("ERROR. Double-pointer to audio codec frame is NULL \n");
        return -1;
    }
    if (*frame == nullptr) {
        VL_FAIL("ERROR. Audio codec frame is NULL \n");
        return -1;
    }
    freeFrame(*frame);
    *frame = nullptr;
    return 0;
}

// Decodes one packet at once, with no gathering: the caller must pass exactly one packet per call.
// The PCM lands in decodedPcmQueue.
int vlAudioCodecDecode(vlAudioCodec* codec, const uint8_t* packet, int size)
{
    if (codec == nullptr) {
        VL_FAIL("ERROR. Audio codec instance is NULL \n");
        return -1;
    }
    if (packet == nullptr) {
        VL_FAIL("ERROR. Decoder input is NULL \n");
        return -1;
    }
    // Returns success without queueing anything, so a successful call does not prove that a frame
    // was added. decodeRecording compares queue counts for this reason.
    if (size == 0) {
        VL_FAIL("WARNING. Nothing to decode (size of input is 0) \n");
        return 0;
    }
    // The range test has to come before the cast to 16 bits: a size of 65537 would otherwise turn
    // into 1 and decode the wrong data.
    if (size < 0 || size > 0xFFFF ||
        codec->decoderDescriptor->process(codec->decoder, packet, uint16_t(size), codec->decodedPcmQueue) != 0) {
        VL_FAIL("ERROR. Decoding failed \n");
        return -1;
    }
    return 0;
}

// Tears down in steps and returns at the first that fails, with *codec still set. The pointer is
// nulled only after the codec itself has been freed. Frames still queued are freed too, but frames
// already fetched belong to the caller.
int vlAudioCodecDestroy(vlAudioCodec** codec)
{
    if (codec == nullptr) {
        VL_FAIL("ERROR. Double-pointer to audio codec instance is NULL \n");
        return -1;
    }
    vlAudioCodec* c = *codec;
    if (c == nullptr) {
        VL_FAIL("ERROR. Audio codec instance is NULL \n");
        return -1;
    }
    // The ring is stopped before it is destroyed, the counterpart of the create and start pair in
    // vlAudioCodecCreate.
    if (vlCodecRingBufferStop(c->encoderPcmRing) != 0) {
        VL_FAIL("ERROR. Failed to stop encoder PCM ringbuffer \n");
        return -1;
    }
    if (vlCodecRingBufferDestroy(&c->encoderPcmRing) != 0) {
        VL_FAIL("ERROR. Failed to destroy encoder PCM ringbuffer \n");
        return -1;
    }
    std::free(c->encoderInputFrame);
    c->encoderInputFrame = nullptr;
    std::free(c->encoderOutputScratch);
    c->encoderOutputScratch = nullptr;
    std::free(c->spareBuffer);
    c->spareBuffer = nullptr;
    std::free(c->secondSpareBuffer);
    c->secondSpareBuffer = nullptr;
    if (c->decoderDescriptor->stop(c->decoder) != 0) {
        VL_FAIL("ERROR. Failed to stop decoder \n");
        return -1;
    }
    if (c->decoderDescriptor->destroy(&c->decoder) != 0) {
        VL_FAIL("ERROR. Failed to destroy decoder \n");
        return -1;
    }
    if (c->encoderDescriptor->stop(c->encoder) != 0) {
        VL_FAIL("ERROR. Failed to stop encoder \n");
        return -1;
    }
    if (c->encoderDescriptor->destroy(&c->encoder) != 0) {
        VL_FAIL("ERROR. Failed to destroy encoder \n");
        return -1;
    }
    // The frames left in the queues own payloads, so they are drained first.
    drainAndDestroyQueue(&c->encodedFrameQueue);
    // drainAndDestroyQueue returns nothing, so a pointer that is still set is the sign that the
    // queue was not destroyed.
    if (c->encodedFrameQueue != nullptr) {
        VL_FAIL("ERROR. Failed to destroy encoder codec frame queue \n");
        return -1;
    }
    drainAndDestroyQueue(&c->decoderCodecFrameQueue);
    if (c->decoderCodecFrameQueue != nullptr) {
        VL_FAIL("ERROR. Failed to destroy decoder codec frame queue \n");
        return -1;
    }
    drainAndDestroyQueue(&c->decodedPcmQueue);
    if (c->decodedPcmQueue != nullptr) {
        VL_FAIL("ERROR. Failed to destroy decoder PCM frame queue \n");
        return -1;
    }
    std::free(c);
    *codec = nullptr;
    return 0;
}

// ---------------------------------------------------------------------------
// Files

int vlWriteLittleEndian(uint32_t value, int bytes, FILE* file)
{
    // More than 4 bytes would overrun the buffer and shift beyond the 32 bits of value.
    if (file == nullptr || bytes < 0 || bytes > 4)
        return -1;
    uint8_t out[4];
    // Lowest byte first, whatever the host order: 0x1234 in 2 bytes is written as 34 12. Bits
    // above the requested width are dropped.
    for (int i = 0; i < bytes; ++i)
        out[i] = uint8_t(value >> (8 * i));
    return std::fwrite(out, 1, size_t(bytes), file) == size_t(bytes) ? 0 : -1;
}

namespace {

// A file written under a temporary name beside its destination and renamed
// into place only when complete, so that a failure never leaves a partial
// file where the caller expects a good one.
class AtomicFile {
public:
    // Keeps the temporary file in the destination's directory, because rename is only atomic
    // within one file system. A failure is not thrown but shows as a null file().
    explicit AtomicFile(const char* path)
        : path_(path)
        , temp_(std::string(path) + ".XXXXXX")
    {
        // mkstemp overwrites the X characters in place, so afterwards temp_ holds the real name
        // needed for the rename and the removal.
        const int fd = mkstemp(temp_.data());
        if (fd < 0)
            return;
        // mkstemp creates the file readable by its owner only; this gives the finished file
        // ordinary permissions.
        fchmod(fd, 0644);
        file_ = fdopen(fd, "wb");
        if (file_ == nullptr) {
            // fdopen takes over the descriptor only when it succeeds, so on failure it is closed
            // by hand.
            close(fd);
            std::remove(temp_.c_str());
        }
    }
    // Every early return in the callers thereby removes an unfinished temporary file.
    ~AtomicFile() { discard(); }
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    // Null when opening failed, and again after commit or discard. The stream belongs to this
    // object, so callers must not close it.
    FILE* file() const { return file_; }

    // Closes and renames into place; false when any step fails.
    bool commit()
    {
        if (file_ == nullptr)
            return false;
        // Buffered data may only hit a full disk at this point, so the flush and the stream's
        // error flag are checked before the file is allowed to replace the old one.
        const bool flushed = std::fflush(file_) == 0 && std::ferror(file_) == 0;
        const bool closed = std::fclose(file_) == 0;
        // Cleared even if closing failed, because the stream is invalid after fclose in either
        // case and discard must not close it again.
        file_ = nullptr;
        if (!flushed || !closed || std::rename(temp_.c_str(), path_.c_str()) != 0) {
            // Has to happen here: with file_ already null, discard would no longer remove the
            // temporary file.
            std::remove(temp_.c_str());
            return false;
        }
        committed_ = true;
        return true;
    }

    // Drops the temporary file and any older file at the destination.
    void discard()
    {
        if (committed_)
            return;
        // Only the temporary file goes; the destination is left to the callers' removeStale.
        // Nulling file_ makes further calls, such as the destructor's after an explicit discard,
        // do nothing.
        if (file_ != nullptr) {
            std::fclose(file_);
            file_ = nullptr;
            std::remove(temp_.c_str());
        }
    }

private:
    std::string path_;
    std::string temp_;
    FILE* file_ = nullptr;
    // Tells the destructor that the file now lives under its final name.
    bool committed_ = false;
};

// A stale file from an earlier run must not pass for the result of a failed one.
void removeStale(const char* path)
{
    if (path != nullptr)
        std::remove(path);
}

} // namespace

namespace {

// Both entry points, with their failures printed under the caller's name.
int encodeSourceToFile(const char* caller, int rateIndex, int pcmRate, const char* path, uint32_t count,
                       const vlAudioPcmSource& source, const std::atomic<bool>* cancelled = nullptr)
{
    // Relaxed order is enough, since the flag only asks for a stop and no other data is read on
    // the strength of it.
    auto calledOff = [cancelled] { return cancelled != nullptr && cancelled->load(std::memory_order_relaxed); };
    if (path == nullptr) {
        VL_FAIL_AS(caller, "ERROR. Output path is NULL\n");
        return -1;
    }
    // A block is two hundredths of a second and must be a whole number of samples. 44100 passes,
    // 11025 does not.
    if (pcmRate % 100 != 0) {
        VL_FAIL_AS(caller, "ERROR. PCM sample rate must be an integer multiple of 100\n");
        removeStale(path);
        return -1;
    }
    // Needed besides the test above, because 0 and -100 are multiples of 100 too. A rate of at
    // least 100 makes the block at least 2 samples, so the divisions below cannot divide by zero.
    if (pcmRate <= 0) {
        VL_FAIL_AS(caller, "ERROR. PCM sample rate %d is not positive\n", pcmRate);
        removeStale(path);
        return -1;
    }
    if (!validRateIndex(rateIndex)) {
        VL_FAIL_AS(caller, "ERROR. Rate index %d out of range\n", rateIndex);
        removeStale(path);
        return -1;
    }
    // An empty source is allowed when there is nothing to read; the result is then a recording
    // with a header and no frames.
    if (!source && count > 0) {
        VL_FAIL_AS(caller, "ERROR. PCM input is NULL\n");
        removeStale(path);
        return -1;
    }
    const int codecRate = kVlAudioCodecRates[rateIndex];
    const bool resampling = codecRate != pcmRate;
    // 20 ms of input: 882 samples at 44100 Hz, which the resampler turns into a frame of 960 at
    // 48000 Hz.
    const uint32_t block = uint32_t(2 * (pcmRate / 100));
    const uint32_t frame = uint32_t(kVlAudioCodecFrameSizes[rateIndex]);
    // For 2000 samples at 44100 Hz this gives 2 full blocks, 1764 samples, and a rest of 236 that
    // is padded later.
    const uint32_t fullBlocks = count / block;
    const uint32_t rest = count % block;

    int16_t* input = nullptr;
    int16_t* output = nullptr;
    vlResampler* resampler = nullptr;
    vlAudioCodec* codec = nullptr;
    // Every exit from here on goes through this. It captures by reference, so it sees the pointers
    // as they are at the time of the call. If the codec cannot be destroyed, success turns into -1
    // and a file already put in place is removed again.
    auto cleanup = [&](int result) {
        std::free(input);
        std::free(output);
        vlResamplerDestroy(&resampler);
        if (codec != nullptr && vlAudioCodecDestroy(&codec) != 0) {
            VL_FAIL_AS(caller, "ERROR. Failed to destroy audio codec\n");
            result = -1;
        }
        if (result != 0)
            removeStale(path);
        return result;
    };

    input = static_cast<int16_t*>(std::calloc(block, sizeof(int16_t)));
    if (input == nullptr) {
        VL_FAIL_AS(caller, "ERROR. Failed to allocate memory for input scratch buffer\n");
        return cleanup(-1);
    }
    // One block converts into one frame; the scratch also holds an unconverted block.
    output = static_cast<int16_t*>(std::calloc(std::max(block, frame) + 1, sizeof(int16_t)));
    if (output == nullptr) {
        VL_FAIL_AS(caller, "ERROR. Failed to allocate memory for output scratch buffer\n");
        return cleanup(-1);
    }
    if (resampling) {
        if (vlResamplerCreateLinear(&resampler, pcmRate, codecRate) != 0 || resampler == nullptr) {
            VL_FAIL_AS(caller, "ERROR. Failed to create resampler\n");
            return cleanup(-1);
        }
        if (vlResamplerStart(resampler) != 0) {
            VL_FAIL_AS(caller, "ERROR. Failed to start resampler\n");
            return cleanup(-1);
        }
    }
    // A codec wants a rate for both directions; only its encoder half is used here.
    if (vlAudioCodecCreate(&codec, rateIndex, rateIndex) != 0) {
        VL_FAIL_AS(caller, "ERROR. Failed to create audio codec\n");
        return cleanup(-1);
    }

    // One block of input becomes one frame: converted into the output
    // scratch, or passed on as it is when the rates are equal (a block is
    // then a frame).
    auto encodeBlock = [&](const int16_t* in) {
        if (!resampling)
            return vlAudioCodecEncode(codec, in, frame);
        vlResamplerProcess(resampler, in, output, 0);
        return vlAudioCodecEncode(codec, output, frame);
    };
    for (uint32_t b = 0; b < fullBlocks; ++b) {
        if (calledOff())
            return cleanup(-1);
        // The source gets a start position, a sample count and a scratch buffer. It may fill the
        // scratch and return it or return a pointer of its own; null stops the encoding.
        const int16_t* in = source(b * block, block, input);
        if (in == nullptr || encodeBlock(in) != 0) {
            VL_FAIL_AS(caller, "ERROR. Failed to encode audio\n");
            return cleanup(-1);
        }
    }
    if (rest > 0) {
        if (calledOff())
            return cleanup(-1);
        // The end of the take is padded with silence to a whole block.
        std::memset(input, 0, size_t(block) * sizeof(int16_t));
        const int16_t* in = source(fullBlocks * block, rest, input);
        // encodeBlock reads a whole block but the source was asked for only rest samples, so they
        // are copied into the zeroed scratch. Passing the source's pointer on would read beyond
        // them.
        if (in != nullptr && in != input)
            std::memcpy(input, in, size_t(rest) * sizeof(int16_t));
        if (in == nullptr || encodeBlock(input) != 0) {
            VL_FAIL_AS(caller, "ERROR. Failed to encode audio\n");
            return cleanup(-1);
        }
    }
    // Each block is a whole frame, so the ring is normally empty and this adds nothing.
    if (vlAudioCodecEncodeFinalize(codec) != 0) {
        VL_FAIL_AS(caller, "ERROR. Failed to finalize encoding\n");
        return cleanup(-1);
    }
    if (resampler != nullptr) {
        if (vlResamplerStop(resampler) != 0) {
            VL_FAIL_AS(caller, "ERROR. Failed to stop resampler\n");
            return cleanup(-1);
        }
        // Destroyed here as well as in cleanup so that a failure is reported and fails the call;
        // cleanup ignores the result.
        if (vlResamplerDestroy(&resampler) != 0) {
            VL_FAIL_AS(caller, "ERROR. Failed to destroy resampler\n");
            return cleanup(-1);
        }
    }

    // The frame count stands in the header, ahead of the frames, so it is taken while all of them
    // are still queued.
    uint32_t frames = 0;
    if (vlAudioCodecEncodeNumberOfCodecFramesGet(codec, &frames) != 0) {
        VL_FAIL_AS(caller, "ERROR. Failed to get number of codec frames\n");
        return cleanup(-1);
    }
    // Called off after the last block: still no file.
    if (calledOff())
        return cleanup(-1);
    // Opened only after all audio is encoded, so a cancelled or failed encoding never creates a
    // temporary file.
    AtomicFile out(path);
    if (out.file() == nullptr) {
        VL_FAIL_AS(caller, "ERROR. Failed to create file descriptor\n");
        return cleanup(-1);
    }
    // The header is 8 bytes, two little-endian numbers: 5 frames at rate index 4 give 04 00 00 00
    // 05 00 00 00. decodeRecording reads the same layout.
    bool written = vlWriteLittleEndian(uint32_t(codec->encoderRateIndex), 4, out.file()) == 0 &&
                   vlWriteLittleEndian(frames, 4, out.file()) == 0;
    for (uint32_t i = 0; written && i < frames; ++i) {
        vlAudioCodecFrame* f = nullptr;
        if (vlAudioCodecEncodeFrameGet(codec, &f) != 0 || f == nullptr) {
            VL_FAIL_AS(caller, "ERROR. Failed to get codec frame\n");
            return cleanup(-1);
        }
        // Each record is a 2-byte length followed by the packet. The sample count is not stored;
        // decoding finds it again.
        written = vlWriteLittleEndian(f->size, 2, out.file()) == 0 &&
                  std::fwrite(f->payload, 1, f->size, out.file()) == f->size;
        // Reached even when the write failed, so the frame is released before the loop ends.
        if (vlAudioCodecFrameDestroy(&f) != 0) {
            VL_FAIL_AS(caller, "ERROR. Failed to destroy codec frames\n");
            return cleanup(-1);
        }
    }
    if (!written || !out.commit()) {
        VL_FAIL_AS(caller, "ERROR. Failed to write recording file '%s': %s\n", path, std::strerror(errno));
        out.discard();
        return cleanup(-1);
    }
    return cleanup(0);
}

} // namespace

int vlAudioCodecEncodeToFile(int rateIndex, int pcmRate, const char* path, const int16_t* pcm, uint32_t count)
{
    vlAudioPcmSource source;
    // A null pcm leaves the source empty, which the shared function rejects if count is above 0.
    // The lambda points into the caller's samples without copying them.
    if (pcm != nullptr)
        source = [pcm](uint32_t start, uint32_t, int16_t*) { return pcm + start; };
    return encodeSourceToFile(__func__, rateIndex, pcmRate, path, count, source);
}

// For audio that is not in one piece of memory. Setting cancelled from another thread stops the
// work before the next block; the call then returns -1 and removes any file at path.
int vlAudioCodecEncodeSourceToFile(int rateIndex, int pcmRate, const char* path, uint32_t count,
                                   const vlAudioPcmSource& source, const std::atomic<bool>* cancelled)
{
    return encodeSourceToFile(__func__, rateIndex, pcmRate, path, count, source, cancelled);
}


namespace {

// The inverse of vlWriteLittleEndian, for at most 4 bytes; the caller checks that they exist. The
// cast before the shift keeps a top byte of 0x80 or more from overflowing a signed int.
uint32_t readLittleEndian(const uint8_t* p, int bytes)
{
    uint32_t v = 0;
    for (int i = 0; i < bytes; ++i)
        v |= uint32_t(p[i]) << (8 * i);
    return v;
}

// Checks a recording held in memory and decodes all its frames into a new
// codec's decoded PCM queue. Nothing is read beyond length.
int decodeRecording(const void* recording, size_t length, vlAudioCodec** codecOut, uint64_t* totalSamples)
{
    *codecOut = nullptr;
    *totalSamples = 0;
    // Tested before the pointer, so null with length 0 is reported as too short.
    if (length < 8) {
        VL_FAIL("ERROR. Recording of %zu bytes is shorter than its 8-byte header\n", length);
        return -1;
    }
    if (recording == nullptr) {
        VL_FAIL("ERROR. Recording is NULL\n");
        return -1;
    }
    const auto* bytes = static_cast<const uint8_t*>(recording);
    // Read as signed, so FF FF FF FF becomes -1 and fails the range check.
    const int32_t rateIndex = int32_t(readLittleEndian(bytes, 4));
    // Also signed, and bounded by the length before any decoding starts: a recording of 108 bytes
    // can hold at most (108 - 8) / 2 = 50 frames.
    const int32_t frames = int32_t(readLittleEndian(bytes + 4, 4));
    if (!validRateIndex(rateIndex)) {
        VL_FAIL("ERROR. Recording has rate index %d, expected 0 to 4\n", rateIndex);
        return -1;
    }
    // Every frame record takes at least its 2-byte size.
    if (frames < 0 || uint64_t(frames) > (length - 8) / 2) {
        VL_FAIL("ERROR. Recording claims %d frames, more than its %zu bytes can hold\n", frames, length);
        return -1;
    }
    vlAudioCodec* codec = nullptr;
    if (vlAudioCodecCreate(&codec, rateIndex, rateIndex) != 0) {
        VL_FAIL("ERROR. Failed to create audio codec\n");
        return -1;
    }
    // Starts behind the header. offset never exceeds length, because each step forward is checked
    // first, so length - offset below cannot wrap around.
    size_t offset = 8;
    // Kept in 64 bits so that the sum can be compared with the WAVE limit before it overflows.
    // That limit also guarantees that the total fits the 32-bit count and data size used by the
    // callers.
    uint64_t samples = 0;
    for (int32_t i = 0; i < frames; ++i) {
        if (length - offset < 2) {
            VL_FAIL("ERROR. Recording ends inside the size of frame %d of %d\n", i, frames);
            vlAudioCodecDestroy(&codec);
            return -1;
        }
        const uint16_t size = uint16_t(readLittleEndian(bytes + offset, 2));
        offset += 2;
        if (length - offset < size) {
            VL_FAIL("ERROR. Frame %d of %d needs %u bytes, only %zu are left\n", i, frames, unsigned(size),
                    length - offset);
            vlAudioCodecDestroy(&codec);
            return -1;
        }
        // A record of size 0 decodes to nothing without an error. Only if the count has grown is
        // the frame at the head of the queue the one just decoded; otherwise its samples would be
        // counted twice, or there would be no head at all.
        const uint32_t before = uint32_t(codec->decodedPcmQueue->count);
        if (vlAudioCodecDecode(codec, bytes + offset, size) != 0) {
            VL_FAIL("ERROR. Failed to decode audio\n");
            vlAudioCodecDestroy(&codec);
            return -1;
        }
        if (uint32_t(codec->decodedPcmQueue->count) > before)
            samples += static_cast<vlAudioCodecFrame*>(codec->decodedPcmQueue->head->element)->samples;
        // The WAVE data size is a 32-bit byte count.
        if (samples * 2 + 36 > 0xFFFFFFFFull) {
            VL_FAIL("ERROR. Decoded recording exceeds the size of a WAVE file\n");
            vlAudioCodecDestroy(&codec);
            return -1;
        }
        offset += size;
    }
    // Frame count and length must agree exactly, so trailing bytes are refused as well.
    if (offset != length) {
        VL_FAIL("ERROR. Recording has %zu bytes after its last frame\n", length - offset);
        vlAudioCodecDestroy(&codec);
        return -1;
    }
    *codecOut = codec;
    *totalSamples = samples;
    return 0;
}

} // namespace

// On success *pcm is a malloc'ed buffer the caller must free, or null with a count of 0 when the
// recording has no samples. On failure both outputs are null and 0, unless the output pointers
// themselves were missing.
int vlAudioCodecDecodeToBuffer(const void* recording, size_t length, int16_t** pcm, uint32_t* count, int32_t* rate)
{
    if (pcm == nullptr || count == nullptr) {
        VL_FAIL("ERROR. Output pointer is NULL\n");
        return -1;
    }
    *pcm = nullptr;
    *count = 0;
    vlAudioCodec* codec = nullptr;
    uint64_t total = 0;
    // decodeRecording has already destroyed its codec when it fails, so there is nothing to
    // release.
    if (decodeRecording(recording, length, &codec, &total) != 0)
        return -1;
    int16_t* out = nullptr;
    if (total > 0) {
        out = static_cast<int16_t*>(std::malloc(size_t(total) * sizeof(int16_t)));
        if (out == nullptr) {
            VL_FAIL("ERROR. Could not allocate %llu decoded samples\n", static_cast<unsigned long long>(total));
            vlAudioCodecDestroy(&codec);
            return -1;
        }
    }
    size_t filled = 0;
    // Runs until the queue is empty. The frames are the ones summed into total, so the copies fill
    // the buffer exactly; with a total of 0 the loop ends before out, then null, is touched.
    for (;;) {
        vlAudioCodecFrame* f = nullptr;
        if (vlAudioCodecDecodeFrameGet(codec, &f) != 0) {
            VL_FAIL("ERROR. Failed to get codec frame\n");
            std::free(out);
            vlAudioCodecDestroy(&codec);
            return -1;
        }
        if (f == nullptr)
            break;
        std::memcpy(out + filled, f->payload, size_t(f->samples) * sizeof(int16_t));
        filled += f->samples;
        vlAudioCodecFrameDestroy(&f);
    }
    // Read before the codec is destroyed, as the rate is reached through it. The caller may pass
    // null if it does not need it.
    if (rate != nullptr)
        *rate = codec->decoderDescriptor->rate;
    if (vlAudioCodecDestroy(&codec) != 0) {
        VL_FAIL("ERROR. Failed to destroy audio codec\n");
        std::free(out);
        return -1;
    }
    *pcm = out;
    *count = uint32_t(filled);
    return 0;
}

// Writes the recording as a mono 16-bit WAVE file. The whole recording is decoded and checked
// first, so a damaged one is rejected before any file is opened, and an older file at wavePath is
// removed.
int vlAudioCodecDecodeToFile(const char* wavePath, const void* recording, size_t length)
{
    if (wavePath == nullptr) {
        VL_FAIL("ERROR. Output path is NULL\n");
        return -1;
    }
    vlAudioCodec* codec = nullptr;
    uint64_t total = 0;
    if (decodeRecording(recording, length, &codec, &total) != 0) {
        removeStale(wavePath);
        return -1;
    }
    // For failures after decoding succeeded: releases the codec, with the frames still in its
    // queues, and removes the destination. The temporary file is left to the AtomicFile
    // destructor.
    auto fail = [&]() {
        if (codec != nullptr)
            vlAudioCodecDestroy(&codec);
        removeStale(wavePath);
        return -1;
    };
    AtomicFile out(wavePath);
    FILE* f = out.file();
    if (f == nullptr) {
        VL_FAIL("ERROR. Failed to open file for write access\n");
        return fail();
    }
    uint32_t frames = 0;
    if (vlAudioCodecDecodeNumberOfCodecFramesGet(codec, &frames) != 0) {
        VL_FAIL("ERROR. Failed to get number of codec frames\n");
        return fail();
    }
    // The data size counts the samples actually decoded, so the header stays
    // true even for packets of other durations than 20 ms.
    const uint32_t dataBytes = uint32_t(total * 2);
    const uint32_t rate = uint32_t(codec->decoderDescriptor->rate);
    // The 44-byte header: the RIFF size is the data plus the 36 bytes that follow that field, then
    // come format 1 (PCM), 1 channel, the rate, bytes per second, 2 bytes per sample and 16 bits.
    // One second at 16000 Hz has 32000 data bytes and a RIFF size of 32036.
    bool written = std::fwrite("RIFF", 1, 4, f) == 4 && vlWriteLittleEndian(dataBytes + 36, 4, f) == 0 &&
                   std::fwrite("WAVEfmt ", 1, 8, f) == 8 && vlWriteLittleEndian(16, 4, f) == 0 &&
                   vlWriteLittleEndian(1, 2, f) == 0 && vlWriteLittleEndian(1, 2, f) == 0 &&
                   vlWriteLittleEndian(rate, 4, f) == 0 && vlWriteLittleEndian(rate * 2, 4, f) == 0 &&
                   vlWriteLittleEndian(2, 2, f) == 0 && vlWriteLittleEndian(16, 2, f) == 0 &&
                   std::fwrite("data", 1, 4, f) == 4 && vlWriteLittleEndian(dataBytes, 4, f) == 0;
    for (uint32_t i = 0; written && i < frames; ++i) {
        vlAudioCodecFrame* frame = nullptr;
        if (vlAudioCodecDecodeFrameGet(codec, &frame) != 0 || frame == nullptr) {
            VL_FAIL("ERROR. Failed to get codec frame\n");
            return fail();
        }
        // Samples are written little-endian whatever the host order.
        if constexpr (std::endian::native == std::endian::little) {
            written = std::fwrite(frame->payload, 2, frame->samples, f) == frame->samples;
        } else {
            for (uint32_t s = 0; written && s < frame->samples; ++s) {
                int16_t v;
                // Copied bytewise because the payload is a byte buffer. The cast to uint16_t then
                // keeps the bit pattern of negative samples: -2 is written as FE FF.
                std::memcpy(&v, frame->payload + 2 * s, 2);
                written = vlWriteLittleEndian(uint16_t(v), 2, f) == 0;
            }
        }
        // Runs after a failed write too, so the current frame is not lost; those still queued go
        // with the codec.
        if (vlAudioCodecFrameDestroy(&frame) != 0) {
            VL_FAIL("ERROR. Failed to destroy codec frame\n");
            return fail();
        }
    }
    // commit is only tried when every write succeeded, so an incomplete file is never renamed into
    // place.
    if (!written || !out.commit()) {
        VL_FAIL("ERROR. Failed to write WAVE file '%s': %s\n", wavePath, std::strerror(errno));
        out.discard();
        return fail();
    }
    if (vlAudioCodecDestroy(&codec) != 0) {
        VL_FAIL("ERROR. Failed to destroy audio codec\n");
        return -1;
    }
    return 0;
}
