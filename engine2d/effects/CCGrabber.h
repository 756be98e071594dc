// A framebuffer object with a texture as its colour attachment: between
// beforeRender and afterRender everything drawn lands in that texture.
// Used by the grids of grid effects. Main thread only.
#pragma once

#include "cocoa/CCObject.h"
#include "shaders/ccGL.h"

namespace engine2d {

class CCTexture2D;

class CCGrabber : public CCObject {
public:
    // Generates the framebuffer object (name 0 when GL gives none).
    CCGrabber();
    // Deletes the framebuffer object.
    ~CCGrabber() override;
    CCGrabber(const CCGrabber&) = delete;
    CCGrabber& operator=(const CCGrabber&) = delete;

    // Attaches the texture (level 0) as the colour attachment and checks the
    // framebuffer once: true when it is complete, so drawing can land in the
    // texture. The framebuffer bound before is bound again.
    bool grab(CCTexture2D* texture);
    // Saves the bound framebuffer and the clear colour, binds the grabber's
    // framebuffer and clears it (colour and depth) to transparent black.
    void beforeRender(CCTexture2D* texture);
    // Binds the saved framebuffer again and restores the clear colour.
    void afterRender(CCTexture2D* texture);

    GLuint getFramebuffer() const { return m_FBO; }

private:
    GLuint m_FBO = 0;
    GLint m_oldFBO = 0;
    GLfloat m_oldClearColor[4] = {0.0f, 0.0f, 0.0f, 0.0f};
};

} // namespace engine2d
