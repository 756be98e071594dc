// A text label drawn with a system font: a sprite whose texture holds the
// whole text, rendered into a bitmap by the image text renderer (Pango and
// Cairo through fontconfig here, one point per pixel) and uploaded as a
// texture.
//
// The label keeps the text and what shapes the bitmap (font name and size,
// text box dimensions, horizontal and vertical alignment) and renders a new
// texture whenever one of them changes to a new value. Rendering is a full
// text layout and a texture upload, so every setter returns at once for an
// unchanged value, and the settings other than the text only store their
// value while the text is empty. Position, scale, colour, opacity and
// drawing are the sprite's; the colour tints the rendered bitmap.
//
// A text that cannot be rendered (also the empty text) gives an empty
// texture: the label shows nothing and its content size is (0, 0).
//
// Shadow, stroke and fill colour are only stored to be reported in a font
// definition: the calls that would change them have no effect, so the
// label's text is always plain and white before the tint. Main thread only.
#pragma once

#include "base_nodes/CCProtocols.h"
#include "ccTypes.h"
#include "cocoa/CCGeometry.h"
#include "sprite_nodes/CCSprite.h"

#include <string>

namespace engine2d {

class CCLabelTTF : public CCSprite, public CCLabelProtocol {
public:
    CCLabelTTF();
    ~CCLabelTTF() override;
    CCLabelTTF(const CCLabelTTF&) = delete;
    CCLabelTTF& operator=(const CCLabelTTF&) = delete;

    // Create functions: autoreleased, or null when initialisation fails.
    // "Helvetica" at 12, left-aligned, no text.
    static CCLabelTTF* createEmpty();
    // Centred horizontally, at the top, the bitmap as large as the text.
    static CCLabelTTF* create(const char* string, const char* fontName, float fontSize);
    static CCLabelTTF* createWithHAlignment(const char* string, const char* fontName, float fontSize,
                                            const CCSize& dimensions, CCTextAlignment hAlignment);
    static CCLabelTTF* createWithDimensions(const char* string, const char* fontName, float fontSize,
                                            const CCSize& dimensions, CCTextAlignment hAlignment,
                                            CCVerticalTextAlignment vAlignment);
    static CCLabelTTF* createWithFontDefinition(const char* string, const ccFontDefinition& textDefinition);

    // "", "Helvetica", 12 (left-aligned).
    bool init() override;
    // Left-aligned, at the top, dimensions (0, 0).
    bool initWithStringFont(const char* string, const char* fontName, float fontSize);
    bool initWithStringAlign(const char* string, const char* fontName, float fontSize, const CCSize& dimensions,
                             CCTextAlignment hAlignment);
    // The sprite without texture, the settings, then the text.
    bool initWithString(const char* string, const char* fontName, float fontSize, const CCSize& dimensions,
                        CCTextAlignment hAlignment, CCVerticalTextAlignment vAlignment);
    bool initWithStringAndTextDefinition(const char* string, const ccFontDefinition& textDefinition);

    // Null counts as "". A new text renders (also an empty one).
    void setString(const char* label) override;
    const char* getString() override;

    // These render when the value is new and the text is not empty.
    void setFontSize(float fontSize);
    float getFontSize() const { return m_fFontSize; }
    void setFontName(const char* fontName);
    const char* getFontName() const { return m_pFontName.c_str(); }
    // The text box in points; (0, 0) lets the bitmap take the text's size.
    void setDimensions(const CCSize& dim);
    CCSize getDimensions() const { return m_tDimensions; }
    void setHorizontalAlignment(CCTextAlignment alignment);
    CCTextAlignment getHorizontalAlignment() const { return m_hAlignment; }
    void setVerticalAlignment(CCVerticalTextAlignment verticalAlignment);
    CCVerticalTextAlignment getVerticalAlignment() const { return m_vAlignment; }

    // No effect (see the top of this file).
    void enableShadow(const CCSize& shadowOffset, float shadowOpacity, float shadowBlur, bool mustUpdateTexture = true);
    void disableShadow(bool mustUpdateTexture = true);
    void enableStroke(const ccColor3B& strokeColor, float strokeSize, bool mustUpdateTexture = true);
    void disableStroke(bool mustUpdateTexture = true);
    void setFontFillColor(const ccColor3B& tintColor, bool mustUpdateTexture = true);

    // Applies the definition's font, size, box and alignments and renders;
    // null does nothing.
    void setTextDefinition(ccFontDefinition* theDefinition);
    // A new definition of the label's settings, owned by the caller.
    ccFontDefinition* getTextDefinition();

    // "<CCLabelTTF | FontName = %s, FontSize = %.1f>", kept alive by the
    // autorelease pool.
    const char* description();

    // Number of texture renderings so far (for tests and statistics).
    unsigned int getRenderCount() const { return m_uRenderCount; }

protected:
    // Renders the text into a new texture and shows it whole.
    bool updateTexture();
    void updateWithTextDefinition(const ccFontDefinition& textDefinition, bool mustUpdateTexture);
    ccFontDefinition prepareTextDefinition(bool adjustForResolution);

    CCSize m_tDimensions;
    CCTextAlignment m_hAlignment = kCCTextAlignmentCenter;
    CCVerticalTextAlignment m_vAlignment = kCCVerticalTextAlignmentTop;
    std::string m_pFontName;
    float m_fFontSize = 0.0f;
    std::string m_string;
    bool m_shadowEnabled = false;
    CCSize m_shadowOffset;
    float m_shadowOpacity = 0.0f;
    float m_shadowBlur = 0.0f;
    bool m_strokeEnabled = false;
    ccColor3B m_strokeColor = ccBLACK;
    float m_strokeSize = 0.0f;
    ccColor3B m_textFillColor = ccWHITE;
    unsigned int m_uRenderCount = 0;
};

} // namespace engine2d
