// The shader cache on the headless GL context: the nine built-in programs,
// their life cycle, added programs, the stop on a broken built-in program,
// and pixels drawn through the built-in programs.
#include "gl/GLTestContext.h"
#include "math/kmGLStack.h"
#include "shaders/CCShaderCache.h"
#include "shaders/ccGLStateCache.h"

#include <string>

namespace engine2d::test {
namespace {

using CCShaderCacheTest = GLTest;

// Checks the shader cache in two groups. The first looks programs up by key and follows their
// reference counts and GL names through purge, reload and replacement, with a table of expected
// attributes and uniforms as its guide. The second draws one quad through a program taken from the
// cache and compares single pixels. There the order matters: the matrices are set first, then
// useProgram uploads them, then the program's own uniforms are set, and drawQuad comes last.
// Programs a test creates or retains are released by that test.
struct BuiltinCase {
    const char* key;
    const char* attributes[3]; // bound to indices 0, 1, 2 where given
    const char* uniforms[3];   // own uniforms the program must have
};

// The order is part of the data: the reload test uses a shader type as index into this table, so a
// row must stand at the position of its type. Entries left out of the inner lists are filled with
// null, which the loops skip.
const BuiltinCase kBuiltins[] = {
    {"ShaderPositionTextureColor", {"a_position", "a_color", "a_texCoord"}, {"CC_Texture0"}},
    {"ShaderPositionTextureColorAlphaTest", {"a_position", "a_color", "a_texCoord"}, {"CC_Texture0", "CC_alpha_value"}},
    {"ShaderPositionColor", {"a_position", "a_color", nullptr}, {}},
    {"ShaderPositionTexture", {"a_position", nullptr, "a_texCoord"}, {"CC_Texture0"}},
    {"ShaderPositionTexture_uColor", {"a_position", nullptr, "a_texCoord"}, {"CC_Texture0", "u_color"}},
    {"ShaderPositionTextureA8Color", {"a_position", "a_color", "a_texCoord"}, {"CC_Texture0"}},
    {"ShaderPosition_uColor", {"a_position", nullptr, nullptr}, {"u_color", "u_pointSize"}},
    {"ShaderPositionLengthTextureColor", {"a_position", "a_color", "a_texCoord"}, {}},
    {"Shader_ControlSwitch", {"a_position", "a_color", "a_texCoord"}, {"u_texture", "u_mask"}},
};

TEST_F(CCShaderCacheTest, EveryBuiltinProgramLinksWithItsAttributesAndUniforms)
{
    CCShaderCache* cache = CCShaderCache::sharedShaderCache();
    ASSERT_NE(cache, nullptr);
    for (const BuiltinCase& c : kBuiltins) {
        SCOPED_TRACE(c.key);
        CCGLProgram* program = cache->programForKey(c.key);
        ASSERT_NE(program, nullptr);
        GLint linked = GL_FALSE;
        // GL is asked directly, so the program's own isLinked() is compared with an independent
        // answer.
        glGetProgramiv(program->getProgram(), GL_LINK_STATUS, &linked);
        EXPECT_EQ(linked, GL_TRUE);
        EXPECT_TRUE(program->isLinked());
        for (GLint index = 0; index < 3; ++index) {
            if (c.attributes[index]) {
                // The position in the list is the expected location. ShaderPositionTexture has no
                // colour, yet its a_texCoord must still sit at 2, because the drawing code uses
                // the same fixed indices for every program.
                EXPECT_EQ(glGetAttribLocation(program->getProgram(), c.attributes[index]), index)
                    << c.attributes[index];
            }
        }
        for (const char* uniform : c.uniforms) {
            if (uniform) {
                // GL reports -1 for a uniform that is declared but has no effect, so this also
                // proves that the shader really uses it.
                EXPECT_NE(program->getUniformLocationForName(uniform), -1) << uniform;
            }
        }
        EXPECT_NE(program->getBuiltinUniformLocation(kCCUniformMVPMatrix), -1);
        EXPECT_FALSE(program->usesTime());
        EXPECT_EQ(program->getBuiltinUniformLocation(kCCUniformRandom01), -1);
        // Not every program has this sampler; Shader_ControlSwitch, for one, lists its own
        // textures under other names.
        if (program->getBuiltinUniformLocation(kCCUniformSampler) != -1) {
            GLint unit = -1;
            glGetUniformiv(program->getProgram(), program->getBuiltinUniformLocation(kCCUniformSampler), &unit);
            EXPECT_EQ(unit, 0) << "CC_Texture0 reads texture unit 0";
        }
    }
    EXPECT_EQ(cache->programForKey("NoSuchShader"), nullptr);
    EXPECT_EQ(cache->programForKey(nullptr), nullptr);
}

TEST_F(CCShaderCacheTest, SingletonIsBuiltOnceAndAgainAfterPurge)
{
    CCShaderCache* cache = CCShaderCache::sharedShaderCache();
    CCGLProgram* program = cache->programForKey(kCCShader_PositionColor);
    ASSERT_NE(program, nullptr);
    EXPECT_EQ(CCShaderCache::sharedShaderCache(), cache);
    EXPECT_EQ(cache->programForKey(kCCShader_PositionColor), program) << "no second build";

    // The extra reference makes the count 2, and the purge takes it to 1. It also keeps the old
    // object and its GL program alive, so neither the address nor the GL name can be reused and
    // upset the comparisons below.
    program->retain(); // a node still holding it
    CCShaderCache::purgeSharedShaderCache();
    EXPECT_EQ(program->retainCount(), 1u) << "the cache let go of it";
    // The new cache is not compared with the old pointer, since it may be allocated at the freed
    // address.
    CCShaderCache* fresh = CCShaderCache::sharedShaderCache();
    CCGLProgram* rebuilt = fresh->programForKey(kCCShader_PositionColor);
    ASSERT_NE(rebuilt, nullptr);
    EXPECT_NE(rebuilt, program);
    EXPECT_NE(rebuilt->getProgram(), program->getProgram());
    program->release();
}

TEST_F(CCShaderCacheTest, ReloadKeepsTheProgramObjectsOfTypesZeroToSeven)
{
    CCShaderCache* cache = CCShaderCache::sharedShaderCache();
    CCGLProgram* programs[kCCShaderType_MAX];
    GLuint names[kCCShaderType_MAX];
    for (int type = 0; type < kCCShaderType_MAX; ++type) {
        programs[type] = cache->programForKey(kBuiltins[type].key);
        ASSERT_NE(programs[type], nullptr);
        // The pointer and the GL name are kept separately because a reload changes only the
        // second: nodes hold the pointer, so the object has to stay.
        names[type] = programs[type]->getProgram();
    }
    cache->reloadDefaultShaders();
    for (int type = 0; type < kCCShaderType_MAX; ++type) {
        SCOPED_TRACE(kBuiltins[type].key);
        EXPECT_EQ(cache->programForKey(kBuiltins[type].key), programs[type]) << "holders keep valid pointers";
        if (type < kCCShaderType_ControlSwitch) {
            EXPECT_NE(programs[type]->getProgram(), names[type]) << "set up again on a new GL program";
            EXPECT_TRUE(programs[type]->isLinked());
        } else {
            EXPECT_EQ(programs[type]->getProgram(), names[type]) << "the control switch is not rebuilt";
        }
    }
}

TEST_F(CCShaderCacheTest, AddProgramReplacesAndRefusesBrokenPrograms)
{
    CCShaderCache* cache = CCShaderCache::sharedShaderCache();
    CCGLProgram* builtin = cache->programForKey(kCCShader_PositionColor);
    // Without this reference the replacement below could destroy the program before its count is
    // read.
    builtin->retain();

    auto* mine = new CCGLProgram();
    CCShaderCache::buildProgram(mine, *CCShaderCache::builtinShaderRecipe(kCCShaderType_PositionColor));
    EXPECT_TRUE(cache->addProgram(mine, kCCShader_PositionColor));
    EXPECT_EQ(cache->programForKey(kCCShader_PositionColor), mine);
    EXPECT_EQ(builtin->retainCount(), 1u) << "the replaced program is released; its holder keeps it";
    EXPECT_TRUE(cache->addProgram(mine, kCCShader_PositionColor)) << "adding the same program again";
    // One reference is from new and one from the cache. Adding the same program twice must neither
    // add a third nor drop the one the cache holds.
    EXPECT_EQ(mine->retainCount(), 2u);
    builtin->release();

    auto* broken = new CCGLProgram();
    // The vertex shader has a function but no main, which compiles and fails only at linking. That
    // is why the log is searched for a link failure further down.
    const ccShaderRecipe recipe = {"MyBrokenShader", "attribute vec4 a_position; vec4 f() { return a_position; }",
                               "void main() { gl_FragColor = vec4(1.0); }", {{"a_position", 0}}, 1};
    testing::internal::CaptureStderr();
    EXPECT_FALSE(CCShaderCache::buildProgram(broken, recipe));
    EXPECT_FALSE(cache->addProgram(broken, "MyBrokenShader"));
    const std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_NE(printed.find("\"MyBrokenShader\" failed"), std::string::npos) << printed;
    EXPECT_NE(printed.find("\"MyBrokenShader\" not added"), std::string::npos) << printed;
    EXPECT_NE(printed.find("failed to link"), std::string::npos) << printed;
    EXPECT_EQ(cache->programForKey("MyBrokenShader"), nullptr);
    // A refused program is not retained, so only the reference from new is left.
    EXPECT_EQ(broken->retainCount(), 1u);

    testing::internal::CaptureStderr();
    EXPECT_FALSE(cache->addProgram(nullptr, "Nothing"));
    // The program is a good one here, so only the null key can cause the refusal.
    EXPECT_FALSE(cache->addProgram(mine, nullptr));
    testing::internal::GetCapturedStderr();

    broken->release();
    mine->release();
}

TEST_F(CCShaderCacheTest, BrokenBuiltinProgramStopsTheProcessWithItsLog)
{
    // This style runs the test in a freshly started process instead of a bare fork, which would
    // copy only the calling thread and could hang if the GL driver has others.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const ccShaderRecipe recipe = {"ShaderPositionColor", "attribute vec4 a_position;\nvoid main() { gl_Position = oops; }",
                               "void main() { gl_FragColor = vec4(1.0); }", {{"a_position", 0}}, 1};
    // The pattern allows any text, line breaks included, before the undeclared name oops, because
    // the wording of a compile log depends on the driver.
    EXPECT_DEATH(
        {
            CCGLProgram program;
            CCShaderCache::buildProgramOrStop(&program, recipe);
        },
        "\"ShaderPositionColor\" failed: vertex shader failed to compile:(.|\n)*oops");
}

// Drawing: a quad from (16, 16) to (48, 48) in a 64 x 64 framebuffer whose
// projection maps one unit to one pixel.
class BuiltinDrawingTest : public GLTest {
protected:
    void SetUp() override
    {
        GLTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        kmMat4 projection;
        kmMat4OrthographicProjection(&projection, 0, 64, 0, 64, -1, 1);
        kmGLMatrixMode(KM_GL_PROJECTION);
        kmGLLoadMatrix(&projection);
        // The model-view stack is left selected, so a test can call kmGLTranslatef directly, and
        // the identity removes any transform already on top of it.
        kmGLMatrixMode(KM_GL_MODELVIEW);
        kmGLLoadIdentity();
        // The source replaces the destination, alpha included, so a pixel reads back exactly what
        // the shader put out.
        ccGLBlendFunc(GL_ONE, GL_ZERO);
    }
    void TearDown() override
    {
        // Zero means the test made no texture. Deletion has to come before the base class tears
        // down the GL side.
        if (m_texture) {
            ccGLDeleteTexture(m_texture);
        }
        GLTest::TearDown();
    }

    CCGLProgram* useProgram(const char* key)
    {
        CCGLProgram* program = CCShaderCache::sharedShaderCache()->programForKey(key);
        EXPECT_NE(program, nullptr) << key;
        program->use();
        // Uniforms go to the program in use, so use() comes first. The matrices are taken as they
        // stand now; a later change to the stack needs another call.
        program->setUniformsForBuiltins();
        return program;
    }

    // A 2 x 2 RGBA texture bound on unit 0 (texels bottom-left, bottom-right,
    // top-left, top-right), sampled nearest.
    void bindTexture(const GLubyte (&texels)[16])
    {
        glGenTextures(1, &m_texture);
        ccGLBindTexture2D(m_texture);
        // GL's default minifying filter expects mipmaps. With only level 0 loaded the texture
        // would be incomplete and would not give its texels.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
    }

    // Draws the quad from client-side arrays; texture coordinates run over
    // texLow..texHigh on both axes.
    void drawQuad(unsigned int attribs, const GLubyte (&color)[4], float texLow = 0.f, float texHigh = 1.f)
    {
        // The corners run bottom left, bottom right, top left, top right, the order a triangle
        // strip needs to cover the square; the texture coordinates follow the same order.
        const GLfloat positions[] = {16, 16, 48, 16, 16, 48, 48, 48};
        const GLfloat texCoords[] = {texLow, texLow, texHigh, texLow, texLow, texHigh, texHigh, texHigh};
        GLubyte colors[16];
        for (int v = 0; v < 4; ++v) {
            for (int c = 0; c < 4; ++c) {
                colors[v * 4 + c] = color[c];
            }
        }
        ccGLEnableVertexAttribs(attribs);
        // GL keeps only the address and reads the array when drawing, so the local arrays must
        // live until glDrawArrays. The pointer counts as an address only while no array buffer is
        // bound.
        glVertexAttribPointer(ccAttribPosition, 2, GL_FLOAT, GL_FALSE, 0, positions);
        if (attribs & ccAttribFlagColor) {
            // GL_TRUE scales bytes to 0..1, so 255 reaches the shader as 1.0.
            glVertexAttribPointer(ccAttribColor, 4, GL_UNSIGNED_BYTE, GL_TRUE, 0, colors);
        }
        if (attribs & ccAttribFlagTexCoords) {
            glVertexAttribPointer(ccAttribTexCoords, 2, GL_FLOAT, GL_FALSE, 0, texCoords);
        }
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        glFinish();
    }

    // Holds a single name, the one TearDown deletes, so a test should call bindTexture only once.
    GLuint m_texture = 0;
};

constexpr GLPixel kClear = {0, 0, 0, 0};

TEST_F(BuiltinDrawingTest, PositionColorFillsTheQuadAndNothingElse)
{
    useProgram(kCCShader_PositionColor);
    drawQuad(ccAttribFlagPosition | ccAttribFlagColor, {255, 128, 0, 255});
    ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    const GLPixel orange = {255, 128, 0, 255};
    EXPECT_EQ(gl->pixel(32, 32), orange);
    // A pixel is filled when its centre is inside: 16.5 and 47.5 lie between 16 and 48, while 15.5
    // and 48.5 do not.
    EXPECT_EQ(gl->pixel(16, 16), orange) << "first pixel inside";
    EXPECT_EQ(gl->pixel(47, 47), orange) << "last pixel inside";
    EXPECT_EQ(gl->pixel(15, 32), kClear);
    EXPECT_EQ(gl->pixel(48, 32), kClear);
    EXPECT_EQ(gl->pixel(32, 48), kClear);

    const std::vector<std::uint8_t> all = gl->readPixels();
    int coloured = 0;
    for (size_t i = 0; i < all.size(); i += 4) {
        // Counts pixels whose alpha is not zero, which finds stray ones the single checks would
        // miss.
        coloured += all[i + 3] != 0;
    }
    EXPECT_EQ(coloured, 32 * 32);
}

TEST_F(BuiltinDrawingTest, ModelViewMovesTheQuad)
{
    // Moves the quad to 24..56 across and 12..44 up, so its corner pixels are (24, 12) and (55,
    // 43). It has to come before useProgram, which uploads the matrix.
    kmGLTranslatef(8.f, -4.f, 0.f);
    CCGLProgram* program = useProgram(kCCShader_Position_uColor);
    program->setUniformLocationWith4f(program->getUniformLocationForName("u_color"), 0.f, 0.f, 1.f, 1.f);
    drawQuad(ccAttribFlagPosition, {0, 0, 0, 0});
    const GLPixel blue = {0, 0, 255, 255};
    EXPECT_EQ(gl->pixel(24, 12), blue);
    EXPECT_EQ(gl->pixel(55, 43), blue);
    EXPECT_EQ(gl->pixel(23, 32), kClear);
    EXPECT_EQ(gl->pixel(56, 32), kClear);
    EXPECT_EQ(gl->pixel(32, 44), kClear);

    // A second draw under an unchanged transform keeps working through the
    // cached matrices.
    kmGLLoadIdentity();
    // The stack is back at identity, so the matrix must be uploaded again. Pixel (16, 47) lies
    // outside the moved quad and turns green only if the new matrix is used.
    program->setUniformsForBuiltins();
    program->setUniformLocationWith4f(program->getUniformLocationForName("u_color"), 0.f, 1.f, 0.f, 1.f);
    drawQuad(ccAttribFlagPosition, {0, 0, 0, 0});
    EXPECT_EQ(gl->pixel(16, 47), (GLPixel{0, 255, 0, 255}));
}

TEST_F(BuiltinDrawingTest, TexturedProgramsSampleUnitZero)
{
    // Red, green, blue and a white texel with alpha 0, each covering a 16 x 16 quarter of the
    // quad: pixel 20 falls in the first half of an axis, 44 in the second.
    const GLubyte texels[16] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 0};
    bindTexture(texels);

    useProgram(kCCShader_PositionTexture);
    drawQuad(ccAttribFlagPosition | ccAttribFlagTexCoords, {0, 0, 0, 0});
    EXPECT_EQ(gl->pixel(20, 20), (GLPixel{255, 0, 0, 255}));
    EXPECT_EQ(gl->pixel(44, 20), (GLPixel{0, 255, 0, 255}));
    EXPECT_EQ(gl->pixel(20, 44), (GLPixel{0, 0, 255, 255}));
    EXPECT_EQ(gl->pixel(44, 44), (GLPixel{255, 255, 255, 0}));

    // Texture times vertex colour.
    gl->beginFrame();
    useProgram(kCCShader_PositionTextureColor);
    drawQuad(ccAttribFlagPosColorTex, {255, 255, 255, 255});
    EXPECT_EQ(gl->pixel(44, 20), (GLPixel{0, 255, 0, 255}));
    gl->beginFrame();
    drawQuad(ccAttribFlagPosColorTex, {0, 255, 255, 255});
    // Red times a vertex colour without red leaves black, with alpha still full.
    EXPECT_EQ(gl->pixel(20, 20), (GLPixel{0, 0, 0, 255}));

    // Texture times "u_color".
    gl->beginFrame();
    CCGLProgram* uColor = useProgram(kCCShader_PositionTexture_uColor);
    // This colour removes green and keeps the rest, so the blue texel stays blue and the green one
    // turns black.
    const GLfloat half[4] = {1.f, 0.f, 1.f, 1.f};
    uColor->setUniformLocationWith4fv(uColor->getUniformLocationForName("u_color"), half, 1);
    drawQuad(ccAttribFlagPosition | ccAttribFlagTexCoords, {0, 0, 0, 0});
    EXPECT_EQ(gl->pixel(20, 44), (GLPixel{0, 0, 255, 255}));
    EXPECT_EQ(gl->pixel(44, 20), (GLPixel{0, 0, 0, 255}));

    // Alpha test: the fully transparent texel is discarded, leaving the
    // clear colour.
    gl->beginFrame(0.f, 0.f, 1.f, 1.f);
    useProgram(kCCShader_PositionTextureColorAlphaTest);
    drawQuad(ccAttribFlagPosColorTex, {255, 255, 255, 255});
    // Without the discard, the white texel would have overwritten the blue with alpha 0, as in the
    // first draw.
    EXPECT_EQ(gl->pixel(44, 44), (GLPixel{0, 0, 255, 255}));
    EXPECT_EQ(gl->pixel(20, 20), (GLPixel{255, 0, 0, 255}));

    // A8: the vertex colour with its alpha scaled by the texture's.
    gl->beginFrame();
    useProgram(kCCShader_PositionTextureA8Color);
    drawQuad(ccAttribFlagPosColorTex, {10, 20, 30, 255});
    EXPECT_EQ(gl->pixel(20, 20), (GLPixel{10, 20, 30, 255}));
    // Only alpha follows the texture: the texel's 0 makes it 0, while 10, 20, 30 stay as they
    // were.
    EXPECT_EQ(gl->pixel(44, 44), (GLPixel{10, 20, 30, 0}));
}

TEST_F(BuiltinDrawingTest, LengthTextureColourFillsTheUnitCircle)
{
    useProgram(kCCShader_PositionLengthTexureColor);
    // Coordinates from -1 to 1 put the circle's centre at (32, 32). Pixel 17 lies at (17.5 - 32) /
    // 16 = -0.91, just inside; the corner pixel is at -0.97 on both axes, about 1.37 from the
    // centre.
    drawQuad(ccAttribFlagPosColorTex, {255, 255, 255, 255}, -1.f, 1.f);
    EXPECT_EQ(gl->pixel(32, 32), (GLPixel{255, 255, 255, 255})) << "centre";
    EXPECT_EQ(gl->pixel(17, 32), (GLPixel{255, 255, 255, 255})) << "edge midpoint";
    EXPECT_EQ(gl->pixel(16, 16), kClear) << "corner, outside the circle";
    EXPECT_EQ(gl->pixel(47, 47), kClear);
}

} // namespace
} // namespace engine2d::test
