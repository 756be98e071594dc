/*
 * Sits between the engine and OpenGL and drops calls that would set what is already set. Each
 * request is compared with a process-wide record; on a difference the record is updated and the
 * call goes out through a replaceable table of function pointers. The record is right only while
 * state changes go through these functions, so code that calls OpenGL directly must afterwards
 * reset or invalidate what it touched. Deleting an object also clears its record, because OpenGL
 * may hand out the same name again.
 */
#include "shaders/ccGLStateCache.h"

#include "math/kmGLStack.h"

namespace engine2d {

namespace {

// Stands for "unknown": no real GL name or enum equals it, so the first
// request after start or after invalidation always reaches OpenGL.
constexpr GLuint kUnknown = 0xFFFFFFFFu;

// Programs, textures and blend factors start as unknown, which forces their first call through.
// The attribute arrays and the vertex array object start instead at the defaults of a fresh GL
// context: arrays disabled, object 0 bound.
struct CachedState {
    GLuint projectionMarker = kUnknown;
    GLuint currentProgram = kUnknown;
    GLuint boundTextures[kCCMaxActiveTexture];
    GLenum blendSrc = kUnknown;
    GLenum blendDst = kUnknown;
    bool positionArray = false;
    bool colorArray = false;
    bool texCoordArray = false;
    GLuint vao = 0;

    CachedState()
    {
        for (GLuint& t : boundTextures) {
            t = kUnknown;
        }
    }
};

CachedState s_state;

void realUseProgram(GLuint p) { glUseProgram(p); }
void realDeleteProgram(GLuint p) { glDeleteProgram(p); }
void realEnable(GLenum c) { glEnable(c); }
void realDisable(GLenum c) { glDisable(c); }
void realBlendFunc(GLenum s, GLenum d) { glBlendFunc(s, d); }
void realBlendEquation(GLenum m) { glBlendEquation(m); }
void realActiveTexture(GLenum u) { glActiveTexture(u); }
void realBindTexture(GLenum t, GLuint n) { glBindTexture(t, n); }
void realDeleteTextures(GLsizei n, const GLuint* t) { glDeleteTextures(n, t); }
void realBindVertexArray(GLuint a) { glBindVertexArray(a); }
void realEnableVertexAttribArray(GLuint i) { glEnableVertexAttribArray(i); }
void realDisableVertexAttribArray(GLuint i) { glDisableVertexAttribArray(i); }

// Filled by position, so the order must match the fields of ccGLStateCacheCalls. Several entries
// share a signature, such as enable and disable, and swapping those would still compile.
const ccGLStateCacheCalls kRealCalls = {
    realUseProgram,   realDeleteProgram,  realEnable,          realDisable,
    realBlendFunc,    realBlendEquation,  realActiveTexture,   realBindTexture,
    realDeleteTextures, realBindVertexArray, realEnableVertexAttribArray, realDisableVertexAttribArray,
};

const ccGLStateCacheCalls* s_gl = &kRealCalls;

// Enables or disables one attribute array where its cached state differs.
void setAttribArray(bool wanted, bool& cached, GLuint index)
{
    if (wanted == cached) {
        return;
    }
    if (wanted) {
        s_gl->enableVertexAttribArray(index);
    } else {
        s_gl->disableVertexAttribArray(index);
    }
    cached = wanted;
}

} // namespace

void ccGLSetStateCacheCalls(const ccGLStateCacheCalls* calls)
{
    // Only the pointer is kept, so an installed table must outlive its use.
    s_gl = calls ? calls : &kRealCalls;
}

GLuint ccGLProjectionMarker()
{
    return s_state.projectionMarker;
}

void ccGLInvalidateStateCache()
{
    kmGLFreeAll();
    s_state = CachedState();
}

void ccSetProjectionMatrixDirty()
{
    s_state.projectionMarker = kUnknown;
}

void ccGLUseProgram(GLuint program)
{
    if (program != s_state.currentProgram) {
        s_state.currentProgram = program;
        s_gl->useProgram(program);
    }
}

void ccGLDeleteProgram(GLuint program)
{
    if (program == s_state.currentProgram) {
        // Without this, a new program given the same name would look current already and
        // glUseProgram would be skipped.
        s_state.currentProgram = kUnknown;
    }
    s_gl->deleteProgram(program);
}

void ccGLSetBlending(GLenum sfactor, GLenum dfactor)
{
    // With these factors the result is source x 1 + destination x 0, which is the plain source, so
    // blending can be switched off altogether.
    if (sfactor == GL_ONE && dfactor == GL_ZERO) {
        s_gl->disable(GL_BLEND);
    } else {
        s_gl->enable(GL_BLEND);
        s_gl->blendFunc(sfactor, dfactor);
    }
}

void ccGLBlendFunc(GLenum sfactor, GLenum dfactor)
{
    // A change in either factor sends the whole pair, since OpenGL takes both in one call.
    if (sfactor != s_state.blendSrc || dfactor != s_state.blendDst) {
        s_state.blendSrc = sfactor;
        s_state.blendDst = dfactor;
        ccGLSetBlending(sfactor, dfactor);
    }
}

void ccGLBlendResetToCache()
{
    // Applies the cached pair without comparing, because the real GL state may have been changed
    // behind the cache.
    s_gl->blendEquation(GL_FUNC_ADD);
    ccGLSetBlending(s_state.blendSrc, s_state.blendDst);
}

void ccGLBindTexture2D(GLuint textureId)
{
    ccGLBindTexture2DN(0, textureId);
}

void ccGLBindTexture2DN(GLuint textureUnit, GLuint textureId)
{
    if (textureUnit >= static_cast<GLuint>(kCCMaxActiveTexture)) {
        return; // no such unit in the cache; the engine only ever uses unit 0
    }
    if (s_state.boundTextures[textureUnit] != textureId) {
        s_state.boundTextures[textureUnit] = textureId;
        // The unit must be selected first, as glBindTexture acts on the active unit. Unit 3, for
        // example, selects GL_TEXTURE0 + 3.
        s_gl->activeTexture(GL_TEXTURE0 + textureUnit);
        s_gl->bindTexture(GL_TEXTURE_2D, textureId);
    }
}

void ccGLDeleteTexture(GLuint textureId)
{
    ccGLDeleteTextureN(0, textureId);
}

void ccGLDeleteTextureN(GLuint textureUnit, GLuint textureId)
{
    // The range test guards the array access only; a texture given with a unit of 16 or more is
    // still deleted below.
    if (textureUnit < static_cast<GLuint>(kCCMaxActiveTexture) && s_state.boundTextures[textureUnit] == textureId) {
        s_state.boundTextures[textureUnit] = kUnknown;
    }
    s_gl->deleteTextures(1, &textureId);
}

void ccGLBindVAO(GLuint vaoId)
{
    if (s_state.vao != vaoId) {
        s_state.vao = vaoId;
        s_gl->bindVertexArray(vaoId);
    }
}

void ccGLEnable(ccGLServerState flags)
{
    (void)flags;
}

void ccGLEnableVertexAttribs(unsigned int flags)
{
    // Enabled arrays belong to the bound vertex array object, so the cached flags describe object
    // 0 and hold only while it is bound.
    ccGLBindVAO(0);
    // Going from mask 3 (position, colour) to mask 5 (position, texture coordinates) leaves array
    // 0 alone, disables array 1 and enables array 2: two GL calls.
    setAttribArray((flags & ccAttribFlagPosition) != 0, s_state.positionArray, ccAttribPosition);
    setAttribArray((flags & ccAttribFlagColor) != 0, s_state.colorArray, ccAttribColor);
    setAttribArray((flags & ccAttribFlagTexCoords) != 0, s_state.texCoordArray, ccAttribTexCoords);
}

} // namespace engine2d
