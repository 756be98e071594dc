/*
 * Prepares an atlas, tile counts and shader for a tiled texture, then draws the requested number
 * of quads from it. Both initialisers end in initWithTexture, which sets defaults first and then
 * adjusts them to the texture's alpha format. The colour as set is kept apart from the colour
 * handed to the base class, because the latter may already be multiplied by opacity. Changes of
 * colour, opacity or the opacity rule go through setColor, which derives the shown colour afresh.
 */
#include "base_nodes/CCAtlasNode.h"

#include "ccMacros.h"
#include "shaders/CCGLProgram.h"
#include "shaders/CCShaderCache.h"
#include "shaders/ccGLStateCache.h"
#include "textures/CCTexture2D.h"
#include "textures/CCTextureAtlas.h"
#include "textures/CCTextureCache.h"

namespace engine2d {

CCAtlasNode::~CCAtlasNode()
{
    CC_SAFE_RELEASE(m_pTextureAtlas);
}

CCAtlasNode* CCAtlasNode::create(const char* tileFile, unsigned int tileWidth, unsigned int tileHeight,
                                 unsigned int itemsToRender)
{
    auto* node = new CCAtlasNode();
    if (node->initWithTileFile(tileFile, tileWidth, tileHeight, itemsToRender)) {
        node->autorelease();
        return node;
    }
    delete node;
    return nullptr;
}

bool CCAtlasNode::initWithTileFile(const char* tileFile, unsigned int tileWidth, unsigned int tileHeight,
                                   unsigned int itemsToRender)
{
    // A null file name skips the cache and reaches initWithTexture as a null texture, which fails
    // there.
    CCTexture2D* texture = tileFile ? CCTextureCache::sharedTextureCache()->addImage(tileFile) : nullptr;
    return initWithTexture(texture, tileWidth, tileHeight, itemsToRender);
}

bool CCAtlasNode::initWithTexture(CCTexture2D* texture, unsigned int tileWidth, unsigned int tileHeight,
                                  unsigned int itemsToRender)
{
    // Dropped before the checks, so a failed second initialisation does not leave the old atlas in
    // place.
    CC_SAFE_RELEASE_NULL(m_pTextureAtlas);
    // The tile counts divide by the tile sides, and the opacity rule reads
    // the texture.
    if (!texture || tileWidth == 0 || tileHeight == 0) {
        return false;
    }
    m_uItemWidth = tileWidth;
    m_uItemHeight = tileHeight;
    m_tColorUnmodified = ccWHITE;
    m_bIsOpacityModifyRGB = true;
    // This premultiplied pair has to be set before updateBlendFunc runs, because that method
    // changes it only for straight alpha.
    m_tBlendFunc = {GL_ONE, GL_ONE_MINUS_SRC_ALPHA};

    auto* atlas = new CCTextureAtlas();
    if (!atlas->initWithTexture(texture, itemsToRender)) {
        // No storage: nothing may be written or drawn through it.
        atlas->release();
        return false;
    }
    // Stored only after success; the reference from new becomes the node's own. The three calls
    // below read the texture through this member, so they must follow it.
    m_pTextureAtlas = atlas;

    updateBlendFunc();
    updateOpacityModifyRGB();
    calculateMaxItems();
    m_uQuadsToDraw = itemsToRender;

    setShaderProgram(CCShaderCache::sharedShaderCache()->programForKey(kCCShader_PositionTexture_uColor));
    CCGLProgram* program = getShaderProgram();
    m_nUniformColor = program ? program->getUniformLocationForName("u_color") : -1;
    return true;
}

void CCAtlasNode::calculateMaxItems()
{
    CCTexture2D* texture = getTexture();
    if (!texture) {
        return;
    }
    const CCSize size = m_bIgnoreContentScaleFactor ? texture->getContentSizeInPixels() : texture->getContentSize();
    // The cast drops partial tiles: a texture 100 high with tiles 32 high gives 3 per column, and
    // one smaller than a tile gives 0.
    m_uItemsPerColumn = static_cast<unsigned int>(size.height / static_cast<float>(m_uItemHeight));
    m_uItemsPerRow = static_cast<unsigned int>(size.width / static_cast<float>(m_uItemWidth));
}

void CCAtlasNode::updateBlendFunc()
{
    CCTexture2D* texture = getTexture();
    if (texture && !texture->hasPremultipliedAlpha()) {
        m_tBlendFunc = {GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA};
    }
}

void CCAtlasNode::updateOpacityModifyRGB()
{
    CCTexture2D* texture = getTexture();
    // Without a texture the rule is off, so the colour is then passed on unscaled.
    m_bIsOpacityModifyRGB = texture && texture->hasPremultipliedAlpha();
}

void CCAtlasNode::updateAtlasValues() {}

void CCAtlasNode::draw()
{
    CCGLProgram* program = getShaderProgram();
    // Covers a failed initialisation as well as a shader that was not found.
    if (!m_pTextureAtlas || !program) {
        return;
    }
    ccGLEnable(m_eGLServerState);
    program->use();
    program->setUniformsForBuiltins();
    ccGLBlendFunc(m_tBlendFunc.src, m_tBlendFunc.dst);
    // Bytes 0..255 become the 0..1 floats the shader expects.
    const GLfloat color[4] = {_displayedColor.r / 255.0f, _displayedColor.g / 255.0f, _displayedColor.b / 255.0f,
                              _displayedOpacity / 255.0f};
    program->setUniformLocationWith4fv(m_nUniformColor, color, 1);
    m_pTextureAtlas->drawNumberOfQuads(m_uQuadsToDraw, 0);
}

// ------------------------------------------------------- colour, opacity

const ccColor3B& CCAtlasNode::getColor()
{
    // While the rule is on, the base class holds the scaled colour, so the unscaled one is
    // answered from here.
    return m_bIsOpacityModifyRGB ? m_tColorUnmodified : CCNodeRGBA::getColor();
}

void CCAtlasNode::setColor(const ccColor3B& color)
{
    m_tColorUnmodified = color;
    ccColor3B shown = color;
    if (m_bIsOpacityModifyRGB) {
        // The product is computed as int, so it cannot overflow a byte before the division. Colour
        // 200 at opacity 128 gives 25600 / 255, cut to 100.
        shown.r = static_cast<std::uint8_t>(color.r * _displayedOpacity / 255);
        shown.g = static_cast<std::uint8_t>(color.g * _displayedOpacity / 255);
        shown.b = static_cast<std::uint8_t>(color.b * _displayedOpacity / 255);
    }
    CCNodeRGBA::setColor(shown);
}

void CCAtlasNode::setOpacity(std::uint8_t opacity)
{
    CCNodeRGBA::setOpacity(opacity);
    if (m_bIsOpacityModifyRGB) {
        // Scaling starts again from the unmodified colour. Starting from the shown one would
        // darken it with every opacity change and never bring it back.
        setColor(m_tColorUnmodified);
    }
}

void CCAtlasNode::setOpacityModifyRGB(bool bValue)
{
    // Read under the old rule and copied before the flag changes, because the flag decides which
    // colour getColor answers.
    const ccColor3B color = getColor();
    m_bIsOpacityModifyRGB = bValue;
    setColor(color);
}

bool CCAtlasNode::isOpacityModifyRGB()
{
    return m_bIsOpacityModifyRGB;
}

// ------------------------------------------------------- texture, atlas

void CCAtlasNode::setTextureAtlas(CCTextureAtlas* textureAtlas)
{
    // Retain comes first so that passing the atlas already held does not destroy it.
    CC_SAFE_RETAIN(textureAtlas);
    CC_SAFE_RELEASE(m_pTextureAtlas);
    m_pTextureAtlas = textureAtlas;
}

CCTexture2D* CCAtlasNode::getTexture()
{
    return m_pTextureAtlas ? m_pTextureAtlas->getTexture() : nullptr;
}

void CCAtlasNode::setTexture(CCTexture2D* texture)
{
    // The texture lives in the atlas, so without one there is nowhere to keep it and the call is
    // ignored.
    if (!m_pTextureAtlas) {
        return;
    }
    m_pTextureAtlas->setTexture(texture);
    updateBlendFunc();
    updateOpacityModifyRGB();
}

} // namespace engine2d
