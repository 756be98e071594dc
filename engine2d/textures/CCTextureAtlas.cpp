#include "textures/CCTextureAtlas.h"

#include "ccMacros.h"
#include "textures/CCTexture2D.h"

namespace engine2d {

CCTextureAtlas::~CCTextureAtlas()
{
    CC_SAFE_RELEASE(m_pTexture);
}

bool CCTextureAtlas::initWithTexture(CCTexture2D* texture, unsigned int capacity)
{
    setTexture(texture);
    m_uCapacity = capacity;
    return true;
}

void CCTextureAtlas::setTexture(CCTexture2D* texture)
{
    CC_SAFE_RETAIN(texture);
    CC_SAFE_RELEASE(m_pTexture);
    m_pTexture = texture;
}

void CCTextureAtlas::drawNumberOfQuads(unsigned int count, unsigned int start)
{
    (void)count;
    (void)start;
}

} // namespace engine2d
