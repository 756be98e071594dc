// The engine's configuration. No configuration file is loaded on Linux, so
// every read returns its default (60 frames per second, no statistics, the
// three-dimensional projection, RGBA8888 textures); the GPU information and
// the dump have nothing to report. Main thread only.
#pragma once

#include "cocoa/CCObject.h"

namespace engine2d {

class CCConfiguration : public CCObject {
public:
    // Created on first use; purgeConfiguration releases it.
    static CCConfiguration* sharedConfiguration();
    static void purgeConfiguration();

    // Nothing to gather or print.
    void gatherGPUInfo() {}
    void dumpInfo() const {}

    // The value of a key, or the default when the key is not set (always).
    double getNumber(const char* key, double defaultValue = 0.0) const;
    bool getBool(const char* key, bool defaultValue = false) const;
    const char* getCString(const char* key, const char* defaultValue = nullptr) const;
};

} // namespace engine2d
