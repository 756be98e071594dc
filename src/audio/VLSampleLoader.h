#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

// Reading instrument sample files (Ogg/Vorbis, WAV, anything libsndfile
// reads) into the int16 interleaved stereo buffer that samplers expect.
// Mono files are duplicated into both channels; the buffer is padded with
// silence to whole blocks of 1024 frames. Files with more than two channels
// are refused; a file not at 44100 Hz loads with a warning and plays as if
// recorded at 44100 Hz.
//
// Failures print a message naming the file and return null. These read files
// and allocate, so never on the audio thread; any other thread may call them,
// each call on its own file.

// The buffer, or null.
std::unique_ptr<int16_t[]> loadSampleFile(const char* path);
// The same, storing the number of int16 values in *length (0 on failure).
// A file shorter than its header says yields what could be read.
// With stop, the reading gives up between two blocks once *stop is raised
// (another thread may raise it): null, *length 0, and nothing printed for
// it, as the caller asked.
std::unique_ptr<int16_t[]> loadSampleFileWithLength(const char* path, int* length,
                                                    const std::atomic<bool>* stop = nullptr);
// The same for a file held in memory; name is used in messages.
std::unique_ptr<int16_t[]> loadSampleMemory(const void* bytes, size_t size, int* length,
                                            const char* name = "(memory)");
