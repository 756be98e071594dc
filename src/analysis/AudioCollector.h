#pragma once

#include <memory>

// Receiver of the analysis frames cut by an AudioCollector.
class AudioProcessingListener {
 public:
  virtual ~AudioProcessingListener() = default;
  // frame holds the oldest frameSize buffered samples; time is the time the
  // collector gives the frame (see AudioCollector::collect).
  virtual void process(int frameSize, float* frame, double time) = 0;
};

// Cuts a continuous stream of audio blocks into overlapping frames of
// frameSize samples, hop samples apart, taking every stride-th input sample,
// and hands each complete frame to its listener.
//
// Threads: the constructor, setListener and the destructor run on the main
// thread before the audio stream starts (and after it stops); collect, and
// through it the listener's process, run on the audio thread. collect
// allocates nothing: the buffer is made by the constructor.
class AudioCollector {
 public:
  // capacity 0 means frameSize. The buffer holds 2 * capacity samples.
  // Sizes are brought into range: frameSize >= 1, 1 <= hop <= frameSize,
  // stride >= 1, capacity >= frameSize.
  AudioCollector(int frameSize, int hop, int stride, int capacity = 0);
  AudioCollector(const AudioCollector&) = delete;
  AudioCollector& operator=(const AudioCollector&) = delete;

  void setListener(AudioProcessingListener* listener) { listener_ = listener; }

  // Appends a block of n samples and processes every complete frame. time is
  // the time of the block's first sample and timePerSample how far time
  // moves per input sample. Each frame is handed the time of its own time
  // point (see setFrameTimePoint): time + timePerSample x (input samples from
  // the block's first sample to that point), which is before time when the
  // point lies in earlier blocks. With timePerSample 0 every frame gets the
  // block's time. A block of any length is taken: a long one is fed in pieces
  // that fit the buffer. Returns whether a frame was processed.
  bool collect(double time, int n, const float* samples, double timePerSample = 0.0);

  // The instant a frame's time names, in taken samples from the frame's
  // first sample: 0 is the first sample, frameSize the instant after the
  // last one. Brought into 0 .. frameSize; frameSize at construction.
  void setFrameTimePoint(double samplesIntoFrame);
  double frameTimePoint() const { return timePoint_; }

  // Sets the count of dropped samples to 0.
  void reset() { consumed_ = 0; }

  int count() const { return count_; }
  int consumed() const { return consumed_; }
  int frameSize() const { return frameSize_; }
  int hop() const { return hop_; }
  int stride() const { return stride_; }
  int capacity() const { return capacity_; }

 private:
  int count_ = 0;
  std::unique_ptr<float[]> buffer_;
  int stride_;
  int hop_;
  int frameSize_;
  int capacity_;
  int phase_ = 0;
  int consumed_ = 0;
  double timePoint_;
  AudioProcessingListener* listener_ = nullptr;
};
