// A node that draws equal-sized tiles cut from one texture, all in one draw
// call, through a texture atlas holding one quad per tile.
//
// The node keeps the texture (in its atlas), the tile grid of the texture,
// the blend function, and the colour and opacity: with a texture of
// premultiplied alpha it blends with (GL_ONE, GL_ONE_MINUS_SRC_ALPHA) and
// multiplies its colour by its opacity (getColor still answers the colour as
// set); with straight alpha it blends with (GL_SRC_ALPHA,
// GL_ONE_MINUS_SRC_ALPHA) and keeps the opacity in alpha only. Drawing uses
// "ShaderPositionTexture_uColor" with the displayed colour and opacity in
// "u_color".
//
// Subclasses (the label atlas) write the atlas's quads in
// updateAtlasValues; this node writes none. A node whose initialisation
// failed holds no atlas and draws nothing. Main thread only.
#pragma once

#include "base_nodes/CCNodeRGBA.h"
#include "base_nodes/CCProtocols.h"

#include <cstdint>

namespace engine2d {

class CCTextureAtlas;

class CCAtlasNode : public CCNodeRGBA, public CCTextureProtocol {
public:
    CCAtlasNode() = default;
    // Releases the atlas.
    ~CCAtlasNode() override;

    // An autoreleased node of the tile file's texture; null when
    // initialisation fails.
    static CCAtlasNode* create(const char* tileFile, unsigned int tileWidth, unsigned int tileHeight,
                               unsigned int itemsToRender);

    // The texture through the shared texture cache, then initWithTexture.
    bool initWithTileFile(const char* tileFile, unsigned int tileWidth, unsigned int tileHeight,
                          unsigned int itemsToRender);
    // Item size, white, blend function and opacity rule from the texture, an
    // atlas with room for itemsToRender quads, the tile counts, quads to draw
    // := itemsToRender and the program. False, with no atlas kept, when the
    // texture is missing, a tile side is 0 or the atlas cannot be made.
    bool initWithTexture(CCTexture2D* texture, unsigned int tileWidth, unsigned int tileHeight,
                         unsigned int itemsToRender);

    // Draws quads to draw from the first, with the node's program, blend
    // function and displayed colour.
    void draw() override;

    const ccColor3B& getColor() override;
    void setColor(const ccColor3B& color) override;
    void setOpacity(std::uint8_t opacity) override;
    void setOpacityModifyRGB(bool bValue) override;
    bool isOpacityModifyRGB() override;

    virtual CCTextureAtlas* getTextureAtlas() { return m_pTextureAtlas; }
    // Retains the new atlas and releases the old one.
    virtual void setTextureAtlas(CCTextureAtlas* textureAtlas);
    ccBlendFunc getBlendFunc() override { return m_tBlendFunc; }
    void setBlendFunc(ccBlendFunc blendFunc) override { m_tBlendFunc = blendFunc; }
    virtual unsigned int getQuadsToDraw() { return m_uQuadsToDraw; }
    virtual void setQuadsToDraw(unsigned int quadsToDraw) { m_uQuadsToDraw = quadsToDraw; }
    // Writes the quads of the atlas; nothing here.
    virtual void updateAtlasValues();
    // The atlas's texture (null without an atlas).
    CCTexture2D* getTexture() override;
    // Hands the texture to the atlas, then takes the blend function and the
    // opacity rule from it; the tile counts stay.
    void setTexture(CCTexture2D* texture) override;

    // Count the tiles in texture pixels instead of points; takes effect at
    // the next initialisation.
    void setIgnoreContentScaleFactor(bool ignore) { m_bIgnoreContentScaleFactor = ignore; }
    bool getIgnoreContentScaleFactor() const { return m_bIgnoreContentScaleFactor; }

    unsigned int getItemsPerRow() const { return m_uItemsPerRow; }
    unsigned int getItemsPerColumn() const { return m_uItemsPerColumn; }
    unsigned int getItemWidth() const { return m_uItemWidth; }
    unsigned int getItemHeight() const { return m_uItemHeight; }

protected:
    void calculateMaxItems();
    void updateBlendFunc();
    void updateOpacityModifyRGB();

    unsigned int m_uItemsPerRow = 0;
    unsigned int m_uItemsPerColumn = 0;
    unsigned int m_uItemWidth = 0;
    unsigned int m_uItemHeight = 0;
    ccColor3B m_tColorUnmodified = ccWHITE;
    CCTextureAtlas* m_pTextureAtlas = nullptr;
    bool m_bIsOpacityModifyRGB = false;
    ccBlendFunc m_tBlendFunc = {0, 0};
    unsigned int m_uQuadsToDraw = 0;
    std::int32_t m_nUniformColor = 0;
    bool m_bIgnoreContentScaleFactor = false;
};

} // namespace engine2d
