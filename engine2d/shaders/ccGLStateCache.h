// Cache of the OpenGL state the engine's drawing changes: the current
// program, the blend function, the texture bound on each texture unit, the
// bound vertex array object and the enabled vertex attribute arrays. Each
// call reaches OpenGL only when the requested value differs from the one last
// handed to it, so a frame drawing many sprites with one program, texture and
// blend function issues each of those calls once.
//
// Main thread only (the thread that holds the GL context). Plain
// process-wide state, no locks.
#pragma once

#include "shaders/ccGL.h"

namespace engine2d {

// Attribute indices every program binds its vertex attributes to.
enum {
    ccAttribPosition = 0,
    ccAttribColor = 1,
    ccAttribTexCoords = 2,
};

// Bits of the attribute-enable mask of ccGLEnableVertexAttribs.
enum {
    ccAttribFlagNone = 0,
    ccAttribFlagPosition = 1 << 0,
    ccAttribFlagColor = 1 << 1,
    ccAttribFlagTexCoords = 1 << 2,
    ccAttribFlagPosColorTex = ccAttribFlagPosition | ccAttribFlagColor | ccAttribFlagTexCoords,
};

// Server-state flags a node keeps; ccGLEnable takes them and changes nothing.
using ccGLServerState = int;

// Number of texture units whose binding is cached.
inline constexpr int kCCMaxActiveTexture = 16;

// Frees the GL matrix stacks and forgets every cached value, so that the next
// request of each kind reaches OpenGL. Issues no GL call.
void ccGLInvalidateStateCache();
// Marks the projection as changed.
void ccSetProjectionMatrixDirty();

// glUseProgram, unless the program is already current.
void ccGLUseProgram(GLuint program);
// glDeleteProgram, always; forgets the program when it was current.
void ccGLDeleteProgram(GLuint program);

// Caches the pair and applies it with ccGLSetBlending, unless it is the
// cached pair.
void ccGLBlendFunc(GLenum sfactor, GLenum dfactor);
// (GL_ONE, GL_ZERO) disables blending; any other pair enables it with that
// function. Neither reads nor changes the cache.
void ccGLSetBlending(GLenum sfactor, GLenum dfactor);
// Blend equation GL_FUNC_ADD, then the cached pair applied again.
void ccGLBlendResetToCache();

// Binds the texture to GL_TEXTURE_2D on unit 0 / on the unit (0-15), unless
// it is already bound there.
void ccGLBindTexture2D(GLuint textureId);
void ccGLBindTexture2DN(GLuint textureUnit, GLuint textureId);
// glDeleteTextures of the one name, always; forgets the name when it is the
// one cached on unit 0 / on the unit.
void ccGLDeleteTexture(GLuint textureId);
void ccGLDeleteTextureN(GLuint textureUnit, GLuint textureId);

// Binds the vertex array object unless it is already bound.
void ccGLBindVAO(GLuint vaoId);

// Blending is switched by ccGLBlendFunc and nothing else goes through here:
// no effect.
void ccGLEnable(ccGLServerState flags);

// Binds vertex array object 0, then enables or disables attribute arrays 0,
// 1 and 2 (mask bits 1, 2 and 4), each only where its state changes.
void ccGLEnableVertexAttribs(unsigned int flags);

// The OpenGL functions the cache calls. Tests install recording stand-ins to
// see which calls get through; nullptr restores the real OpenGL functions.
struct ccGLStateCacheCalls {
    void (*useProgram)(GLuint program);
    void (*deleteProgram)(GLuint program);
    void (*enable)(GLenum cap);
    void (*disable)(GLenum cap);
    void (*blendFunc)(GLenum sfactor, GLenum dfactor);
    void (*blendEquation)(GLenum mode);
    void (*activeTexture)(GLenum unit);
    void (*bindTexture)(GLenum target, GLuint texture);
    void (*deleteTextures)(GLsizei n, const GLuint* textures);
    void (*bindVertexArray)(GLuint array);
    void (*enableVertexAttribArray)(GLuint index);
    void (*disableVertexAttribArray)(GLuint index);
};
void ccGLSetStateCacheCalls(const ccGLStateCacheCalls* calls);

// The projection marker (all bits set after ccSetProjectionMatrixDirty).
GLuint ccGLProjectionMarker();

} // namespace engine2d
