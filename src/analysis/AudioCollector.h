#pragma once

#include <memory>

// Receiver of the analysis frames cut by an AudioCollector.
class AudioProcessingListener {
 public:
  virtual ~AudioProcessingListener() = default;
  // frame holds the oldest frameSize buffered samples; time is the value
  // given with the block that completed the frame.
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

  // Appends a block of n samples and processes every complete frame (each
  // one with the same time). A block of any length is taken: a long one is
  // fed in pieces that fit the buffer. Returns whether a frame was processed.
  bool collect(double time, int n, const float* samples);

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
  AudioProcessingListener* listener_ = nullptr;
};
