// The engine's configuration: a dictionary of named values and the GL
// driver's limits and capabilities.
//
// At creation it stores three facts about the engine build ("engine2d.version",
// "engine2d.compiled_with_profiler", "engine2d.compiled_with_gl_state_cache").
// gatherGPUInfo, which the director runs each time a GL view is installed,
// stores the driver's identity and limits ("gl.vendor", "gl.renderer",
// "gl.version", "gl.max_texture_size", "gl.max_texture_units",
// "gl.supports_PVRTC", "gl.supports_NPOT", "gl.supports_BGRA8888",
// "gl.supports_discard_framebuffer", "gl.supports_vertex_array_object") and
// keeps the limits and flags in fields for the texture code. loadConfigFile
// merges the "data" of a property list whose "metadata" has "format" 1; keys
// already present keep their values. The director reads "engine2d.fps",
// "engine2d.display_fps", "engine2d.gl.projection",
// "engine2d.texture.pixel_format_for_png" and
// "engine2d.texture.pvrv2_has_alpha_premultiplied", each with its default
// when nothing stores it.
//
// Nothing is logged. Main thread only.
#pragma once

#include "cocoa/CCObject.h"

#include <string>

namespace engine2d {

class CCDictionary;

class CCConfiguration : public CCObject {
public:
    // Created (and initialised) on first use; purgeConfiguration releases it,
    // and the next request builds a fresh one without GPU facts.
    static CCConfiguration* sharedConfiguration();
    static void purgeConfiguration();

    // Until init runs there is no value dictionary: every key reads as
    // absent and setObject stores nothing.
    CCConfiguration();
    ~CCConfiguration() override;

    // Creates the value dictionary and stores the three build facts.
    bool init();

    // Reads the driver's identity, limits and extensions from the current GL
    // context. Without a current context the texts are empty, the limits 0
    // and no extension is found. Each call replaces the earlier facts.
    void gatherGPUInfo();
    // Renders the values into text (as the debugger's dump would); the text
    // is neither printed nor kept.
    void dumpInfo() const;

    int getMaxTextureSize() const { return m_nMaxTextureSize; }
    // Not gathered: 0.
    int getMaxModelviewStackDepth() const { return m_nMaxModelviewStackDepth; }
    int getMaxTextureUnits() const { return m_nMaxTextureUnits; }
    bool supportsNPOT() const { return m_bSupportsNPOT; }
    bool supportsPVRTC() const { return m_bSupportsPVRTC; }
    bool supportsBGRA8888() const { return m_bSupportsBGRA8888; }
    bool supportsDiscardFramebuffer() const { return m_bSupportsDiscardFramebuffer; }
    bool supportsShareableVAO() const { return m_bSupportsShareableVAO; }

    // True when the gathered extension text contains the name; false before
    // any gathering (or when the driver gave none).
    bool checkForGLExtension(const std::string& searchName) const;
    // Our copy of the driver's extension text; null before any gathering.
    const char* getGLExtensions() const { return m_bHasGLExtensions ? m_sGLExtensions.c_str() : nullptr; }

    // A CCString's text (valid while the value stays stored); anything else
    // or an absent key gives the default.
    const char* getCString(const char* key, const char* defaultValue = nullptr) const;
    // A CCBool's value, or a CCString's boolValue; else the default.
    bool getBool(const char* key, bool defaultValue = false) const;
    // A CCDouble, CCFloat or CCInteger value, or a CCString's doubleValue;
    // else the default.
    double getNumber(const char* key, double defaultValue = 0.0) const;
    // The stored object, or null.
    CCObject* getObject(const char* key) const;
    // Stores the value under the key (retained; a replaced value is released).
    void setObject(const char* key, CCObject* value);

    // Merges a configuration property list: only when "metadata" holds
    // "format" 1 and "data" is a dictionary; keys already present keep their
    // values. Then the director re-reads its defaults. A missing or malformed
    // file changes nothing.
    void loadConfigFile(const char* filename);

private:
    int m_nMaxTextureSize;
    int m_nMaxModelviewStackDepth;
    bool m_bSupportsPVRTC;
    bool m_bSupportsNPOT;
    bool m_bSupportsBGRA8888;
    bool m_bSupportsDiscardFramebuffer;
    bool m_bSupportsShareableVAO;
    int m_nMaxTextureUnits;
    // A copy: the driver's text lives only as long as its context.
    std::string m_sGLExtensions;
    bool m_bHasGLExtensions;
    CCDictionary* m_pValueDict;
};

} // namespace engine2d
