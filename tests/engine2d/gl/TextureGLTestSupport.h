// Shared parts of the texture tests on the headless GL context.
//
// TextureGLTest: a scratch folder for files (as FileTest), a director with
// a test GL view installed (so the configuration has gathered the driver's
// limits, the maximum texture size above all), and a two-dimensional
// projection of one unit per framebuffer pixel with blending off. TearDown
// purges the director as the platform does at its end.
//
// GLCallLog: the state cache's GL functions, forwarded to OpenGL and
// recorded (texture binds and deletions), to see that no GL texture is
// left behind.
#pragma once

#include "gl/GLTestContext.h"

#include "../EngineFileTestSupport.h"
#include "../TestGLView.h"
#include "CCConfiguration.h"
#include "CCDirector.h"
#include "math/kmGLStack.h"
#include "math/kmMat4.h"
#include "shaders/ccGLStateCache.h"
#include "textures/CCTextureCache.h"

#include <cstdint>
#include <set>
#include <vector>

namespace engine2d::test {

// One level of a texture as GL holds it, in the format and type.
inline std::vector<std::uint8_t> readLevel(GLuint name, int level, GLenum format, GLenum type, size_t bytes)
{
    std::vector<std::uint8_t> out(bytes);
    ccGLBindTexture2D(name);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, level, format, type, out.data());
    return out;
}

inline GLint levelParameter(GLuint name, int level, GLenum parameter)
{
    GLint value = 0;
    ccGLBindTexture2D(name);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, level, parameter, &value);
    return value;
}

inline GLint textureParameter(GLuint name, GLenum parameter)
{
    GLint value = 0;
    ccGLBindTexture2D(name);
    glGetTexParameteriv(GL_TEXTURE_2D, parameter, &value);
    return value;
}

class TextureGLTest : public BasicFileTest<GLTest> {
protected:
    void SetUp() override
    {
        BasicFileTest<GLTest>::SetUp();
        if (HasFatalFailure())
            return;
        director = static_cast<CCDisplayLinkDirector*>(CCDirector::sharedDirector());
        view = new TestGLView(GLTestContext::kWidth, GLTestContext::kHeight, &ended);
        director->setOpenGLView(view);
        ASSERT_GT(CCConfiguration::sharedConfiguration()->getMaxTextureSize(), 0) << "gathered with the view";
        project(GLTestContext::kWidth, GLTestContext::kHeight);
    }
    void TearDown() override
    {
        CCTextureCache::purgeSharedTextureCache();
        if (director) {
            director->end();
            director->mainLoop();
            EXPECT_EQ(ended, 1) << "the purge ends the view";
        }
        BasicFileTest<GLTest>::TearDown();
    }

    // A framebuffer of width x height pixels, cleared to transparent black,
    // and an orthographic projection with one unit per pixel.
    void project(int width, int height)
    {
        gl->resize(width, height);
        gl->beginFrame();
        kmMat4 ortho;
        kmMat4OrthographicProjection(&ortho, 0, static_cast<float>(width), 0, static_cast<float>(height), -1024, 1024);
        kmGLMatrixMode(KM_GL_PROJECTION);
        kmGLLoadMatrix(&ortho);
        kmGLMatrixMode(KM_GL_MODELVIEW);
        kmGLLoadIdentity();
        ccSetProjectionMatrixDirty();
        ccGLBlendFunc(GL_ONE, GL_ZERO); // blending off: pixels land as drawn
        glDisable(GL_DEPTH_TEST);
    }

    CCDisplayLinkDirector* director = nullptr;
    TestGLView* view = nullptr;
    int ended = 0;
};

// Records the textures the state cache binds and deletes while it lives.
class GLCallLog {
public:
    GLCallLog()
    {
        s_log = this;
        static const ccGLStateCacheCalls calls = {
            &glUseProgram,
            &glDeleteProgram,
            &glEnable,
            &glDisable,
            &glBlendFunc,
            &glBlendEquation,
            &glActiveTexture,
            [](GLenum target, GLuint texture) {
                if (s_log && texture != 0)
                    s_log->bound.insert(texture);
                glBindTexture(target, texture);
            },
            [](GLsizei n, const GLuint* textures) {
                for (GLsizei i = 0; s_log && i < n; ++i)
                    s_log->deleted.insert(textures[i]);
                glDeleteTextures(n, textures);
            },
            &glBindVertexArray,
            &glEnableVertexAttribArray,
            &glDisableVertexAttribArray,
        };
        ccGLSetStateCacheCalls(&calls);
    }
    ~GLCallLog()
    {
        ccGLSetStateCacheCalls(nullptr);
        s_log = nullptr;
    }
    GLCallLog(const GLCallLog&) = delete;
    GLCallLog& operator=(const GLCallLog&) = delete;

    std::set<GLuint> bound;
    std::set<GLuint> deleted;

private:
    static inline GLCallLog* s_log = nullptr;
};

} // namespace engine2d::test
