/*
 * Shows a text as a sprite by rendering the whole string into a new texture whenever its content
 * or look changes. The creation functions end in one of two initialisers, which store the settings
 * first and the string last, so that one render sees them together. Later changes go through
 * setters that compare with the stored value, save the new one and call updateTexture, which reads
 * its input from those stored fields. Sizes are kept unscaled and multiplied by the director's
 * content scale factor at render time. A ccFontDefinition carries the same settings in and out as
 * a bundle.
 */
#include "label_nodes/CCLabelTTF.h"

#include "CCDirector.h"
#include "cocoa/CCString.h"
#include "shaders/CCShaderCache.h"
#include "textures/CCTexture2D.h"

namespace engine2d {

namespace {

// Finishes two-step creation: the caller gets either a label owned by the autorelease pool, to be
// retained if it is to be kept, or null. A failed label has not been handed to anyone else yet, so
// it is deleted directly.
CCLabelTTF* autoreleased(CCLabelTTF* label, bool initialised)
{
    if (initialised) {
        label->autorelease();
        return label;
    }
    delete label;
    return nullptr;
}

} // namespace

CCLabelTTF::CCLabelTTF() = default;

CCLabelTTF::~CCLabelTTF() = default;

// ------------------------------------------------------------ creation

CCLabelTTF* CCLabelTTF::createEmpty()
{
    auto* label = new CCLabelTTF();
    return autoreleased(label, label->init());
}

CCLabelTTF* CCLabelTTF::create(const char* string, const char* fontName, float fontSize)
{
    // The short form centres the text horizontally, whereas a label from createEmpty is
    // left-aligned, because init goes through initWithStringFont.
    return createWithDimensions(string, fontName, fontSize, CCSizeZero, kCCTextAlignmentCenter,
                                kCCVerticalTextAlignmentTop);
}

CCLabelTTF* CCLabelTTF::createWithHAlignment(const char* string, const char* fontName, float fontSize,
                                             const CCSize& dimensions, CCTextAlignment hAlignment)
{
    return createWithDimensions(string, fontName, fontSize, dimensions, hAlignment, kCCVerticalTextAlignmentTop);
}

CCLabelTTF* CCLabelTTF::createWithDimensions(const char* string, const char* fontName, float fontSize,
                                             const CCSize& dimensions, CCTextAlignment hAlignment,
                                             CCVerticalTextAlignment vAlignment)
{
    auto* label = new CCLabelTTF();
    return autoreleased(label, label->initWithString(string, fontName, fontSize, dimensions, hAlignment, vAlignment));
}

CCLabelTTF* CCLabelTTF::createWithFontDefinition(const char* string, const ccFontDefinition& textDefinition)
{
    auto* label = new CCLabelTTF();
    return autoreleased(label, label->initWithStringAndTextDefinition(string, textDefinition));
}

// ------------------------------------------------------------ initialisers

bool CCLabelTTF::init()
{
    return initWithStringFont("", "Helvetica", 12);
}

bool CCLabelTTF::initWithStringFont(const char* string, const char* fontName, float fontSize)
{
    return initWithString(string, fontName, fontSize, CCSizeZero, kCCTextAlignmentLeft, kCCVerticalTextAlignmentTop);
}

bool CCLabelTTF::initWithStringAlign(const char* string, const char* fontName, float fontSize,
                                     const CCSize& dimensions, CCTextAlignment hAlignment)
{
    return initWithString(string, fontName, fontSize, dimensions, hAlignment, kCCVerticalTextAlignmentTop);
}

bool CCLabelTTF::initWithString(const char* string, const char* fontName, float fontSize, const CCSize& dimensions,
                                CCTextAlignment hAlignment, CCVerticalTextAlignment vAlignment)
{
    // The sprite part has to be set up first, since the shader and the texture set below belong to
    // it. On failure no label field has been touched.
    if (!CCSprite::init()) {
        return false;
    }
    setShaderProgram(CCShaderCache::sharedShaderCache()->programForKey(kCCShader_PositionTextureColor));
    m_tDimensions = dimensions;
    m_hAlignment = hAlignment;
    m_vAlignment = vAlignment;
    // A null font name is stored as an empty string, the same rule as in setFontName.
    m_pFontName = fontName ? fontName : "";
    m_fFontSize = fontSize;
    // The text is still "": an empty text renders nothing, and the label
    // keeps the sprite's texture and a zero size until a text is set.
    setString(string);
    return true;
}

bool CCLabelTTF::initWithStringAndTextDefinition(const char* string, const ccFontDefinition& textDefinition)
{
    if (!CCSprite::init()) {
        return false;
    }
    setShaderProgram(CCShaderCache::sharedShaderCache()->programForKey(kCCShader_PositionTextureColor));
    // Passing false holds back the render, because the string is not set yet; the setString below
    // then renders once with all the settings in place.
    updateWithTextDefinition(textDefinition, false);
    setString(string);
    return true;
}

// ------------------------------------------------------------ text and settings

void CCLabelTTF::setString(const char* label)
{
    // Null counts as an empty text. The comparison is by content, so setting the same text again
    // costs no render, and passing back the pointer from getString is harmless.
    const char* text = label ? label : "";
    if (m_string == text) {
        return;
    }
    m_string = text;
    // Unlike the other setters, this one also renders when the new text is empty: going from "abc"
    // to "" must replace the old texture, or "abc" would stay visible.
    updateTexture();
}

const char* CCLabelTTF::getString()
{
    // The pointer leads into the label's own string, so it holds only until the text changes or
    // the label is destroyed.
    return m_string.c_str();
}

void CCLabelTTF::setFontSize(float fontSize)
{
    if (m_fFontSize != fontSize) {
        m_fFontSize = fontSize;
        // With no text there is nothing to redraw. The new size is already stored, and the next
        // non-empty setString renders with it; the setters below follow the same pattern.
        if (!m_string.empty()) {
            updateTexture();
        }
    }
}

void CCLabelTTF::setFontName(const char* fontName)
{
    const char* name = fontName ? fontName : "";
    if (m_pFontName != name) {
        m_pFontName = name;
        if (!m_string.empty()) {
            updateTexture();
        }
    }
}

void CCLabelTTF::setDimensions(const CCSize& dim)
{
    // Width and height are compared exactly, so a change in either one is enough to render again.
    if (dim.width != m_tDimensions.width || dim.height != m_tDimensions.height) {
        m_tDimensions = dim;
        if (!m_string.empty()) {
            updateTexture();
        }
    }
}

void CCLabelTTF::setHorizontalAlignment(CCTextAlignment alignment)
{
    if (alignment != m_hAlignment) {
        m_hAlignment = alignment;
        if (!m_string.empty()) {
            updateTexture();
        }
    }
}

void CCLabelTTF::setVerticalAlignment(CCVerticalTextAlignment verticalAlignment)
{
    if (verticalAlignment != m_vAlignment) {
        m_vAlignment = verticalAlignment;
        if (!m_string.empty()) {
            updateTexture();
        }
    }
}

void CCLabelTTF::enableShadow(const CCSize& shadowOffset, float shadowOpacity, float shadowBlur,
                              bool mustUpdateTexture)
{
    (void)shadowOffset;
    (void)shadowOpacity;
    (void)shadowBlur;
    (void)mustUpdateTexture;
}

void CCLabelTTF::disableShadow(bool mustUpdateTexture)
{
    (void)mustUpdateTexture;
}

void CCLabelTTF::enableStroke(const ccColor3B& strokeColor, float strokeSize, bool mustUpdateTexture)
{
    (void)strokeColor;
    (void)strokeSize;
    (void)mustUpdateTexture;
}

void CCLabelTTF::disableStroke(bool mustUpdateTexture)
{
    (void)mustUpdateTexture;
}

void CCLabelTTF::setFontFillColor(const ccColor3B& tintColor, bool mustUpdateTexture)
{
    (void)tintColor;
    (void)mustUpdateTexture;
}

// ------------------------------------------------------------ font definitions

void CCLabelTTF::setTextDefinition(ccFontDefinition* theDefinition)
{
    // A null definition leaves the label as it is.
    if (theDefinition) {
        updateWithTextDefinition(*theDefinition, true);
    }
}

ccFontDefinition* CCLabelTTF::getTextDefinition()
{
    // Each call allocates a new definition that the label keeps no pointer to, so the caller owns
    // it and must delete it. False keeps the values unscaled, ready to be passed back to
    // setTextDefinition.
    return new ccFontDefinition(prepareTextDefinition(false));
}

void CCLabelTTF::updateWithTextDefinition(const ccFontDefinition& textDefinition, bool mustUpdateTexture)
{
    // The fields are overwritten without comparing them to the old ones, so with mustUpdateTexture
    // set a render follows even if nothing changed or the text is empty.
    m_tDimensions = textDefinition.m_dimensions;
    m_hAlignment = static_cast<CCTextAlignment>(textDefinition.m_alignment);
    m_vAlignment = static_cast<CCVerticalTextAlignment>(textDefinition.m_vertAlignment);
    m_pFontName = textDefinition.m_fontName;
    m_fFontSize = static_cast<float>(textDefinition.m_fontSize);

    if (textDefinition.m_shadow.m_shadowEnabled) {
        enableShadow(textDefinition.m_shadow.m_shadowOffset, textDefinition.m_shadow.m_shadowOpacity,
                     textDefinition.m_shadow.m_shadowBlur, false);
    }
    if (textDefinition.m_stroke.m_strokeEnabled) {
        enableStroke(textDefinition.m_stroke.m_strokeColor, textDefinition.m_stroke.m_strokeSize, false);
    }
    setFontFillColor(textDefinition.m_fontFillColor, false);

    if (mustUpdateTexture) {
        updateTexture();
    }
}

ccFontDefinition CCLabelTTF::prepareTextDefinition(bool adjustForResolution)
{
    const float scale = adjustForResolution ? CCDirector::sharedDirector()->getContentScaleFactor() : 1.0f;
    ccFontDefinition definition;
    // The cast drops the fraction after scaling: a size of 12.5 gives 12 unscaled, but 25 at a
    // scale of 2.
    definition.m_fontSize = static_cast<int>(m_fFontSize * scale);
    definition.m_fontName = m_pFontName;
    definition.m_alignment = m_hAlignment;
    definition.m_vertAlignment = m_vAlignment;
    definition.m_dimensions = CCSize(m_tDimensions.width * scale, m_tDimensions.height * scale);

    if (m_strokeEnabled) {
        definition.m_stroke.m_strokeEnabled = true;
        definition.m_stroke.m_strokeColor = m_strokeColor;
        definition.m_stroke.m_strokeSize = m_strokeSize * scale;
    } else {
        definition.m_stroke.m_strokeEnabled = false;
    }
    if (m_shadowEnabled) {
        definition.m_shadow.m_shadowEnabled = true;
        // Blur and opacity are copied as they are; only the offset, being a distance, is scaled.
        definition.m_shadow.m_shadowBlur = m_shadowBlur;
        definition.m_shadow.m_shadowOpacity = m_shadowOpacity;
        definition.m_shadow.m_shadowOffset = CCSize(m_shadowOffset.width * scale, m_shadowOffset.height * scale);
    } else {
        definition.m_shadow.m_shadowEnabled = false;
    }
    definition.m_fontFillColor = m_textFillColor;
    return definition;
}

const char* CCLabelTTF::description()
{
    // The characters belong to an autoreleased string, so copy them if they must outlive the
    // current pool.
    return CCString::createWithFormat("<CCLabelTTF | FontName = %s, FontSize = %.1f>", m_pFontName.c_str(),
                                      static_cast<double>(m_fFontSize))
        ->getCString();
}

// ------------------------------------------------------------ rendering

bool CCLabelTTF::updateTexture()
{
    auto* texture = new CCTexture2D();
    // The factor is read at each render, so a later change of it shows only after the next one. At
    // a factor of 2, a font size of 12 and a width of 100 are requested as 24 and 200.
    const float scale = CCDirector::sharedDirector()->getContentScaleFactor();
    // A text that cannot be rendered leaves the texture empty: the label
    // then shows nothing and has the size (0, 0).
    texture->initWithStringAlign(m_string.c_str(), m_pFontName.c_str(), m_fFontSize * scale,
                                 CCSize(m_tDimensions.width * scale, m_tDimensions.height * scale), m_hAlignment,
                                 m_vAlignment);
    const CCSize size = texture->getContentSize();
    setTexture(texture);
    // Drops the reference from new once the sprite holds its own; releasing before setTexture
    // would destroy the texture too early.
    texture->release();
    // The rectangle must follow each new texture, as the rendered size varies with the text;
    // otherwise the label would keep the area of the previous one.
    setTextureRect(CCRect(0, 0, size.width, size.height));
    // Counts every pass through here, including those where the text could not be rendered, as
    // that result is not checked and the function returns true regardless.
    ++m_uRenderCount;
    return true;
}

} // namespace engine2d
