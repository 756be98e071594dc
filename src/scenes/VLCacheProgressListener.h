#pragma once
// Receives the progress of a download from the content downloader.
//
// Threads: called on the thread that runs the download (the transfer
// worker in the application), so an implementation must be safe to call
// from there while the main thread reads what it stores.

#include <string>

class VLCacheProgressListener {
public:
    virtual ~VLCacheProgressListener() = default;
    // The downloader passes 0 as the first value, the share done (0 to 1; 0
    // while the size is unknown) and an empty name.
    virtual void progressChanged(int unused, float fraction, std::string name) = 0;
};
