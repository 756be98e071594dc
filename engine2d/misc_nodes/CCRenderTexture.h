// A node that owns an off-screen render target: a texture attached to a
// framebuffer object, optionally with a depth (and stencil) renderbuffer.
//
// Between begin() and end() everything drawn goes into the texture, placed
// on the same pixels as it would reach in the window (one point = content
// scale factor pixels). The texture is shown by a sprite that is the node's
// child (flipped vertically, since GL rows run bottom-up). With auto draw
// on, every draw() renders the node's other children into the texture; the
// sprite is visited first, so the picture lags the children by one frame.
//
// Creation fails (null) for a side of 0 or less or above the maximum texture
// size, when memory or a GL object cannot be had, or when the framebuffer is
// incomplete; a failed creation leaves the framebuffer and renderbuffer
// bindings as they were and deletes what it made. Clearing keeps the GL
// clear values as they were. Main thread only.
#pragma once

#include "base_nodes/CCNode.h"
#include "ccTypes.h"
#include "shaders/ccGL.h"
#include "textures/CCTexture2D.h"

namespace engine2d {

class CCImage;
class CCSprite;

class CCRenderTexture : public CCNode {
public:
    CCRenderTexture();
    // Releases the sprite and the texture copy, deletes the framebuffer and
    // the depth renderbuffer.
    ~CCRenderTexture() override;

    // An autoreleased render texture of width x height points in RGBA8888;
    // null when creation fails.
    static CCRenderTexture* create(int w, int h);
    static CCRenderTexture* createWithFormat(int w, int h, CCTexture2DPixelFormat format);
    // depthStencilFormat: a GL renderbuffer format, 0 for none.
    static CCRenderTexture* createWithDepthStencil(int w, int h, CCTexture2DPixelFormat format,
                                                   GLuint depthStencilFormat);

    bool initWithWidthAndHeight(int w, int h, CCTexture2DPixelFormat format);
    bool initWithWidthAndHeightDepth(int w, int h, CCTexture2DPixelFormat format, GLuint depthStencilFormat);

    // Starts drawing into the texture: pushes both matrix stacks, applies
    // the director's projection scaled to the texture and binds the
    // framebuffer, remembering the one bound before.
    void begin();
    void beginWithClear(float r, float g, float b, float a);
    void beginWithClearDepth(float r, float g, float b, float a, float depthValue);
    void beginWithClearDepthStencil(float r, float g, float b, float a, float depthValue, int stencilValue);
    void beginWithClearFlags(float r, float g, float b, float a, float depthValue, int stencilValue,
                             GLbitfield flags);
    // Rebinds the framebuffer bound at begin, the window's viewport, and
    // pops both matrix stacks (model-view left current).
    void end();

    void clear(float r, float g, float b, float a);
    void clearDepth(float depthValue);
    // Clears the stencil buffer of whatever framebuffer is bound now.
    void clearStencil(int stencilValue);

    void visit() override;
    void draw() override;

    // The texture's pixels as a new image (the caller releases it), top row
    // first when flipImage is set; null without a texture.
    CCImage* newCCImage(bool flipImage = true);
    // PNG of the pixels with alpha, at the path.
    bool saveToFileDefault(const char* szFilePath);
    // PNG of the colours without alpha, at the writable folder + the name;
    // the format is not used (PNG is the one format written).
    bool saveToFile(const char* name, int format);

    virtual CCSprite* getSprite() { return m_pSprite; }
    // Retains the new sprite and releases the old one (children unchanged).
    virtual void setSprite(CCSprite* sprite);

    unsigned int getClearFlags() const { return m_uClearFlags; }
    void setClearFlags(unsigned int clearFlags) { m_uClearFlags = clearFlags; }
    const ccColor4F& getClearColor() const { return m_sClearColor; }
    void setClearColor(const ccColor4F& clearColor) { m_sClearColor = clearColor; }
    float getClearDepth() const { return m_fClearDepth; }
    void setClearDepth(float clearDepth) { m_fClearDepth = clearDepth; }
    int getClearStencil() const { return m_nClearStencil; }
    void setClearStencil(float clearStencil) { m_nClearStencil = static_cast<int>(clearStencil); }
    bool isAutoDraw() const { return m_bAutoDraw; }
    void setAutoDraw(bool autoDraw) { m_bAutoDraw = autoDraw; }

    GLuint getFramebuffer() const { return m_uFBO; }
    GLuint getDepthRenderbuffer() const { return m_uDepthRenderBufffer; }

private:
    // Clears the buffers in flags with the values given, putting GL's own
    // clear values back afterwards.
    static void clearKeepingValues(GLbitfield flags, const ccColor4F& color, float depth, int stencil);

    CCSprite* m_pSprite = nullptr;
    GLuint m_uFBO = 0;
    GLuint m_uDepthRenderBufffer = 0;
    GLint m_nOldFBO = 0;
    CCTexture2D* m_pTexture = nullptr;
    CCTexture2D* m_pTextureCopy = nullptr;
    CCTexture2DPixelFormat m_ePixelFormat = kCCTexture2DPixelFormat_RGBA8888;
    GLbitfield m_uClearFlags = 0;
    ccColor4F m_sClearColor = {0, 0, 0, 0};
    float m_fClearDepth = 0;
    int m_nClearStencil = 0;
    bool m_bAutoDraw = false;
};

} // namespace engine2d
