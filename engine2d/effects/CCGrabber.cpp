/*
 * Redirects drawing into a texture through one framebuffer object. grab has to succeed first;
 * beforeRender and afterRender then bracket a capture. Each pair saves into the same members, so
 * captures with one grabber cannot nest, and a grab inside a pair would overwrite the framebuffer
 * to return to.
 */
#include "effects/CCGrabber.h"

#include "textures/CCTexture2D.h"

namespace engine2d {

CCGrabber::CCGrabber()
{
    glGenFramebuffers(1, &m_FBO);
}

CCGrabber::~CCGrabber()
{
    if (m_FBO) {
        glDeleteFramebuffers(1, &m_FBO);
    }
}

bool CCGrabber::grab(CCTexture2D* texture)
{
    if (!m_FBO || !texture) {
        return false;
    }
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &m_oldFBO);
    glBindFramebuffer(GL_FRAMEBUFFER, m_FBO);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture->getName(), 0);
    const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    // Bound again before the status is returned, so a failed check changes no binding for the
    // caller.
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(m_oldFBO));
    return status == GL_FRAMEBUFFER_COMPLETE;
}

void CCGrabber::beforeRender(CCTexture2D* texture)
{
    (void)texture;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &m_oldFBO);
    glBindFramebuffer(GL_FRAMEBUFFER, m_FBO);
    glGetFloatv(GL_COLOR_CLEAR_VALUE, m_oldClearColor);
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

void CCGrabber::afterRender(CCTexture2D* texture)
{
    (void)texture;
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(m_oldFBO));
    glClearColor(m_oldClearColor[0], m_oldClearColor[1], m_oldClearColor[2], m_oldClearColor[3]);
}

} // namespace engine2d
