// CCGLProgram on the headless GL context: compile and link with their
// failures, the built-in uniforms, and the uniform cache that keeps repeated
// values from reaching OpenGL.
#include "gl/GLTestContext.h"
#include "math/kmGLStack.h"
#include "platform/CCFileUtils.h"
#include "shaders/CCGLProgram.h"
#include "shaders/ccGLStateCache.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

namespace engine2d::test {
namespace {

// Builds small programs from the sources below and reads their state back from OpenGL rather than
// trusting the wrapper's own answers. Programs go through a fixed order: compile, bind attributes,
// link, look up uniforms, then use and set values. To see whether a setter really reached OpenGL,
// tests change the uniform behind the wrapper's cache and look at which value survives. The
// sources use CC_ names without declaring them, so they compile only because the program class
// supplies those declarations. Programs made with new are given back with release().
const char* const kVertex = R"(
attribute vec4 a_position;
void main() { gl_Position = CC_MVPMatrix * a_position; }
)";

// Each uniform feeds the output colour, because a linker may drop one that has no effect and its
// location would then be -1.
const char* const kFragmentVectors = R"(
uniform vec4 u_v[2];
uniform vec4 u_color;
void main() { gl_FragColor = u_v[0] + u_v[1] + u_color; }
)";

// Uses a single time uniform, so the other built-in time and random uniforms have no location in a
// program made from it.
const char* const kFragmentCosTime = R"(
void main() { gl_FragColor = CC_CosTime; }
)";

const char* const kFragmentAllTimes = R"(
void main() { gl_FragColor = CC_Time + CC_SinTime + CC_CosTime + CC_Random01; }
)";

// The undeclared name is searched for in the error log later, so the two have to stay the same.
const char* const kBrokenFragment = R"(
void main() { gl_FragColor = undeclared_value; }
)";

// Compiles, but a program without main() in its vertex stage cannot link.
const char* const kVertexWithoutMain = R"(
attribute vec4 a_position;
vec4 helper() { return a_position; }
)";

// A linked program of the two sources with its uniforms looked up;
// the caller owns it.
CCGLProgram* makeProgram(const char* vertex, const char* fragment)
{
    // Attribute locations take effect at link time and uniform locations exist only after it,
    // which fixes the order of the calls here. Failures are expectations because a fatal assertion
    // cannot be used in a function that returns a value.
    auto* program = new CCGLProgram();
    EXPECT_TRUE(program->initWithVertexShaderByteArray(vertex, fragment)) << program->errorLog();
    program->addAttribute(kCCAttributeNamePosition, ccAttribPosition);
    EXPECT_TRUE(program->link()) << program->errorLog();
    program->updateUniforms();
    return program;
}

// What OpenGL holds in a float uniform of the program.
std::vector<float> uniformValue(const CCGLProgram* program, const char* name, int count)
{
    // The odd start value shows up in a comparison if the query writes nothing. The count has to
    // cover the whole uniform, 4 for a vec4 and 16 for a mat4, since OpenGL writes all its
    // components whatever the vector's size.
    std::vector<float> values(static_cast<size_t>(count), -12345.f);
    glGetUniformfv(program->getProgram(), glGetUniformLocation(program->getProgram(), name), values.data());
    return values;
}

// Stores values directly in OpenGL, behind the program's cache, so a test can
// tell whether a later setter call reached OpenGL.
void overwriteBehindCache(CCGLProgram* program, GLint location, float value)
{
    // glUniform4f writes to the program in use, so this one is made current first. The wrapper's
    // cache is not told and keeps the older value.
    program->use();
    glUniform4f(location, value, value, value, value);
}

using CCGLProgramTest = GLTest;

TEST_F(CCGLProgramTest, UpdateUniformLocationComparesBytes)
{
    CCGLProgram program; // the cache works without any GL object
    const float a[4] = {1.f, 2.f, 3.f, 4.f};
    float b[4] = {1.f, 2.f, 3.f, 4.f};
    EXPECT_FALSE(program.updateUniformLocation(-1, a, sizeof(a))) << "a missing uniform stores nothing";
    EXPECT_TRUE(program.updateUniformLocation(3, a, sizeof(a))) << "first store";
    EXPECT_FALSE(program.updateUniformLocation(3, b, sizeof(b))) << "equal bytes";
    // Changing just the fourth float shows that the comparison covers the full size and not only
    // the first element.
    b[3] = 5.f;
    EXPECT_TRUE(program.updateUniformLocation(3, b, sizeof(b))) << "changed last element";
    EXPECT_FALSE(program.updateUniformLocation(3, b, sizeof(b)));
    EXPECT_TRUE(program.updateUniformLocation(4, b, sizeof(b))) << "locations are cached separately";

    // Comparing as floats would go wrong both ways: 0 equals -0, so a change would be missed, and
    // NaN never equals itself, so it would be sent every time.
    const float zero = 0.f;
    const float negativeZero = -0.f;
    EXPECT_TRUE(program.updateUniformLocation(7, &zero, sizeof(zero)));
    EXPECT_TRUE(program.updateUniformLocation(7, &negativeZero, sizeof(negativeZero))) << "0 and -0 differ in bits";
    const float nanA = std::nanf("1");
    const float nanB = std::nanf("2");
    EXPECT_TRUE(program.updateUniformLocation(7, &nanA, sizeof(nanA)));
    EXPECT_FALSE(program.updateUniformLocation(7, &nanA, sizeof(nanA))) << "the same NaN bits";
    EXPECT_TRUE(program.updateUniformLocation(7, &nanB, sizeof(nanB)));

    // A different size replaces the stored copy rather than reading past it.
    EXPECT_TRUE(program.updateUniformLocation(7, a, sizeof(a)));
    EXPECT_FALSE(program.updateUniformLocation(7, a, sizeof(a)));
    // The first four bytes equal those already stored, but the size drops from 16 to 4, and a
    // change of size alone counts as a new value.
    EXPECT_TRUE(program.updateUniformLocation(7, a, sizeof(float)));

    program.reset();
    EXPECT_TRUE(program.updateUniformLocation(3, b, sizeof(b))) << "reset empties the cache";
}

TEST_F(CCGLProgramTest, SettersSkipRepeatedValuesPerProgram)
{
    CCGLProgram* first = makeProgram(kVertex, kFragmentVectors);
    CCGLProgram* second = makeProgram(kVertex, kFragmentVectors);
    const GLint color = first->getUniformLocationForName("u_color");
    ASSERT_NE(color, -1);
    // Both programs come from the same sources, and the test relies on their locations being
    // equal: it uses this one number for both of them and again after the first is rebuilt.
    ASSERT_EQ(color, second->getUniformLocationForName("u_color"));

    first->use();
    first->setUniformLocationWith4f(color, 0.25f, 0.5f, 0.75f, 1.f);
    EXPECT_EQ(uniformValue(first, "u_color", 4), (std::vector<float>{0.25f, 0.5f, 0.75f, 1.f}));

    // The 9s mark the uniform. If the next call is skipped as a repeat they stay; if it reaches
    // OpenGL they are replaced.
    overwriteBehindCache(first, color, 9.f);
    first->setUniformLocationWith4f(color, 0.25f, 0.5f, 0.75f, 1.f);
    EXPECT_EQ(uniformValue(first, "u_color", 4), (std::vector<float>{9.f, 9.f, 9.f, 9.f}))
        << "the repeated value must not reach OpenGL";

    second->use();
    second->setUniformLocationWith4f(color, 0.25f, 0.5f, 0.75f, 1.f);
    EXPECT_EQ(uniformValue(second, "u_color", 4), (std::vector<float>{0.25f, 0.5f, 0.75f, 1.f}))
        << "each program has its own cache";

    // After a reset and a new set-up the first set reaches OpenGL again.
    first->reset();
    // No attribute is bound this time because nothing is drawn; the test reads uniforms and needs
    // just a linked program.
    ASSERT_TRUE(first->initWithVertexShaderByteArray(kVertex, kFragmentVectors));
    ASSERT_TRUE(first->link());
    first->updateUniforms();
    // Marked again before the same value is set: this time the 9s have to disappear, since the
    // reset also emptied the cache.
    overwriteBehindCache(first, color, 9.f);
    first->setUniformLocationWith4f(color, 0.25f, 0.5f, 0.75f, 1.f);
    EXPECT_EQ(uniformValue(first, "u_color", 4), (std::vector<float>{0.25f, 0.5f, 0.75f, 1.f}));

    first->release();
    second->release();
}

TEST_F(CCGLProgramTest, VectorSetterSendsTheWholeArrayWhenOneElementChanges)
{
    CCGLProgram* program = makeProgram(kVertex, kFragmentVectors);
    const GLint vectors = program->getUniformLocationForName("u_v");
    ASSERT_NE(vectors, -1);
    program->use();
    // Two vec4 in a row: the values 1 to 4 go to u_v[0] and 5 to 8 to u_v[1].
    float values[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    program->setUniformLocationWith4fv(vectors, values, 2);
    EXPECT_EQ(uniformValue(program, "u_v[1]", 4), (std::vector<float>{5, 6, 7, 8}));

    // The location of an array's name is that of its element 0, so this clears u_v[0] and leaves
    // u_v[1] alone.
    glUniform4f(vectors, 0, 0, 0, 0); // element 0, behind the cache
    // Only the last float of u_v[1] changes. If the setter sent just the changed element, u_v[0]
    // would still read as zeros below.
    values[7] = 80;
    program->setUniformLocationWith4fv(vectors, values, 2);
    EXPECT_EQ(uniformValue(program, "u_v[0]", 4), (std::vector<float>{1, 2, 3, 4})) << "whole array sent";
    EXPECT_EQ(uniformValue(program, "u_v[1]", 4), (std::vector<float>{5, 6, 7, 80}));
    program->release();
}

TEST_F(CCGLProgramTest, BuiltinMatricesComeFromTheMatrixStacks)
{
    // Built by hand because the vertex source must use all three matrices; one left out could be
    // dropped by the linker and not be readable.
    CCGLProgram* program = new CCGLProgram();
    ASSERT_TRUE(program->initWithVertexShaderByteArray(
        "attribute vec4 a_position;\n"
        "void main() { gl_Position = CC_PMatrix * CC_MVMatrix * a_position + CC_MVPMatrix * a_position; }\n",
        "void main() { gl_FragColor = vec4(1.0); }\n"));
    program->addAttribute(kCCAttributeNamePosition, ccAttribPosition);
    ASSERT_TRUE(program->link());
    program->updateUniforms();
    EXPECT_FALSE(program->usesTime());

    kmMat4 projection;
    kmMat4OrthographicProjection(&projection, 0, 64, 0, 64, -1, 1);
    kmGLMatrixMode(KM_GL_PROJECTION);
    kmGLLoadMatrix(&projection);
    kmGLMatrixMode(KM_GL_MODELVIEW);
    kmGLLoadIdentity();
    kmGLTranslatef(3.f, 4.f, 0.f);
    kmMat4 modelView;
    kmGLGetMatrix(KM_GL_MODELVIEW, &modelView);
    kmMat4 combined;
    // Projection times model-view, the order in which the shader applies them. A point at x = 0 is
    // moved to 3 and then projected to 3 * 2 / 64 - 1 = -0.90625.
    kmMat4Multiply(&combined, &projection, &modelView);

    program->use();
    // The matrices are taken from the stacks at this call, so the stacks have to be filled before
    // it and the program has to be in use.
    program->setUniformsForBuiltins();
    const std::vector<float> p(projection.mat, projection.mat + 16);
    const std::vector<float> mv(modelView.mat, modelView.mat + 16);
    const std::vector<float> mvp(combined.mat, combined.mat + 16);
    EXPECT_EQ(uniformValue(program, "CC_PMatrix", 16), p);
    EXPECT_EQ(uniformValue(program, "CC_MVMatrix", 16), mv);
    EXPECT_EQ(uniformValue(program, "CC_MVPMatrix", 16), mvp);
    program->release();
}

// A fixed clock in seconds, so that the time uniforms have exact expected values.
double twentySeconds()
{
    return 20.0;
}

TEST_F(CCGLProgramTest, TimeUniformsFollowTheTimeSource)
{
    CCGLProgram::setTimeSource(twentySeconds);
    CCGLProgram* cosOnly = makeProgram(kVertex, kFragmentCosTime);
    EXPECT_TRUE(cosOnly->usesTime());
    // Uniforms the source does not use report -1, and setting the built-ins below has to cope with
    // that.
    EXPECT_EQ(cosOnly->getBuiltinUniformLocation(kCCUniformTime), -1);
    EXPECT_EQ(cosOnly->getBuiltinUniformLocation(kCCUniformRandom01), -1);
    cosOnly->use();
    cosOnly->setUniformsForBuiltins();
    // The components are time / 8, time / 4, time / 2 and the cosine of the time: 20 gives 2.5, 5,
    // 10 and cos(20).
    EXPECT_EQ(uniformValue(cosOnly, "CC_CosTime", 4), (std::vector<float>{2.5f, 5.f, 10.f, std::cos(20.f)}));

    CCGLProgram* all = makeProgram(kVertex, kFragmentAllTimes);
    all->use();
    all->setUniformsForBuiltins();
    // Time / 10, time, time * 2 and time * 4: 20 gives 2, 20, 40 and 80.
    EXPECT_EQ(uniformValue(all, "CC_Time", 4), (std::vector<float>{2.f, 20.f, 40.f, 80.f}));
    EXPECT_EQ(uniformValue(all, "CC_SinTime", 4), (std::vector<float>{2.5f, 5.f, 10.f, std::sin(20.f)}));
    for (float r : uniformValue(all, "CC_Random01", 4)) {
        EXPECT_GE(r, 0.f);
        EXPECT_LT(r, 1.f);
    }
    // The time source is shared by all programs, so the fixed clock is taken out before other
    // tests run.
    CCGLProgram::setTimeSource(nullptr);
    cosOnly->release();
    all->release();
}

TEST_F(CCGLProgramTest, CompileFailureIsReportedWithTheLog)
{
    CCGLProgram* program = new CCGLProgram();
    EXPECT_FALSE(program->initWithVertexShaderByteArray(kVertex, kBrokenFragment));
    EXPECT_NE(program->errorLog().find("fragment shader failed to compile"), std::string::npos) << program->errorLog();
    EXPECT_NE(program->errorLog().find("undeclared_value"), std::string::npos) << "the GL log names the culprit";
    EXPECT_FALSE(program->isLinked());
    program->release();

    CCGLProgram vertexOnly;
    // The same broken text serves as vertex source, as the undeclared name is an error in either
    // stage. With no fragment source, the failure can come only from the vertex stage.
    EXPECT_FALSE(vertexOnly.initWithVertexShaderByteArray(kBrokenFragment, nullptr));
    EXPECT_NE(vertexOnly.errorLog().find("vertex shader failed to compile"), std::string::npos);
}

TEST_F(CCGLProgramTest, LinkFailureIsReportedWithTheLog)
{
    CCGLProgram* program = new CCGLProgram();
    // Each shader compiles on its own; the missing main() shows up when they are linked, so set-up
    // succeeds and link() fails.
    ASSERT_TRUE(program->initWithVertexShaderByteArray(kVertexWithoutMain, "void main() { gl_FragColor = vec4(1.0); }\n"));
    EXPECT_FALSE(program->link());
    EXPECT_FALSE(program->isLinked());
    EXPECT_NE(program->errorLog().find("failed to link"), std::string::npos);
    // Checked for null first, because the next line hands the log to find(), which needs a valid
    // string.
    ASSERT_NE(program->programLog(), nullptr);
    EXPECT_NE(program->errorLog().find(program->programLog()), std::string::npos);
    program->release();
}

TEST_F(CCGLProgramTest, VertexOnlyProgramAndDescription)
{
    CCGLProgram* program = new CCGLProgram();
    ASSERT_TRUE(program->initWithVertexShaderByteArray(kVertex, nullptr));
    // Starts at -1 so that a failed query cannot pass for a count of shaders.
    GLint attached = -1;
    glGetProgramiv(program->getProgram(), GL_ATTACHED_SHADERS, &attached);
    EXPECT_EQ(attached, 1);
    EXPECT_EQ(program->vertexShaderLog(), nullptr) << "a clean compile leaves no log";

    const std::string text = program->description();
    char address[32] = {};
    int programName = 0;
    int vertexName = 0;
    int fragmentName = -1;
    char end = 0;
    // A result of 5 means that the address, the three names and the closing character were all
    // read. The limit of 31 leaves room for the terminator in the 32-byte buffer.
    ASSERT_EQ(std::sscanf(text.c_str(), "<CCGLProgram = %31[0-9A-F] | Program = %d, VertexShader = %d, "
                                        "FragmentShader = %d%c",
                          address, &programName, &vertexName, &fragmentName, &end),
              5)
        << text;
    EXPECT_GE(std::strlen(address), 8u) << text;
    EXPECT_EQ(programName, static_cast<int>(program->getProgram()));
    EXPECT_GT(vertexName, 0);
    // A program without a fragment source reports 0 for it. The variable started at -1, so the 0
    // was really read from the text.
    EXPECT_EQ(fragmentName, 0);
    EXPECT_EQ(end, '>');
    ASSERT_TRUE(program->link());
    EXPECT_NE(std::string(program->description()).find("VertexShader = 0, FragmentShader = 0>"), std::string::npos)
        << "linking deletes the shaders";
    program->release();
}

TEST_F(CCGLProgramTest, ShaderFilesAreReadAndMissingFilesFail)
{
    const std::string folder = ::testing::TempDir();
    const std::string vertexPath = folder + "gl_program_test.vsh";
    const std::string fragmentPath = folder + "gl_program_test.fsh";
    for (const auto& [path, text] : {std::pair{vertexPath, kVertex}, std::pair{fragmentPath, kFragmentCosTime}}) {
        FILE* file = std::fopen(path.c_str(), "wb");
        ASSERT_NE(file, nullptr) << path;
        std::fputs(text, file);
        std::fclose(file);
    }
    CCGLProgram* fromFiles = new CCGLProgram();
    EXPECT_TRUE(fromFiles->initWithVertexShaderFilename(vertexPath.c_str(), fragmentPath.c_str()))
        << fromFiles->errorLog();
    EXPECT_TRUE(fromFiles->link()) << fromFiles->errorLog();
    fromFiles->updateUniforms();
    // The vertex source uses no time uniform, so this can be true only if the fragment file's text
    // was compiled in.
    EXPECT_TRUE(fromFiles->usesTime()) << "the fragment file was read";
    fromFiles->release();
    std::remove(vertexPath.c_str());
    std::remove(fragmentPath.c_str());

    CCGLProgram program;
    EXPECT_FALSE(program.initWithVertexShaderFilename("no/such/shader.vsh", "no/such/shader.fsh"));
    EXPECT_NE(program.errorLog().find("no/such/shader.vsh"), std::string::npos);
    // Null paths have to be reported as a failure, just like missing files.
    EXPECT_FALSE(program.initWithVertexShaderFilename(nullptr, nullptr));
    // Loading by file name goes through the shared file utilities, which are purged so that no
    // state is left for later tests.
    CCFileUtils::purgeFileUtils();
}

} // namespace
} // namespace engine2d::test
