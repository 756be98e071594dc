// Bitmap-font labels: a text drawn glyph by glyph from a font's page image,
// placed by the font's descriptor (a ".fnt" file in the text variant of the
// BMFont format).
//
// CCBMFontConfiguration is one parsed descriptor: glyph definitions, kerning
// pairs, line height, padding and the page image's name. Configurations are
// cached by descriptor name as given (FNTConfigLoadFile); the director
// empties the cache through CCLabelBMFont::purgeCachedData.
//
// Reading a descriptor: a known record line is read key by key; a glyph
// line without "id=" is skipped, missing keys read as 0, numbers are
// clamped to their fields, a "page" line without two double quotes leaves
// the page name as it was, and a second glyph line of an id replaces the
// first. An unreadable file gives no configuration.
//
// CCLabelBMFont is a sprite batch node whose children are the glyph sprites:
// the glyph of the character at index i of the displayed text is the child
// with tag and z order i, also kept in a vector by index. Every change of
// text, width, alignment, line-break mode, scale or anchor lays the label out
// again from the text as set. Main thread only.
#pragma once

#include "base_nodes/CCProtocols.h"
#include "cocoa/CCGeometry.h"
#include "cocoa/CCObject.h"
#include "sprite_nodes/CCSpriteBatchNode.h"

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace engine2d {

class CCSprite;

// One glyph of a bitmap font, in pixels of the page image.
struct _BMFontDef {
    unsigned int charID = 0;
    CCRect rect;
    short xOffset = 0;
    short yOffset = 0;
    short xAdvance = 0;
};

struct _BMFontPadding {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};

class CCBMFontConfiguration : public CCObject {
public:
    CCBMFontConfiguration() = default;
    ~CCBMFontConfiguration() override = default;

    // An autoreleased configuration of the descriptor; null when the file
    // cannot be read.
    static CCBMFontConfiguration* create(const char* FNTfile);
    bool initWithFNTfile(const char* FNTfile);

    // "<CCBMFontConfiguration = ADDRESS | Glphys:N Kernings:N | Image = NAME>",
    // from an autoreleased string.
    const char* description();

    std::set<unsigned int>* getCharacterSet() { return &m_characterSet; }
    const char* getAtlasName() const { return m_sAtlasName.c_str(); }
    void setAtlasName(const char* name) { m_sAtlasName = name ? name : ""; }

    // The glyph of the id, or null.
    const _BMFontDef* glyph(unsigned int id) const;
    // The kerning of the key ((first << 16) | (second & 0xFFFF)); 0 if none.
    int kerning(unsigned int key) const;
    size_t glyphCount() const { return m_glyphs.size(); }
    size_t kerningCount() const { return m_kernings.size(); }
    const _BMFontPadding& getPadding() const { return m_tPadding; }

    // The key of a kerning pair: only the low 16 bits of each survive.
    static unsigned int kerningKey(unsigned int first, unsigned int second)
    {
        return (first << 16) | (second & 0xFFFF);
    }

    // The per-record readers (one line each).
    void parseInfoArguments(const std::string& line);
    void parseCommonArguments(const std::string& line);
    void parseImageFileName(const std::string& line, const char* fntFile);
    // False (the line is skipped) without "id=".
    bool parseCharacterDefinition(const std::string& line, _BMFontDef* characterDefinition);
    void parseKerningEntry(const std::string& line);

    // Parses descriptor text as if read from the file of that name.
    void parseText(const std::string& text, const char* fntFile);

    int m_nCommonHeight = 0;

private:
    bool parseConfigFile(const char* controlFile);

    std::map<unsigned int, _BMFontDef> m_glyphs;
    _BMFontPadding m_tPadding;
    std::string m_sAtlasName;
    std::map<unsigned int, int> m_kernings;
    std::set<unsigned int> m_characterSet;
};

// The cached configuration of the name, loaded on first use; null when it
// cannot be read (nothing is cached then).
CCBMFontConfiguration* FNTConfigLoadFile(const char* file);
// Empties the cache (labels keep the configurations they hold).
void FNTConfigRemoveCache();

enum CCTextAlignmentBM { kCCBMAlignLeft = 0, kCCBMAlignCenter = 1, kCCBMAlignRight = 2 };

class CCLabelBMFont : public CCSpriteBatchNode, public CCLabelProtocol, public CCRGBAProtocol {
public:
    CCLabelBMFont() = default;
    ~CCLabelBMFont() override;

    // Empties the cache of parsed bitmap-font files.
    static void purgeCachedData();

    // A label without font or text.
    static CCLabelBMFont* create();
    static CCLabelBMFont* createWithFile(const char* str, const char* fntFile);
    static CCLabelBMFont* createWithWidth(const char* str, const char* fntFile, float width);
    static CCLabelBMFont* createWithWidthAndAlignment(const char* str, const char* fntFile, float width,
                                                      int alignment);
    static CCLabelBMFont* createWithImageOffset(const char* str, const char* fntFile, float width, int alignment,
                                                CCPoint imageOffset);

    bool init() override;
    bool initWithString(const char* str, const char* fntFile, float width, int alignment, CCPoint imageOffset);

    // Text (UTF-8; not valid UTF-8 shows as empty).
    void setString(const char* newString) override;
    virtual void setStringUpdate(const char* newString, bool needUpdateLabel);
    const char* getString() override { return m_sInitialStringUTF8.c_str(); }
    virtual void setCString(const char* label) { setString(label); }
    virtual void setUTF16String(const std::u16string& text, bool needUpdateLabel);
    // The text as laid out (with the line breaks added).
    const std::u16string& getDisplayedString() const { return m_sString; }

    virtual void updateLabel();
    virtual void setAlignment(int alignment);
    virtual void setWidth(float width);
    virtual void setLineBreakWithoutSpace(bool breakWithoutSpace);
    using CCSpriteBatchNode::setScale;
    void setScale(float scale) override;
    void setScaleX(float scaleX) override;
    void setScaleY(float scaleY) override;
    void setAnchorPoint(const CCPoint& point) override;

    void setFntFile(const char* fntFile);
    const char* getFntFile() const { return m_sFntFile.c_str(); }
    CCBMFontConfiguration* getConfiguration() const { return m_pConfiguration; }
    int kerningAmountForFirst(unsigned short first, unsigned short second);

    // The glyph sprite of index i of the displayed text (null if none).
    CCSprite* glyphAt(unsigned int index) const;

    // Colour and opacity.
    bool isOpacityModifyRGB() override { return m_bIsOpacityModifyRGB; }
    void setOpacityModifyRGB(bool isOpacityModifyRGB) override;
    std::uint8_t getOpacity() override { return m_cRealOpacity; }
    std::uint8_t getDisplayedOpacity() override { return m_cDisplayedOpacity; }
    void setOpacity(std::uint8_t opacity) override;
    void updateDisplayedOpacity(std::uint8_t parentOpacity) override;
    bool isCascadeOpacityEnabled() override { return false; }
    void setCascadeOpacityEnabled(bool cascadeOpacityEnabled) override { m_bCascadeOpacityEnabled = cascadeOpacityEnabled; }
    const ccColor3B& getColor() override { return m_tRealColor; }
    const ccColor3B& getDisplayedColor() override { return m_tDisplayedColor; }
    void setColor(const ccColor3B& color) override;
    void updateDisplayedColor(const ccColor3B& parentColor) override;
    bool isCascadeColorEnabled() override { return false; }
    void setCascadeColorEnabled(bool cascadeColorEnabled) override { m_bCascadeColorEnabled = cascadeColorEnabled; }

private:
    void createFontChars();
    void breakLines();
    void alignLines();

    std::u16string m_sString;
    std::string m_sFntFile;
    std::u16string m_sInitialString;
    std::string m_sInitialStringUTF8;
    int m_pAlignment = kCCBMAlignLeft;
    float m_fWidth = -1.0f;
    CCBMFontConfiguration* m_pConfiguration = nullptr;
    bool m_bLineBreakWithoutSpaces = false;
    CCPoint m_tImageOffset;
    std::uint8_t m_cDisplayedOpacity = 255;
    std::uint8_t m_cRealOpacity = 255;
    ccColor3B m_tDisplayedColor = ccWHITE;
    ccColor3B m_tRealColor = ccWHITE;
    bool m_bCascadeColorEnabled = true;
    bool m_bCascadeOpacityEnabled = true;
    bool m_bIsOpacityModifyRGB = false;
    bool m_bInitialised = false;
    // Glyph sprites by index of the displayed text (also children).
    std::vector<CCSprite*> m_glyphSprites;
};

} // namespace engine2d
