/*
 * Finds a lesson's files by probing paths derived from bundleBase and contentName, so both must be
 * set before DetectBundleFiles runs. It settles the score file first, then lets _detectImage look
 * up one page number after another, with fileExists deciding each probe. The outcome stays in
 * scorePath, imageNames and bundlePath, which print and getImageName read afterwards.
 */
#include "SCRLGameInfo.h"

#include <sys/stat.h>

#include <cstdio>
#include <string>

// The ".." is searched for anywhere, so a name like "Op..1" is refused too.
bool SCRLGameInfo::isPlainContentName(const std::string& name) {
    return name.find('/') == std::string::npos && name.find('\\') == std::string::npos &&
           name.find('\0') == std::string::npos && name.find("..") == std::string::npos;
}

bool SCRLGameInfo::fileExists(const std::string& path) {
    printf("opening file: %s", path.c_str());
    // A path with a NUL inside would probe a different, shorter path.
    FILE* file = path.find('\0') == std::string::npos ? fopen(path.c_str(), "rb") : nullptr;
    bool found = false;
    if (file != nullptr) {
        // A folder opens for reading too, but is no score or image file.
        struct stat info {};
        // The check runs on the open handle, so it concerns the very file that was opened, not
        // whatever the path names a moment later.
        found = fstat(fileno(file), &info) == 0 && S_ISREG(info.st_mode);
        fclose(file);
    }
    if (!found) printf("file %s NOT FOUND", path.c_str());
    return found;
}

std::string SCRLGameInfo::_detectImage(const std::string& base, int32_t index) const {
    printf("_detectImage %s %i bundle images", base.c_str(), index);
    // Page 0 may also be stored without a number: for base "song" the order is song.jpg, song.png,
    // song0.jpg, song0.png, and the first hit wins.
    if (index == 0) {
        for (const char* extension : {".jpg", ".png"}) {
            const std::string candidate = base + extension;
            if (fileExists(candidate)) return candidate;
        }
    }
    const std::string numbered = base + std::to_string(index);
    for (const char* extension : {".jpg", ".png"}) {
        const std::string candidate = numbered + extension;
        if (fileExists(candidate)) return candidate;
    }
    return std::string();
}

int32_t SCRLGameInfo::DetectBundleFiles() {
    const std::string base = bundleBase;
    printf("SCRLGameInfo in DetectBundleFiles");
    printf("Trying to load bundle: %s\n", base.c_str());

    // Every failure exit goes through here, so results of an earlier successful detection do not
    // outlive a failed one.
    auto notFound = [this]() {
        scorePath.clear();
        imageNames.clear();
        bundlePath.clear();
        return -1;
    };

    // Checked before any path is built, because contentName becomes a path component in
    // candidate2.
    if (!isPlainContentName(contentName) || base.find('\0') != std::string::npos) {
        fprintf(stderr, "SCRLGameInfo: content name \"%s\" is not a plain file name\n", contentName.c_str());
        printf("Failed to locate XML file\n");
        return notFound();
    }

    const std::string candidate1 = base + ".mxl";
    const std::string candidate2 = base + "/" + contentName + ".mxl";
    const std::string candidate3 = base + ".xml";
    if (fileExists(candidate1)) {
        scorePath = candidate1;
    } else {
        printf(".mxl file %s did not exist. Now trying inside the folder.", candidate1.c_str());
        if (fileExists(candidate2)) {
            scorePath = candidate2;
        } else {
            printf(".mxl file %s did not exist. Trying .xml", candidate2.c_str());
            if (fileExists(candidate3)) {
                scorePath = candidate3;
            } else {
                printf("Failed to locate XML file\n");
                return notFound();
            }
        }
    }

    // Page images lie beside the base, numbered from 0 or from 1; the first
    // missing number ends the list.
    std::string answer = _detectImage(base, 0);
    // Offset between the loop counter and the file number. With only song1.png and song2.jpg, page
    // 0 is absent and shift becomes 1: the loop stores song1.png, probes 2, stores song2.jpg,
    // probes 3 and stops with two images.
    int32_t shift = 0;
    if (answer.empty()) {
        answer = _detectImage(base, 1);
        if (!answer.empty())
            shift = 1;
        else
            printf("Cannot detect image files\n");
    }
    imageNames.clear();
    for (int32_t n = 1; !answer.empty(); ++n) {
        imageNames.push_back(answer);
        answer = _detectImage(base, n + shift);
    }
    // Missing images are no failure: with a score file and no pages the result is 0, not -1.
    bundlePath = base;
    printf("Loaded %d bundle images", imageCount());
    return imageCount();
}

void SCRLGameInfo::print() const {
    printf("BUNDLE: %s\n", bundlePath.c_str());
    printf("   XML: %s\n", scorePath.c_str());
    // Labels are list positions, so a first page stored as song1.png is printed as P00.
    for (size_t i = 0; i < imageNames.size(); ++i) printf("   P%02d: %s\n", static_cast<int>(i), imageNames[i].c_str());
    printf("  PART%d, STAFF%d, VOICE%d\n", part, staff, voice);
}

std::string SCRLGameInfo::getImageName(int32_t index) const {
    // The range test comes before the cast, which would turn a negative index into a huge one.
    if (index < 0 || index >= imageCount()) return std::string();
    return imageNames[static_cast<size_t>(index)];
}
