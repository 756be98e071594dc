/*
 * Sets up an off-screen texture with its framebuffer and display sprite, and redirects drawing
 * into it. The create functions all end in initWithWidthAndHeightDepth, which succeeds once per
 * object. begin and end bracket drawing, clearing and pixel reading, and must be paired because
 * they push and pop both matrix stacks and share m_nOldFBO. In a frame, visit shows the sprite and
 * then calls draw, which refreshes the texture when auto draw is on. newCCImage reads the pixels
 * back for the two save functions.
 */
#include "misc_nodes/CCRenderTexture.h"

#include "CCConfiguration.h"
#include "CCDirector.h"
#include "cocoa/CCArray.h"
#include "effects/CCGrid.h"
#include "math/kmGLStack.h"
#include "math/kmMat4.h"
#include "platform/CCFileUtils.h"
#include "sprite_nodes/CCSprite.h"
#include "support/ccUtils.h"
#include "textures/CCImage.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace engine2d {

CCRenderTexture::CCRenderTexture() = default;

CCRenderTexture::~CCRenderTexture()
{
    // m_pTexture is not released here: after a successful init the sprite holds the reference, and
    // a failed init has already released it and set it to null.
    CC_SAFE_RELEASE(m_pSprite);
    CC_SAFE_RELEASE(m_pTextureCopy);
    if (m_uFBO) {
        glDeleteFramebuffers(1, &m_uFBO);
    }
    if (m_uDepthRenderBufffer) {
        glDeleteRenderbuffers(1, &m_uDepthRenderBufffer);
    }
}

CCRenderTexture* CCRenderTexture::create(int w, int h)
{
    return createWithFormat(w, h, kCCTexture2DPixelFormat_RGBA8888);
}

CCRenderTexture* CCRenderTexture::createWithFormat(int w, int h, CCTexture2DPixelFormat format)
{
    return createWithDepthStencil(w, h, format, 0);
}

CCRenderTexture* CCRenderTexture::createWithDepthStencil(int w, int h, CCTexture2DPixelFormat format,
                                                         GLuint depthStencilFormat)
{
    CCRenderTexture* node = new CCRenderTexture();
    if (node->initWithWidthAndHeightDepth(w, h, format, depthStencilFormat)) {
        node->autorelease();
        return node;
    }
    node->release();
    return nullptr;
}

bool CCRenderTexture::initWithWidthAndHeight(int w, int h, CCTexture2DPixelFormat format)
{
    return initWithWidthAndHeightDepth(w, h, format, 0);
}

bool CCRenderTexture::initWithWidthAndHeightDepth(int w, int h, CCTexture2DPixelFormat format,
                                                  GLuint depthStencilFormat)
{
    if (m_uFBO || m_pSprite) {
        return false; // made once; the size never changes
    }
    const float scale = CCDirector::sharedDirector()->getContentScaleFactor();
    const double pixelsWide = static_cast<double>(w) * scale;
    const double pixelsHigh = static_cast<double>(h) * scale;
    CCConfiguration* conf = CCConfiguration::sharedConfiguration();
    const double maxSize = conf->getMaxTextureSize();
    // Comparing doubles in this negated form refuses NaN and products too large for int before the
    // casts below. With a scale of 2, 100 points become 200 pixels.
    if (!(pixelsWide >= 1 && pixelsHigh >= 1 && pixelsWide <= maxSize && pixelsHigh <= maxSize)) {
        return false;
    }
    const int pw = static_cast<int>(pixelsWide);
    const int ph = static_cast<int>(pixelsHigh);

    GLint oldFBO = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &oldFBO);
    m_nOldFBO = oldFBO;

    unsigned int texWide = static_cast<unsigned int>(pw);
    unsigned int texHigh = static_cast<unsigned int>(ph);
    // Without support for other sizes the texture grows to powers of two, while contentSize keeps
    // the real picture: 200 pixels sit in a texture 256 wide. Rounding up can pass the limit,
    // hence the second check.
    if (!conf->supportsNPOT()) {
        texWide = ccNextPOT(texWide);
        texHigh = ccNextPOT(texHigh);
        if (texWide > maxSize || texHigh > maxSize) {
            return false;
        }
    }
    // The zeros give the textures defined contents, transparent black in RGBA8888. Widening to
    // size_t comes before the multiplication so that large sides do not wrap in unsigned int.
    void* zeros = std::calloc(static_cast<size_t>(texWide) * texHigh, 4);
    if (!zeros) {
        return false;
    }

    GLint oldRBO = 0;
    glGetIntegerv(GL_RENDERBUFFER_BINDING, &oldRBO);

    m_ePixelFormat = format;
    const CCSize contentSize(static_cast<float>(pw), static_cast<float>(ph));
    bool ok = true;
    m_pTexture = new (std::nothrow) CCTexture2D();
    if (!m_pTexture || !m_pTexture->initWithData(zeros, format, texWide, texHigh, contentSize) ||
        m_pTexture->getName() == 0) {
        ok = false;
    }
    // On drivers that list this name a second texture of the same size is made; begin attaches it
    // briefly to take a clear.
    if (ok && conf->checkForGLExtension("GL_QCOM")) {
        m_pTextureCopy = new (std::nothrow) CCTexture2D();
        if (!m_pTextureCopy || !m_pTextureCopy->initWithData(zeros, format, texWide, texHigh, contentSize) ||
            m_pTextureCopy->getName() == 0) {
            ok = false;
        }
    }
    std::free(zeros);

    if (ok) {
        glGenFramebuffers(1, &m_uFBO);
        glBindFramebuffer(GL_FRAMEBUFFER, m_uFBO);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, m_pTexture->getName(), 0);
        if (depthStencilFormat != 0) {
            glGenRenderbuffers(1, &m_uDepthRenderBufffer);
            glBindRenderbuffer(GL_RENDERBUFFER, m_uDepthRenderBufffer);
            glRenderbufferStorage(GL_RENDERBUFFER, depthStencilFormat, static_cast<GLsizei>(texWide),
                                  static_cast<GLsizei>(texHigh));
            glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, m_uDepthRenderBufffer);
            // This format packs depth and stencil into one renderbuffer, so the same buffer is
            // attached at both points.
            if (depthStencilFormat == GL_DEPTH24_STENCIL8) {
                glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER,
                                          m_uDepthRenderBufffer);
            }
        }
        // An incomplete framebuffer would draw nowhere: refuse it.
        ok = m_uFBO != 0 && glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    }

    if (ok) {
        m_pTexture->setAliasTexParameters();
        CCSprite* sprite = CCSprite::createWithTexture(m_pTexture);
        ok = sprite != nullptr;
        if (ok) {
            setSprite(sprite);
            m_pTexture->release(); // the sprite keeps it
            m_pSprite->setScaleY(-1);
            // The stored colours are added as they are, without a second multiplication by alpha,
            // which suits premultiplied pixels.
            m_pSprite->setBlendFunc(ccBlendFunc{GL_ONE, GL_ONE_MINUS_SRC_ALPHA});
        }
    }

    glBindRenderbuffer(GL_RENDERBUFFER, static_cast<GLuint>(oldRBO));
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(oldFBO));

    // Handles and pointers are reset so that the destructor does not delete them again and a later
    // init can pass the guard at the top. m_pSprite is still null here, since nothing can fail
    // after setSprite.
    if (!ok) {
        if (m_uFBO) {
            glDeleteFramebuffers(1, &m_uFBO);
            m_uFBO = 0;
        }
        if (m_uDepthRenderBufffer) {
            glDeleteRenderbuffers(1, &m_uDepthRenderBufffer);
            m_uDepthRenderBufffer = 0;
        }
        CC_SAFE_RELEASE_NULL(m_pTexture);
        CC_SAFE_RELEASE_NULL(m_pTextureCopy);
        return false;
    }
    m_bAutoDraw = false;
    // The child list holds the sprite as well as m_pSprite. draw recognises it by that pointer and
    // leaves it out.
    addChild(m_pSprite);
    return true;
}

void CCRenderTexture::setSprite(CCSprite* sprite)
{
    // Retaining first keeps the sprite alive when the same one is set again.
    CC_SAFE_RETAIN(sprite);
    CC_SAFE_RELEASE(m_pSprite);
    m_pSprite = sprite;
}

void CCRenderTexture::begin()
{
    if (!m_pTexture) {
        return;
    }
    // Both stacks are pushed before setProjection runs, so the two pops in end bring back the
    // caller's matrices.
    kmGLMatrixMode(KM_GL_PROJECTION);
    kmGLPushMatrix();
    kmGLMatrixMode(KM_GL_MODELVIEW);
    kmGLPushMatrix();

    CCDirector* director = CCDirector::sharedDirector();
    director->setProjection(director->getProjection());

    const CCSize texSize = m_pTexture->getContentSizeInPixels();
    const CCSize win = director->getWinSizeInPixels();
    // Without a window the texture is taken as the whole window.
    const float widthRatio = win.width > 0 ? win.width / texSize.width : 1.f;
    const float heightRatio = win.height > 0 ? win.height / texSize.height : 1.f;

    glViewport(0, 0, static_cast<GLsizei>(texSize.width), static_cast<GLsizei>(texSize.height));

    kmMat4 orthoMatrix;
    // These bounds amount to a scale by the two ratios. For a window 960 pixels wide and a texture
    // of 480 the ratio is 2, the bounds are -0.5 and 0.5, and x is doubled. That offsets the
    // smaller viewport, so drawings keep their size in pixels.
    kmMat4OrthographicProjection(&orthoMatrix, -1.0f / widthRatio, 1.0f / widthRatio, -1.0f / heightRatio,
                                 1.0f / heightRatio, -1, 1);
    kmGLMultMatrix(&orthoMatrix);

    // One field holds the previous binding, so begin must not run twice on a node without end in
    // between: the second call would save the node's own framebuffer.
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &m_nOldFBO);
    glBindFramebuffer(GL_FRAMEBUFFER, m_uFBO);

    // The colour clear lands in the copy, so the picture in m_pTexture survives, while an attached
    // depth buffer is cleared for real. m_pTexture has to be attached again before any drawing.
    if (m_pTextureCopy) {
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, m_pTextureCopy->getName(), 0);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, m_pTexture->getName(), 0);
    }
}

void CCRenderTexture::beginWithClear(float r, float g, float b, float a)
{
    beginWithClearFlags(r, g, b, a, 0, 0, GL_COLOR_BUFFER_BIT);
}

void CCRenderTexture::beginWithClearDepth(float r, float g, float b, float a, float depthValue)
{
    beginWithClearFlags(r, g, b, a, depthValue, 0, GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

void CCRenderTexture::beginWithClearDepthStencil(float r, float g, float b, float a, float depthValue,
                                                 int stencilValue)
{
    beginWithClearFlags(r, g, b, a, depthValue, stencilValue,
                        GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
}

void CCRenderTexture::beginWithClearFlags(float r, float g, float b, float a, float depthValue, int stencilValue,
                                          GLbitfield flags)
{
    // begin has to come first, or the clear would hit the caller's framebuffer.
    begin();
    clearKeepingValues(flags, ccColor4F{r, g, b, a}, depthValue, stencilValue);
}

void CCRenderTexture::clearKeepingValues(GLbitfield flags, const ccColor4F& color, float depth, int stencil)
{
    GLfloat oldColor[4] = {0, 0, 0, 0};
    GLfloat oldDepth = 0;
    GLint oldStencil = 0;
    // Each clear value is saved, set and restored only under its own flag, so callers can pass
    // zeros for buffers they do not clear.
    if (flags & GL_COLOR_BUFFER_BIT) {
        glGetFloatv(GL_COLOR_CLEAR_VALUE, oldColor);
        glClearColor(color.r, color.g, color.b, color.a);
    }
    if (flags & GL_DEPTH_BUFFER_BIT) {
        glGetFloatv(GL_DEPTH_CLEAR_VALUE, &oldDepth);
        glClearDepth(depth);
    }
    if (flags & GL_STENCIL_BUFFER_BIT) {
        glGetIntegerv(GL_STENCIL_CLEAR_VALUE, &oldStencil);
        glClearStencil(stencil);
    }
    glClear(flags);
    if (flags & GL_COLOR_BUFFER_BIT) {
        glClearColor(oldColor[0], oldColor[1], oldColor[2], oldColor[3]);
    }
    if (flags & GL_DEPTH_BUFFER_BIT) {
        glClearDepth(oldDepth);
    }
    if (flags & GL_STENCIL_BUFFER_BIT) {
        glClearStencil(oldStencil);
    }
}

void CCRenderTexture::end()
{
    // This is the same test as in begin: without a texture neither pushes nor pops, and the stacks
    // stay balanced.
    if (!m_pTexture) {
        return;
    }
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(m_nOldFBO));
    CCDirector::sharedDirector()->setViewport();
    kmGLMatrixMode(KM_GL_PROJECTION);
    kmGLPopMatrix();
    kmGLMatrixMode(KM_GL_MODELVIEW);
    kmGLPopMatrix();
}

void CCRenderTexture::clear(float r, float g, float b, float a)
{
    beginWithClear(r, g, b, a);
    end();
}

void CCRenderTexture::clearDepth(float depthValue)
{
    begin();
    clearKeepingValues(GL_DEPTH_BUFFER_BIT, ccColor4F{0, 0, 0, 0}, depthValue, 0);
    end();
}

void CCRenderTexture::clearStencil(int stencilValue)
{
    clearKeepingValues(GL_STENCIL_BUFFER_BIT, ccColor4F{0, 0, 0, 0}, 0, stencilValue);
}

void CCRenderTexture::visit()
{
    if (!m_bVisible) {
        return;
    }
    kmGLPushMatrix();
    // The state is read once so that beforeDraw and afterDraw stay paired even if drawing switches
    // the grid off.
    const bool gridActive = m_pGrid && m_pGrid->isActive();
    if (gridActive) {
        m_pGrid->beforeDraw();
        transformAncestors();
    }
    transform();
    // Only the sprite is visited here. The other children are drawn by draw, into the texture, so
    // with auto draw off this visit does not show them.
    if (m_pSprite) {
        m_pSprite->visit();
    }
    draw();
    if (gridActive) {
        m_pGrid->afterDraw(this);
    }
    kmGLPopMatrix();
    m_uOrderOfArrival = 0;
}

void CCRenderTexture::draw()
{
    // Without a texture begin would do nothing, and the children would be drawn into whatever
    // framebuffer is bound.
    if (!m_bAutoDraw || !m_pTexture) {
        return;
    }
    begin();
    // With no flags set the earlier picture stays and the children are drawn over it.
    if (m_uClearFlags) {
        clearKeepingValues(m_uClearFlags, m_sClearColor, m_fClearDepth, m_nClearStencil);
    }
    sortAllChildren();
    if (m_pChildren) {
        // A copy: a child's visit may change the children.
        std::vector<CCNode*> children;
        for (unsigned int i = 0; i < m_pChildren->count(); ++i) {
            CCNode* child = static_cast<CCNode*>(m_pChildren->objectAtIndex(i));
            // The extra reference keeps a child alive if an earlier child's visit removes it; it
            // is given back after the child's turn.
            child->retain();
            children.push_back(child);
        }
        for (CCNode* child : children) {
            // The sprite samples the texture that is now the render target, and GL leaves the
            // result of such a loop undefined.
            if (child != m_pSprite) {
                child->visit();
            }
            child->release();
        }
    }
    end();
}

CCImage* CCRenderTexture::newCCImage(bool flipImage)
{
    if (!m_pTexture) {
        return nullptr;
    }
    const CCSize size = m_pTexture->getContentSizeInPixels();
    const int w = static_cast<int>(size.width);
    const int h = static_cast<int>(size.height);
    if (w <= 0 || h <= 0) {
        return nullptr;
    }
    const size_t rowBytes = static_cast<size_t>(w) * 4;
    std::vector<unsigned char> pixels;
    std::vector<unsigned char> flipped;
    try {
        pixels.resize(rowBytes * static_cast<size_t>(h));
        if (flipImage) {
            flipped.resize(pixels.size());
        }
    } catch (const std::bad_alloc&) {
        return nullptr;
    }

    begin();
    // An alignment of 1 rules out padding between rows, which the buffer has no room for: with 8,
    // a row of 3 pixels would take 16 bytes instead of 12.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    end();

    if (flipImage) {
        // GL delivers the bottom row first. With h = 3, rows 0, 1 and 2 are filled from rows 2, 1
        // and 0.
        for (int i = 0; i < h; ++i) {
            std::memcpy(&flipped[static_cast<size_t>(i) * rowBytes],
                        &pixels[static_cast<size_t>(h - 1 - i) * rowBytes], rowBytes);
        }
    }
    std::vector<unsigned char>& source = flipImage ? flipped : pixels;
    CCImage* image = new CCImage();
    if (!image->initWithImageData(source.data(), static_cast<int>(source.size()), CCImage::kFmtRawData, w, h, 8)) {
        image->release();
        return nullptr;
    }
    return image;
}

bool CCRenderTexture::saveToFileDefault(const char* szFilePath)
{
    CCImage* image = newCCImage(true);
    if (!image) {
        return false;
    }
    const bool saved = image->saveToFile(szFilePath, false);
    image->release();
    return saved;
}

bool CCRenderTexture::saveToFile(const char* name, int /*format*/)
{
    // The name is checked before the costly read-back, and appending a null pointer to a string
    // would be undefined.
    if (!name) {
        return false;
    }
    CCImage* image = newCCImage(true);
    if (!image) {
        return false;
    }
    const std::string path = CCFileUtils::sharedFileUtils()->getWritablePath() + name;
    const bool saved = image->saveToFile(path.c_str(), true);
    image->release();
    return saved;
}

} // namespace engine2d
