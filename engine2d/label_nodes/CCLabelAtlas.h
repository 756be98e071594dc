// A one-line label in a fixed-pitch font cut from a character-map image: a
// grid of equal cells, one glyph per cell, row by row in character-code
// order from a start character. Each byte of the text is one quad of the
// atlas node's texture atlas, placed side by side; a byte below the start
// character wraps round (modulo 256).
//
// A description file (a property list) can name the image and cells:
// "version", "textureFilename" (relative to the description's folder),
// "itemWidth", "itemHeight" (pixels) and "firstChar"; all five are needed.
//
// Creation fails (null) without a usable texture, for cells of 0 or less,
// for cells larger than the image, and for a description file that is
// missing or lacks a key. setString keeps the old text when the atlas cannot
// grow to the new one. Main thread only.
#pragma once

#include "base_nodes/CCAtlasNode.h"
#include "base_nodes/CCProtocols.h"

#include <string>

namespace engine2d {

class CCLabelAtlas : public CCAtlasNode, public CCLabelProtocol {
public:
    CCLabelAtlas() = default;
    ~CCLabelAtlas() override = default;

    // An autoreleased label of the image file's cells; null on failure.
    static CCLabelAtlas* create(const char* string, const char* charMapFile, unsigned int itemWidth,
                                unsigned int itemHeight, unsigned int startCharMap);
    // An autoreleased label from a description file; null on failure.
    static CCLabelAtlas* createWithFntFile(const char* string, const char* fntFile);

    bool initWithString(const char* string, const char* charMapFile, unsigned int itemWidth,
                        unsigned int itemHeight, unsigned int startCharMap);
    bool initWithStringAndTexture(const char* string, CCTexture2D* texture, unsigned int itemWidth,
                                  unsigned int itemHeight, unsigned int startCharMap);
    bool initWithFntFile(const char* string, const char* fntFile);

    // Writes the quads of the text: one cell per byte.
    void updateAtlasValues() override;

    // A null text counts as empty.
    void setString(const char* label) override;
    const char* getString() override { return m_sString.c_str(); }

    unsigned int getStartChar() const { return m_uMapStartChar; }

private:
    std::string m_sString;
    unsigned int m_uMapStartChar = 0;
};

} // namespace engine2d
