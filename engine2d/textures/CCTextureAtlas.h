// A texture with room for a number of quads, drawn in one call.
//
// For now a placeholder that keeps the texture and the capacity; it holds
// no quads yet, so drawing does nothing.
// Main thread only.
#pragma once

#include "cocoa/CCObject.h"

namespace engine2d {

class CCTexture2D;

class CCTextureAtlas : public CCObject {
public:
    CCTextureAtlas() = default;
    ~CCTextureAtlas() override;

    // Keeps (retains) the texture and the capacity; true.
    bool initWithTexture(CCTexture2D* texture, unsigned int capacity);
    CCTexture2D* getTexture() const { return m_pTexture; }
    // Retains the new texture, releases the old one.
    void setTexture(CCTexture2D* texture);
    unsigned int getCapacity() const { return m_uCapacity; }
    // Draws count quads from start (nothing yet).
    void drawNumberOfQuads(unsigned int count, unsigned int start);

private:
    CCTexture2D* m_pTexture = nullptr;
    unsigned int m_uCapacity = 0;
};

} // namespace engine2d
