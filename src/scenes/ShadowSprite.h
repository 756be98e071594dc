#pragma once
// A placement helper for one picture in a parent node: it creates an engine
// sprite (and, on request, a shadow sprite behind it) as children of the
// parent, keeps the picture's logical top-left position, its display width
// and a movable offset, and places the engine sprites again whenever one of
// them changes.
//
// Positions are given in the engine's coordinates (y upward) or flipped (y
// measured downward from the parent's top edge); the score navigator uses
// the flipped form for the page images and its cursor tracker.
//
// A picture that cannot be loaded (the lesson's page images are downloaded
// files and may be missing or corrupt): init prints one line and answers a
// height of 0. Without a sprite the other operations still keep the
// position and the offset but place nothing, the size getters answer 0 and
// getPosition answers (x + offsetX, y + offsetY), as it does with a sprite.
//
// The engine sprites are autoreleased children of the parent; this object
// belongs to whoever made it and does not retain the parent.
// Main thread only.

#include "cocoa/CCGeometry.h"

#include <string>

namespace engine2d {
class CCNode;
class CCSprite;
}

class ShadowSprite {
public:
    ShadowSprite(engine2d::CCNode* parent, bool flipY);

    // Creates the main sprite from the image at (x, y), scaled uniformly to
    // the width (0 or less: the image's own width), anchored at its top-left
    // corner and added to the parent at z order -1. Answers the displayed
    // height (width / image width x image height), 0 when the image does not
    // load.
    float init(const std::string& imagePath, float x, float y, float width);
    // A shadow behind the main sprite (z order -2): the image stretched over
    // the sprite's box grown by 4 points, its corner 2 points before the
    // sprite's on both axes. Does nothing without a main sprite, or when the
    // shadow image does not load.
    void addShadow(const std::string& imagePath);

    void setPosition(float x, float y);
    void moveOffset(float dx, float dy);
    void resetOffset();
    // The offset becomes (0, 0); nothing is placed again.
    void clearOffset();
    void setParentSize(const engine2d::CCSize& size);
    // Stores the width only: no new scale, no new placement.
    void setWidth(float width);
    // Shows only the part (fx, fy, fw, fh) of the image, in fractions of it;
    // the part stays where it lies in the whole image.
    void setTextureRect(float fx, float fy, float fw, float fh);

    float getScaledWidth() const;
    float getScaledHeight() const;
    float getImageWidth() const;
    float getImageHeight() const;
    // The main sprite's position in the caller's coordinates, offset
    // included: (x + offsetX, y + offsetY).
    engine2d::CCPoint getPosition() const;
    float getOffsetX() const { return m_offsetX; }
    float getOffsetY() const { return m_offsetY; }
    float getWidth() const { return m_width; }
    const std::string& getImagePath() const { return m_imagePath; }
    engine2d::CCSprite* getSprite() const { return m_sprite; }
    engine2d::CCSprite* getShadow() const { return m_shadow; }

    // Detaches the shadow and the main sprite from the parent (with clean-up)
    // and forgets them; a second call does nothing.
    void removeFromParent();

    // Whether the path names an existing file or resource.
    static bool fileExists(const std::string& path);

    // Kept for callers of the four-float form; does nothing and answers 0.
    float reserved(float a, float b, float c, float d);

private:
    void updatePosition();

    float m_x = 0.0f;
    float m_y = 0.0f;
    float m_width = 0.0f;
    float m_offsetX = 0.0f;
    float m_offsetY = 0.0f;
    float m_imageWidth = 0.0f;
    float m_imageHeight = 0.0f;
    engine2d::CCSize m_parentSize;
    bool m_flipY;
    std::string m_imagePath;
    engine2d::CCNode* m_parent;
    engine2d::CCSprite* m_sprite = nullptr;
    engine2d::CCSprite* m_shadow = nullptr;
};
