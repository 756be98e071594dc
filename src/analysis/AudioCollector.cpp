#include "AudioCollector.h"

#include <algorithm>
#include <cmath>
#include <cstring>

AudioCollector::AudioCollector(int frameSize, int hop, int stride, int capacity)
    : stride_(std::max(1, stride)),
      hop_(std::clamp(hop, 1, std::max(1, frameSize))),
      frameSize_(std::max(1, frameSize)),
      capacity_(std::max(capacity == 0 ? frameSize_ : capacity, frameSize_)),
      timePoint_(frameSize_) {
  buffer_ = std::make_unique<float[]>(size_t(2) * capacity_);  // zero-filled
}

void AudioCollector::setFrameTimePoint(double samplesIntoFrame) {
  timePoint_ = std::isfinite(samplesIntoFrame) ? std::clamp(samplesIntoFrame, 0.0, double(frameSize_)) : double(frameSize_);
}

bool AudioCollector::collect(double time, int n, const float* samples, double timePerSample) {
  bool processed = false;
  const int limit = 2 * capacity_;
  int i = phase_;
  // Input samples from the block's first sample to the time point of the
  // frame at the front of the buffer. The block's first taken sample (input
  // sample phase) lands at buffer index count; each frame moves the front on
  // by hop taken samples.
  double point = double(phase_) + (timePoint_ - double(count_)) * double(stride_);
  if (!std::isfinite(timePerSample)) timePerSample = 0.0;
  while (i < n) {
    // Between pieces at most frameSize samples stay buffered, so every piece
    // adds at least 2 * capacity - frameSize samples.
    while (i < n && count_ < limit) {
      buffer_[count_++] = samples[i];
      i += stride_;
    }
    while (count_ > frameSize_) {
      if (listener_) listener_->process(frameSize_, buffer_.get(), time + timePerSample * point);
      point += double(hop_) * double(stride_);
      std::memmove(buffer_.get(), buffer_.get() + hop_, sizeof(float) * size_t(count_ - hop_));
      count_ -= hop_;
      consumed_ += hop_;
      processed = true;
    }
  }
  // Offset of the next due sample within the following block.
  phase_ = std::max(0, i - std::max(0, n));
  return processed;
}
