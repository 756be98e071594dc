// The GL state cache against a recording stand-in for the GL functions: which
// calls reach OpenGL, in which order. No GL context is needed.
#include "EngineTestSupport.h"
#include "math/kmGLStack.h"
#include "shaders/ccGLStateCache.h"

#include <string>
#include <vector>

namespace engine2d::test {
namespace {

// The functions in kRecorder each append a line of text such as "useProgram 5" to this list
// instead of calling OpenGL. A test calls the cache, then compares what take() hands over with the
// lines it expects; a line that is absent means the cache held that call back. Cache and list
// outlive a single test, so the fixture installs the recorder, empties the cache and clears the
// list, in that order, before each one.
std::vector<std::string> g_calls;

void record(const std::string& call)
{
    g_calls.push_back(call);
}

// Gives the text the expectations are written in: GL_TEXTURE0 + 1 becomes "GL_TEXTURE1", and a
// value not listed here becomes its decimal number.
std::string name(GLenum e)
{
    switch (e) {
    case GL_BLEND: return "GL_BLEND";
    case GL_ONE: return "GL_ONE";
    case GL_ZERO: return "GL_ZERO";
    case GL_SRC_ALPHA: return "GL_SRC_ALPHA";
    case GL_ONE_MINUS_SRC_ALPHA: return "GL_ONE_MINUS_SRC_ALPHA";
    case GL_FUNC_ADD: return "GL_FUNC_ADD";
    case GL_TEXTURE_2D: return "GL_TEXTURE_2D";
    default:
        if (e >= GL_TEXTURE0 && e < GL_TEXTURE0 + 16) {
            return "GL_TEXTURE" + std::to_string(e - GL_TEXTURE0);
        }
        return std::to_string(e);
    }
}

// Entries match the members of ccGLStateCacheCalls by position alone: enable and disable have the
// same signature, so swapping them would still compile and record the wrong names. The
// deleteTextures entry reads the first name whatever the count, so it needs at least one.
const ccGLStateCacheCalls kRecorder = {
    [](GLuint p) { record("useProgram " + std::to_string(p)); },
    [](GLuint p) { record("deleteProgram " + std::to_string(p)); },
    [](GLenum c) { record("enable " + name(c)); },
    [](GLenum c) { record("disable " + name(c)); },
    [](GLenum s, GLenum d) { record("blendFunc " + name(s) + " " + name(d)); },
    [](GLenum m) { record("blendEquation " + name(m)); },
    [](GLenum u) { record("activeTexture " + name(u)); },
    [](GLenum t, GLuint n) { record("bindTexture " + name(t) + " " + std::to_string(n)); },
    [](GLsizei n, const GLuint* t) { record("deleteTextures " + std::to_string(n) + " " + std::to_string(t[0])); },
    [](GLuint a) { record("bindVertexArray " + std::to_string(a)); },
    [](GLuint i) { record("enableVertexAttribArray " + std::to_string(i)); },
    [](GLuint i) { record("disableVertexAttribArray " + std::to_string(i)); },
};

using Calls = std::vector<std::string>;

class ccGLStateCacheTest : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        ccGLSetStateCacheCalls(&kRecorder);
        // Without this, a program left cached by an earlier test could swallow the first call the
        // next test expects.
        ccGLInvalidateStateCache();
        g_calls.clear();
    }
    void TearDown() override
    {
        ccGLInvalidateStateCache();
        ccGLSetStateCacheCalls(nullptr);
        EngineTest::TearDown();
    }
    // The calls recorded since the last take.
    static Calls take()
    {
        Calls calls;
        // Swapping with a new vector hands over the list and empties it in one step, so a second
        // take() with nothing in between is empty.
        calls.swap(g_calls);
        return calls;
    }
};

TEST_F(ccGLStateCacheTest, ProgramIsUsedOnceUntilDeleted)
{
    ccGLUseProgram(5);
    ccGLUseProgram(5);
    EXPECT_EQ(take(), (Calls{"useProgram 5"}));

    ccGLDeleteProgram(9); // not current: the cache keeps 5
    ccGLUseProgram(5);
    EXPECT_EQ(take(), (Calls{"deleteProgram 9"}));

    ccGLDeleteProgram(5);
    ccGLUseProgram(5); // a recycled name must reach OpenGL again
    EXPECT_EQ(take(), (Calls{"deleteProgram 5", "useProgram 5"}));

    // One program is remembered, not a set: 6 replaces 5, so going back to 5 is a real call.
    ccGLUseProgram(6);
    ccGLUseProgram(5);
    EXPECT_EQ(take(), (Calls{"useProgram 6", "useProgram 5"}));
}

TEST_F(ccGLStateCacheTest, BlendFuncSwitchesBlendingAndSkipsRepeats)
{
    ccGLBlendFunc(GL_ONE, GL_ZERO);
    EXPECT_EQ(take(), (Calls{"disable GL_BLEND"})) << "(ONE, ZERO) means no blending and no blend function";

    ccGLBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    EXPECT_EQ(take(), (Calls{"enable GL_BLEND", "blendFunc GL_SRC_ALPHA GL_ONE_MINUS_SRC_ALPHA"}));

    ccGLBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    EXPECT_TRUE(take().empty());

    ccGLBlendResetToCache(); // always applies the cached pair again
    EXPECT_EQ(take(), (Calls{"blendEquation GL_FUNC_ADD", "enable GL_BLEND",
                             "blendFunc GL_SRC_ALPHA GL_ONE_MINUS_SRC_ALPHA"}));

    // The cache still holds the alpha pair after this, so the ccGLBlendFunc below counts as a
    // repeat and is dropped. Blending therefore stays off in OpenGL, and the disable is the one
    // call recorded.
    ccGLSetBlending(GL_ONE, GL_ZERO); // does not touch the cache
    ccGLBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    EXPECT_EQ(take(), (Calls{"disable GL_BLEND"}));
}

TEST_F(ccGLStateCacheTest, TextureBindsPerUnitAndForgetsDeletedTextures)
{
    ccGLBindTexture2D(3);
    ccGLBindTexture2D(3);
    EXPECT_EQ(take(), (Calls{"activeTexture GL_TEXTURE0", "bindTexture GL_TEXTURE_2D 3"}));

    ccGLBindTexture2DN(1, 3); // units are cached separately
    ccGLBindTexture2D(3);     // skipped: unit 1 stays active
    EXPECT_EQ(take(), (Calls{"activeTexture GL_TEXTURE1", "bindTexture GL_TEXTURE_2D 3"}));

    ccGLDeleteTexture(8); // not the cached one: the cache keeps 3
    ccGLBindTexture2D(3);
    EXPECT_EQ(take(), (Calls{"deleteTextures 1 8"}));

    // Unit 1 was still the active one, so binding 3 again has to select unit 0 as well.
    ccGLDeleteTexture(3);
    ccGLBindTexture2D(3); // the same number, now a new texture
    EXPECT_EQ(take(), (Calls{"deleteTextures 1 3", "activeTexture GL_TEXTURE0", "bindTexture GL_TEXTURE_2D 3"}));

    ccGLBindTexture2DN(16, 4); // outside the cached units: ignored, nothing reaches OpenGL
    EXPECT_TRUE(take().empty());
}

TEST_F(ccGLStateCacheTest, VertexAttribsToggleOnlyChangedArrays)
{
    struct Case {
        unsigned int mask;
        Calls expected;
    };
    // The rows run in order and each starts from the arrays the row before left on, so they can't
    // be reordered. From 7 (binary 111), mask 5 (101) turns off array 1; mask 3 (011) then turns 1
    // on and 2 off. Of 1 | 8 | 64 just the lowest bit counts, which turns off 1.
    const Case cases[] = {
        {7, {"enableVertexAttribArray 0", "enableVertexAttribArray 1", "enableVertexAttribArray 2"}},
        {7, {}},
        {5, {"disableVertexAttribArray 1"}},
        {3, {"enableVertexAttribArray 1", "disableVertexAttribArray 2"}},
        {1 | 8 | 64, {"disableVertexAttribArray 1"}}, // other bits are ignored
        {0, {"disableVertexAttribArray 0"}},
    };
    for (const Case& c : cases) {
        ccGLEnableVertexAttribs(c.mask);
        EXPECT_EQ(take(), c.expected) << "mask " << c.mask;
    }
}

TEST_F(ccGLStateCacheTest, VertexAttribsBindTheDefaultVertexArrayFirst)
{
    ccGLBindVAO(4);
    ccGLBindVAO(4);
    EXPECT_EQ(take(), (Calls{"bindVertexArray 4"}));
    // OpenGL keeps the enabled arrays in the bound vertex array object, so without the switch to 0
    // this would alter object 4.
    ccGLEnableVertexAttribs(1);
    EXPECT_EQ(take(), (Calls{"bindVertexArray 0", "enableVertexAttribArray 0"}));
    ccGLBindVAO(0);
    EXPECT_TRUE(take().empty());
}

TEST_F(ccGLStateCacheTest, InvalidateForgetsEverything)
{
    ccGLUseProgram(5);
    ccGLBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    ccGLBindTexture2D(3);
    ccGLEnableVertexAttribs(7);
    // Comes after ccGLEnableVertexAttribs, which would bind object 0 again and leave no bound
    // object to forget.
    ccGLBindVAO(2);
    take();

    ccGLInvalidateStateCache();
    EXPECT_TRUE(take().empty()) << "invalidating issues no GL call";

    // The attribute flags now read false although OpenGL still has them on,
    // and vertex array object 0 counts as bound, as in a fresh context.
    ccGLEnableVertexAttribs(0);
    EXPECT_TRUE(take().empty());

    ccGLUseProgram(5);
    ccGLBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    ccGLBindTexture2D(3);
    EXPECT_EQ(take(), (Calls{"useProgram 5", "enable GL_BLEND", "blendFunc GL_SRC_ALPHA GL_ONE_MINUS_SRC_ALPHA",
                             "activeTexture GL_TEXTURE0", "bindTexture GL_TEXTURE_2D 3"}));
}

TEST_F(ccGLStateCacheTest, InvalidateRebuildsTheMatrixStacks)
{
    kmGLMatrixMode(KM_GL_MODELVIEW);
    kmGLPushMatrix();
    kmGLTranslatef(1.f, 2.f, 3.f);
    // Shows that the push took effect; otherwise a depth of 1 after invalidating would prove
    // nothing.
    ASSERT_EQ(kmGLStackDepth(KM_GL_MODELVIEW), 2u);
    ccGLInvalidateStateCache();
    EXPECT_EQ(kmGLStackDepth(KM_GL_MODELVIEW), 1u);
    kmMat4 top;
    kmGLGetMatrix(KM_GL_MODELVIEW, &top);
    EXPECT_TRUE(kmMat4IsIdentity(&top));
}

TEST_F(ccGLStateCacheTest, ProjectionDirtyMarksAndEnableDoesNothing)
{
    ccSetProjectionMatrixDirty();
    EXPECT_EQ(ccGLProjectionMarker(), 0xFFFFFFFFu);
    ccGLEnable(0x7fffffff);
    EXPECT_TRUE(take().empty());
}

} // namespace
} // namespace engine2d::test
