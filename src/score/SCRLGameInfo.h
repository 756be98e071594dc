#pragma once

// Launch record of a score game: what the lesson page passes when it launches
// a lesson (account and song identifiers, content name, download address, the
// part, staff and voice to assess, forced options) and what bundle detection
// finds on disk for it (the score file and the numbered page images).
//
// Threads: main thread only. The record is a value: copying duplicates its
// texts and image list.

#include <cstdint>
#include <string>
#include <vector>

class SCRLGameInfo {
public:
    // Marks a record built by this constructor.
    static constexpr int32_t kTag = -50001;

    SCRLGameInfo() = default;

    int32_t tag = kTag;
    std::string userId;
    std::string songId;
    std::string scorePath;   // set by DetectBundleFiles
    std::string bundlePath;  // bundleBase once detection succeeded
    std::vector<std::string> imageNames;  // page images in page order
    std::string contentName;  // lesson file name without extension or folder
    std::string bundleBase;   // download folder + contentName: the path the files are derived from
    std::string urlStem;
    int32_t part = -1;
    int32_t voice = -1;
    int32_t staff = -1;
    int32_t forceModeAssessment = -10;
    int32_t firstMeasure = -1;
    int32_t lastMeasure = -1;
    int32_t forceTempo = -1;
    int32_t forceMuteReference = -1;
    int32_t forceMuteAccompaniment = -1;
    int32_t forceHideCursor = -1;
    int32_t forceHideFrameIndicator = -1;
    int32_t forceMuteMetronome = -1;
    int32_t forceLimitOfAttempts = -1;
    int32_t forceAudioRecording = -1;
    int32_t forceCameraSnapShots = -1;
    int32_t forceVideoRecording = -1;
    int32_t autoSubmit = -1;
    int32_t assignmentId = -1;
    int32_t forceOctaveTolerance = -1;
    int32_t countdown = -1;
    int32_t options = 0;  // bit 0 alternative expected note, bit 1 keep repeat marks,
                          // bits 2-4 sensitivity, bit 5 octave tolerance
    int32_t kind = 0;     // 5 = percussion
    bool swing = false;
    bool zmlScore = false;
    float touchYOffset = 0.0f;

    // Finds the score file (base.mxl, base/contentName.mxl, base.xml) and the
    // page images beside the base. Returns the number of page images, or -1
    // when no score file is found or the content name is not a plain file
    // name; then scorePath, imageNames and bundlePath are cleared.
    int32_t DetectBundleFiles();
    // Path of the page image for an index, or an empty text.
    std::string _detectImage(const std::string& base, int32_t index) const;
    // Whether a regular file at the path can be opened for reading.
    static bool fileExists(const std::string& path);
    // Prints the bundle, score file, images and selection.
    void print() const;

    std::string getScorePath() const { return scorePath; }
    std::vector<std::string> getImageNames() const { return imageNames; }
    bool hasImages() const { return !imageNames.empty(); }
    int32_t imageCount() const { return static_cast<int32_t>(imageNames.size()); }
    // Defined for 0 <= index < imageCount(); an empty text otherwise.
    std::string getImageName(int32_t index) const;

    // Whether a content name is a plain file name: no folder separator ('/'
    // or '\\'), no "..", no NUL, so not an absolute path either.
    static bool isPlainContentName(const std::string& name);
};
