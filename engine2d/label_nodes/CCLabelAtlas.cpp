/*
 * Turns a text into quads of a texture atlas, one per byte, with the glyph cell computed from the
 * byte value instead of looked up. The creation paths meet in initWithStringAndTexture, a
 * description file being reduced to an image path and cell sizes first. From there setString makes
 * room in the atlas, stores the text, has updateAtlasValues write the quads, then sets the content
 * size and the number of quads to draw. The atlas must therefore have room for the text before the
 * quads are written.
 */
#include "label_nodes/CCLabelAtlas.h"

#include "CCDirector.h"
#include "cocoa/CCDictionary.h"
#include "cocoa/CCString.h"
#include "platform/CCFileUtils.h"
#include "textures/CCTexture2D.h"
#include "textures/CCTextureAtlas.h"
#include "textures/CCTextureCache.h"

#include <cstring>

namespace engine2d {

CCLabelAtlas* CCLabelAtlas::create(const char* string, const char* charMapFile, unsigned int itemWidth,
                                   unsigned int itemHeight, unsigned int startCharMap)
{
    auto* label = new CCLabelAtlas();
    if (label->initWithString(string, charMapFile, itemWidth, itemHeight, startCharMap)) {
        label->autorelease();
        return label;
    }
    label->release();
    return nullptr;
}

CCLabelAtlas* CCLabelAtlas::createWithFntFile(const char* string, const char* fntFile)
{
    auto* label = new CCLabelAtlas();
    if (label->initWithFntFile(string, fntFile)) {
        label->autorelease();
        return label;
    }
    label->release();
    return nullptr;
}

bool CCLabelAtlas::initWithString(const char* string, const char* charMapFile, unsigned int itemWidth,
                                  unsigned int itemHeight, unsigned int startCharMap)
{
    if (!charMapFile) {
        return false;
    }
    CCTexture2D* texture = CCTextureCache::sharedTextureCache()->addImage(charMapFile);
    return initWithStringAndTexture(string, texture, itemWidth, itemHeight, startCharMap);
}

bool CCLabelAtlas::initWithStringAndTexture(const char* string, CCTexture2D* texture, unsigned int itemWidth,
                                            unsigned int itemHeight, unsigned int startCharMap)
{
    const char* text = string ? string : "";
    const auto length = static_cast<unsigned int>(std::strlen(text));
    // The byte count of the first text is asked for as the atlas capacity, one quad per byte.
    if (!CCAtlasNode::initWithTexture(texture, itemWidth, itemHeight, length)) {
        return false;
    }
    // The cell of a character is found by dividing by the cells per row: an
    // image narrower or lower than one cell has none.
    if (m_uItemsPerRow == 0 || m_uItemsPerColumn == 0) {
        // With the atlas gone, setString and updateAtlasValues return at once on this failed
        // label.
        CC_SAFE_RELEASE_NULL(m_pTextureAtlas);
        return false;
    }
    // Set before setString, as updateAtlasValues subtracts it from each byte.
    m_uMapStartChar = startCharMap;
    setString(text);
    return true;
}

bool CCLabelAtlas::initWithFntFile(const char* string, const char* fntFile)
{
    if (!fntFile) {
        return false;
    }
    const std::string path = CCFileUtils::sharedFileUtils()->fullPathForFilename(fntFile);
    // The image is named relative to the description's folder; a path
    // without a folder takes it from the current one.
    const size_t slash = path.rfind('/');
    // The slash is kept, so the image name can be appended directly: "fonts/digits.plist" gives
    // "fonts/".
    const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);

    CCDictionary* dict = CCDictionary::createWithContentsOfFile(path.c_str());
    if (!dict) {
        return false;
    }
    const char* keys[] = {"version", "textureFilename", "itemWidth", "itemHeight", "firstChar"};
    // A description lacking one of the keys is refused before a value is read; of "version" just
    // the presence counts.
    for (const char* key : keys) {
        if (!dict->objectForKey(key)) {
            return false;
        }
    }
    const std::string image = folder + dict->valueForKey("textureFilename")->getCString();
    const float scale = CCDirector::sharedDirector()->getContentScaleFactor();
    const int width = dict->valueForKey("itemWidth")->intValue();
    const int height = dict->valueForKey("itemHeight")->intValue();
    if (width <= 0 || height <= 0) {
        return false;
    }
    // Pixels become points here, and updateAtlasValues multiplies by the scale again for the
    // texture coordinates unless m_bIgnoreContentScaleFactor is set: 32 pixels at scale 2 are 16
    // points.
    const auto itemWidth = static_cast<unsigned int>(static_cast<float>(width) / scale);
    const auto itemHeight = static_cast<unsigned int>(static_cast<float>(height) / scale);
    const auto startChar = static_cast<unsigned int>(dict->valueForKey("firstChar")->intValue());
    return initWithString(string, image.c_str(), itemWidth, itemHeight, startChar);
}

void CCLabelAtlas::setString(const char* label)
{
    if (!m_pTextureAtlas) {
        return;
    }
    const char* text = label ? label : "";
    const auto length = static_cast<unsigned int>(std::strlen(text));
    // The capacity grows with the text and is not cut back here, so a shorter text needs no
    // resize.
    if (length > m_pTextureAtlas->getCapacity() && !m_pTextureAtlas->resizeCapacity(length)) {
        // No room for the new text: the old one stays. A failed resize
        // leaves the atlas empty, so the old text's quads are made again.
        const auto oldLength = static_cast<unsigned int>(m_sString.size());
        if (m_pTextureAtlas->getCapacity() < oldLength && !m_pTextureAtlas->resizeCapacity(oldLength)) {
            m_sString.clear();
            m_uQuadsToDraw = 0;
            setContentSize(CCSize(0, static_cast<float>(m_uItemHeight)));
            return;
        }
        // The content size and m_uQuadsToDraw still belong to the old text, so writing its quads
        // again is enough.
        updateAtlasValues();
        return;
    }
    m_sString = text;
    updateAtlasValues();
    setContentSize(CCSize(static_cast<float>(length * m_uItemWidth), static_cast<float>(m_uItemHeight)));
    m_uQuadsToDraw = length;
}

void CCLabelAtlas::updateAtlasValues()
{
    if (!m_pTextureAtlas || m_uItemsPerRow == 0) {
        return;
    }
    const auto n = static_cast<unsigned int>(m_sString.size());
    CCTexture2D* texture = m_pTextureAtlas->getTexture();
    const float textureWide = static_cast<float>(texture->getPixelsWide());
    const float textureHigh = static_cast<float>(texture->getPixelsHigh());
    const float scale = CCDirector::sharedDirector()->getContentScaleFactor();
    const float cellWidth = m_bIgnoreContentScaleFactor ? static_cast<float>(m_uItemWidth)
                                                        : static_cast<float>(m_uItemWidth) * scale;
    const float cellHeight = m_bIgnoreContentScaleFactor ? static_cast<float>(m_uItemHeight)
                                                         : static_cast<float>(m_uItemHeight) * scale;
    if (n > m_pTextureAtlas->getCapacity()) {
        return; // never written past the atlas
    }

    ccV3F_C4B_T2F_Quad* quads = m_pTextureAtlas->getQuads();
    const ccColor4B color = {_displayedColor.r, _displayedColor.g, _displayedColor.b, _displayedOpacity};
    const float itemWidth = static_cast<float>(m_uItemWidth);
    const float itemHeight = static_cast<float>(m_uItemHeight);
    for (unsigned int i = 0; i < n; ++i) {
        // The unsigned difference may wrap, which the modulo undoes because 256 divides 2^32. With
        // start character 48, byte 53 gives cell 5, which is column 1 of row 1 at 4 cells per row;
        // byte 32 gives 4294967280 % 256 = 240.
        const unsigned int cell = (static_cast<unsigned char>(m_sString[i]) - m_uMapStartChar) % 256u;
        const unsigned int column = cell % m_uItemsPerRow;
        const unsigned int row = cell / m_uItemsPerRow;

        // Texture coordinates are fractions of the texture's full pixel size with v growing
        // downwards, so the top corners take the smaller v, while the vertices below grow upwards
        // from 0.
        const float left = static_cast<float>(column) * cellWidth / textureWide;
        const float right = left + cellWidth / textureWide;
        const float top = static_cast<float>(row) * cellHeight / textureHigh;
        const float bottom = top + cellHeight / textureHigh;

        ccV3F_C4B_T2F_Quad& quad = quads[i];
        quad.tl.texCoords = {left, top};
        quad.tr.texCoords = {right, top};
        quad.bl.texCoords = {left, bottom};
        quad.br.texCoords = {right, bottom};

        // Positions are in points. Computing x1 from i + 1 makes it equal to the next quad's x0,
        // so neighbours meet without a gap.
        const float x0 = static_cast<float>(i) * itemWidth;
        const float x1 = static_cast<float>(i + 1) * itemWidth;
        quad.bl.vertices = {x0, 0, 0};
        quad.br.vertices = {x1, 0, 0};
        quad.tl.vertices = {x0, itemHeight, 0};
        quad.tr.vertices = {x1, itemHeight, 0};

        // Colour and opacity are copied into the corners, so a later change reaches the quads when
        // this method runs again.
        quad.tl.colors = quad.tr.colors = quad.bl.colors = quad.br.colors = color;
    }
    // The atlas total is raised to n but not lowered: after a text of 5 bytes and then one of 3 it
    // stays 5, and m_uQuadsToDraw, set by setString, carries the real length. The dirty flag marks
    // the quads as changed for the next draw.
    if (n > 0) {
        m_pTextureAtlas->setDirty(true);
        const unsigned int total = m_pTextureAtlas->getTotalQuads();
        if (n > total) {
            m_pTextureAtlas->increaseTotalQuadsWith(n - total);
        }
    }
}

} // namespace engine2d
