/*
 * Builds a GL program from vertex and fragment source, looks up the built-in uniforms and uploads
 * uniform values only when they change. The order is init, addAttribute, link, updateUniforms, and
 * then use and setUniformsForBuiltins for drawing. Setters pass their bytes through
 * updateUniformLocation, which keeps the last value per location and decides whether GL is called.
 * Since glUniform calls act on the current program, this one must be in use whenever a setter
 * runs. Failures return false and leave their text in m_sErrorLog.
 */
#include "shaders/CCGLProgram.h"

#include "cocoa/CCString.h"
#include "math/kmGLStack.h"
#include "math/kmMat4.h"
#include "platform/CCFileUtils.h"
#include "shaders/ccGLStateCache.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace engine2d {

// Placed before each shader source by compileShader. It holds no sampler, so a shader that reads a
// texture declares its own, and a source cannot carry a #version line, which GLSL wants ahead of
// any declaration.
const char* const ccBuiltinUniformHeader =
    "uniform mat4 CC_PMatrix;\n"
    "uniform mat4 CC_MVMatrix;\n"
    "uniform mat4 CC_MVPMatrix;\n"
    "uniform vec4 CC_Time;\n"
    "uniform vec4 CC_SinTime;\n"
    "uniform vec4 CC_CosTime;\n"
    "uniform vec4 CC_Random01;\n"
    "//CC INCLUDES END\n"
    "\n";

namespace {

double noTime()
{
    return 0.0;
}

// Shared by all programs and never null, so setUniformsForBuiltins calls it unchecked.
CCGLProgram::TimeSource s_timeSource = noTime;

// The order must match the kCCUniform_ indexes: updateUniforms stores the location of name i in
// m_uUniforms[i].
const char* const kBuiltinUniformNames[kCCUniform_MAX] = {
    kCCUniformPMatrix_s, kCCUniformMVMatrix_s, kCCUniformMVPMatrix_s, kCCUniformTime_s,
    kCCUniformSinTime_s, kCCUniformCosTime_s,  kCCUniformRandom01_s,  kCCUniformSampler_s,
};

// The whole text of a shader file, found through the file utilities' search
// paths; false when it cannot be read.
bool readShaderFile(const char* name, std::string& out)
{
    if (!name) {
        return false;
    }
    const std::string fullPath = CCFileUtils::sharedFileUtils()->fullPathForFilename(name);
    CCString* text = CCString::createWithContentsOfFile(fullPath.c_str());
    if (!text) {
        return false;
    }
    out = text->getCString();
    return true;
}

} // namespace

void CCGLProgram::setTimeSource(TimeSource source)
{
    // Null puts back the source that stays at zero.
    s_timeSource = source ? source : noTime;
}

CCGLProgram::CCGLProgram()
    : m_uProgram(0), m_uVertShader(0), m_uFragShader(0), m_uUniforms{}, m_bUsesTime(false), m_bLinked(false)
{
}

CCGLProgram::~CCGLProgram()
{
    if (m_uProgram) {
        ccGLDeleteProgram(m_uProgram);
    }
}

// A null source skips that stage. Success means only that the given stages compiled and are
// attached; nothing can be drawn until link(). After a failure the empty program object stays in
// m_uProgram until the next init or the destructor deletes it.
bool CCGLProgram::initWithVertexShaderByteArray(const GLchar* vShaderByteArray, const GLchar* fShaderByteArray)
{
    if (m_uProgram) {
        ccGLDeleteProgram(m_uProgram); // set up again without a reset: drop the old program
    }
    // Cached values belong to the old program's locations. Kept, they could match a first value
    // for the new program and suppress its upload.
    m_uniformCache.clear();
    m_bLinked = false;
    m_sErrorLog.clear();
    m_uProgram = glCreateProgram();
    m_uVertShader = m_uFragShader = 0;

    if (vShaderByteArray && !compileShader(&m_uVertShader, GL_VERTEX_SHADER, vShaderByteArray)) {
        return false;
    }
    if (fShaderByteArray && !compileShader(&m_uFragShader, GL_FRAGMENT_SHADER, fShaderByteArray)) {
        // link() normally deletes the shaders, but a failed init does not get that far, so the
        // compiled vertex shader is deleted here.
        if (m_uVertShader) {
            glDeleteShader(m_uVertShader);
            m_uVertShader = 0;
        }
        return false;
    }
    if (m_uVertShader) {
        glAttachShader(m_uProgram, m_uVertShader);
    }
    if (m_uFragShader) {
        glAttachShader(m_uProgram, m_uFragShader);
    }
    return true;
}

// Both files are needed here, unlike the byte array form, which accepts a null source. Both are
// read before any GL call, so a missing file leaves an existing program as it was.
bool CCGLProgram::initWithVertexShaderFilename(const char* vShaderFilename, const char* fShaderFilename)
{
    std::string vertexSource;
    std::string fragmentSource;
    if (!readShaderFile(vShaderFilename, vertexSource)) {
        m_sErrorLog = std::string("cannot read vertex shader file ") + (vShaderFilename ? vShaderFilename : "(null)");
        return false;
    }
    if (!readShaderFile(fShaderFilename, fragmentSource)) {
        m_sErrorLog =
            std::string("cannot read fragment shader file ") + (fShaderFilename ? fShaderFilename : "(null)");
        return false;
    }
    return initWithVertexShaderByteArray(vertexSource.c_str(), fragmentSource.c_str());
}

bool CCGLProgram::compileShader(GLuint* shader, GLenum type, const GLchar* source)
{
    if (!source) {
        return false;
    }
    *shader = glCreateShader(type);
    // GL joins the two strings in this order. The null length array tells it that both end in a
    // zero byte.
    const GLchar* sources[] = {ccBuiltinUniformHeader, source};
    glShaderSource(*shader, 2, sources, nullptr);
    glCompileShader(*shader);

    GLint status = 0;
    glGetShaderiv(*shader, GL_COMPILE_STATUS, &status);
    if (status != GL_TRUE) {
        // The log must be read before the shader is deleted, as it goes with the object.
        m_sErrorLog = std::string(type == GL_VERTEX_SHADER ? "vertex" : "fragment") +
                      " shader failed to compile:\n" + readInfoLog(*shader, glGetShaderiv, glGetShaderInfoLog);
        glDeleteShader(*shader);
        *shader = 0;
        return false;
    }
    return true;
}

// Call between init and link(): GL applies a binding at the next link, so one made later does not
// move an attribute of a program already linked.
void CCGLProgram::addAttribute(const char* attributeName, GLuint index)
{
    glBindAttribLocation(m_uProgram, index, attributeName);
}

bool CCGLProgram::link()
{
    glLinkProgram(m_uProgram);
    if (m_uVertShader) {
        // The shader is still attached, so GL only marks it and frees it once the program is gone.
        // Zeroing the names below means the shader log methods return null from here on.
        glDeleteShader(m_uVertShader);
    }
    if (m_uFragShader) {
        glDeleteShader(m_uFragShader);
    }
    m_uVertShader = m_uFragShader = 0;

    GLint status = 0;
    glGetProgramiv(m_uProgram, GL_LINK_STATUS, &status);
    m_bLinked = status == GL_TRUE;
    if (!m_bLinked) {
        m_sErrorLog = "program failed to link:\n" + readInfoLog(m_uProgram, glGetProgramiv, glGetProgramInfoLog);
    }
    return m_bLinked;
}

// Call after a successful link(), since that is when locations are assigned, and before
// setUniformsForBuiltins, which relies on the locations and the time flag found here.
void CCGLProgram::updateUniforms()
{
    for (int i = 0; i < kCCUniform_MAX; ++i) {
        // GL answers -1 for a uniform the linked shaders do not use, even though the header
        // declares it. The setters ignore that location.
        m_uUniforms[i] = glGetUniformLocation(m_uProgram, kBuiltinUniformNames[i]);
    }
    m_bUsesTime = m_uUniforms[kCCUniformTime] != -1 || m_uUniforms[kCCUniformSinTime] != -1 ||
                  m_uUniforms[kCCUniformCosTime] != -1;
    // The sampler value below goes to the current program, so this one has to be bound first.
    // Value 0 makes the sampler read texture unit 0.
    use();
    setUniformLocationWith1i(m_uUniforms[kCCUniformSampler], 0);
}

void CCGLProgram::use()
{
    ccGLUseProgram(m_uProgram);
}

GLint CCGLProgram::getUniformLocationForName(const char* name) const
{
    return glGetUniformLocation(m_uProgram, name);
}

// An index out of range gives -1, which the setters ignore just like an unused uniform.
GLint CCGLProgram::getBuiltinUniformLocation(int which) const
{
    return which >= 0 && which < kCCUniform_MAX ? m_uUniforms[which] : -1;
}

void CCGLProgram::setUniformsForBuiltins()
{
    kmMat4 projection;
    kmMat4 modelView;
    kmMat4 combined;
    kmGLGetMatrix(KM_GL_PROJECTION, &projection);
    kmGLGetMatrix(KM_GL_MODELVIEW, &modelView);
    // Projection times model-view, in that order: a vertex is taken through the model-view matrix
    // first.
    kmMat4Multiply(&combined, &projection, &modelView);

    setUniformLocationWithMatrix4fv(m_uUniforms[kCCUniformPMatrix], projection.mat, 1);
    setUniformLocationWithMatrix4fv(m_uUniforms[kCCUniformMVMatrix], modelView.mat, 1);
    setUniformLocationWithMatrix4fv(m_uUniforms[kCCUniformMVPMatrix], combined.mat, 1);

    if (m_bUsesTime) {
        // The time is a float; the fractions of it are worked out in double.
        const float t = static_cast<float>(s_timeSource());
        const double time = t;
        // With t = 20 the four parts are 2, 20, 40 and 80.
        setUniformLocationWith4f(m_uUniforms[kCCUniformTime], static_cast<float>(time / 10.0), t, t * 2.0f,
                                 t * 4.0f);
        setUniformLocationWith4f(m_uUniforms[kCCUniformSinTime], static_cast<float>(time / 8.0),
                                 static_cast<float>(time / 4.0), static_cast<float>(time / 2.0), std::sin(t));
        setUniformLocationWith4f(m_uUniforms[kCCUniformCosTime], static_cast<float>(time / 8.0),
                                 static_cast<float>(time / 4.0), static_cast<float>(time / 2.0), std::cos(t));
    }

    // Skipped when unused, so such a program takes no numbers from the shared std::rand sequence.
    if (m_uUniforms[kCCUniformRandom01] != -1) {
        // The result runs from 0 to 1 inclusive: where RAND_MAX is 2147483647, that value rounds
        // to 2147483648 as a float and gives exactly 1.
        const float x = static_cast<float>(std::rand()) / 2147483648.0f;
        const float y = static_cast<float>(std::rand()) / 2147483648.0f;
        const float z = static_cast<float>(std::rand()) / 2147483648.0f;
        const float w = static_cast<float>(std::rand()) / 2147483648.0f;
        setUniformLocationWith4f(m_uUniforms[kCCUniformRandom01], x, y, z, w);
    }
}

// Returns true when the caller must upload, and records the value beforehand, so the upload has to
// follow. Setting 5 twice at one location gives true, then false. A value sent by a direct
// glUniform call is not seen here, and a later setter call could then be skipped wrongly.
bool CCGLProgram::updateUniformLocation(GLint location, const void* data, unsigned int bytes)
{
    if (location < 0) {
        return false;
    }
    auto found = m_uniformCache.find(location);
    const auto* begin = static_cast<const unsigned char*>(data);
    if (found == m_uniformCache.end()) {
        m_uniformCache.emplace(location, std::vector<unsigned char>(begin, begin + bytes));
        return true;
    }
    std::vector<unsigned char>& stored = found->second;
    // Sizes are compared first, which keeps memcmp inside the stored bytes. Two vec4 (32 bytes)
    // followed by one (16 bytes) count as a change, even if the first 16 bytes agree.
    if (stored.size() == bytes && std::memcmp(stored.data(), data, bytes) == 0) {
        return false;
    }
    stored.assign(begin, begin + bytes);
    return true;
}

void CCGLProgram::setUniformLocationWith1i(GLint location, GLint i1)
{
    if (updateUniformLocation(location, &i1, sizeof(i1))) {
        glUniform1i(location, i1);
    }
}

void CCGLProgram::setUniformLocationWith2i(GLint location, GLint i1, GLint i2)
{
    const GLint ints[2] = {i1, i2};
    if (updateUniformLocation(location, ints, sizeof(ints))) {
        glUniform2i(location, i1, i2);
    }
}

void CCGLProgram::setUniformLocationWith3i(GLint location, GLint i1, GLint i2, GLint i3)
{
    const GLint ints[3] = {i1, i2, i3};
    if (updateUniformLocation(location, ints, sizeof(ints))) {
        glUniform3i(location, i1, i2, i3);
    }
}

void CCGLProgram::setUniformLocationWith4i(GLint location, GLint i1, GLint i2, GLint i3, GLint i4)
{
    const GLint ints[4] = {i1, i2, i3, i4};
    if (updateUniformLocation(location, ints, sizeof(ints))) {
        glUniform4i(location, i1, i2, i3, i4);
    }
}

// The count is in vectors, not ints: 3 means six ints, 24 bytes compared and stored. The other
// array setters count the same way.
void CCGLProgram::setUniformLocationWith2iv(GLint location, const GLint* ints, unsigned int numberOfArrays)
{
    if (updateUniformLocation(location, ints, sizeof(GLint) * 2 * numberOfArrays)) {
        glUniform2iv(location, static_cast<GLsizei>(numberOfArrays), ints);
    }
}

void CCGLProgram::setUniformLocationWith3iv(GLint location, const GLint* ints, unsigned int numberOfArrays)
{
    if (updateUniformLocation(location, ints, sizeof(GLint) * 3 * numberOfArrays)) {
        glUniform3iv(location, static_cast<GLsizei>(numberOfArrays), ints);
    }
}

void CCGLProgram::setUniformLocationWith4iv(GLint location, const GLint* ints, unsigned int numberOfArrays)
{
    if (updateUniformLocation(location, ints, sizeof(GLint) * 4 * numberOfArrays)) {
        glUniform4iv(location, static_cast<GLsizei>(numberOfArrays), ints);
    }
}

void CCGLProgram::setUniformLocationWith1f(GLint location, GLfloat f1)
{
    if (updateUniformLocation(location, &f1, sizeof(f1))) {
        glUniform1f(location, f1);
    }
}

void CCGLProgram::setUniformLocationWith2f(GLint location, GLfloat f1, GLfloat f2)
{
    // Packed into an array so that the components are compared as one block; a change in either
    // one uploads both.
    const GLfloat floats[2] = {f1, f2};
    if (updateUniformLocation(location, floats, sizeof(floats))) {
        glUniform2f(location, f1, f2);
    }
}

void CCGLProgram::setUniformLocationWith3f(GLint location, GLfloat f1, GLfloat f2, GLfloat f3)
{
    const GLfloat floats[3] = {f1, f2, f3};
    if (updateUniformLocation(location, floats, sizeof(floats))) {
        glUniform3f(location, f1, f2, f3);
    }
}

void CCGLProgram::setUniformLocationWith4f(GLint location, GLfloat f1, GLfloat f2, GLfloat f3, GLfloat f4)
{
    const GLfloat floats[4] = {f1, f2, f3, f4};
    if (updateUniformLocation(location, floats, sizeof(floats))) {
        glUniform4f(location, f1, f2, f3, f4);
    }
}

void CCGLProgram::setUniformLocationWith2fv(GLint location, const GLfloat* floats, unsigned int numberOfArrays)
{
    if (updateUniformLocation(location, floats, sizeof(GLfloat) * 2 * numberOfArrays)) {
        glUniform2fv(location, static_cast<GLsizei>(numberOfArrays), floats);
    }
}

void CCGLProgram::setUniformLocationWith3fv(GLint location, const GLfloat* floats, unsigned int numberOfArrays)
{
    if (updateUniformLocation(location, floats, sizeof(GLfloat) * 3 * numberOfArrays)) {
        glUniform3fv(location, static_cast<GLsizei>(numberOfArrays), floats);
    }
}

void CCGLProgram::setUniformLocationWith4fv(GLint location, const GLfloat* floats, unsigned int numberOfArrays)
{
    if (updateUniformLocation(location, floats, sizeof(GLfloat) * 4 * numberOfArrays)) {
        glUniform4fv(location, static_cast<GLsizei>(numberOfArrays), floats);
    }
}

// Each matrix is 16 floats, 64 bytes. GL_FALSE means the data is already column by column, as GL
// expects.
void CCGLProgram::setUniformLocationWithMatrix4fv(GLint location, const GLfloat* matrixArray,
                                                  unsigned int numberOfMatrices)
{
    if (updateUniformLocation(location, matrixArray, sizeof(GLfloat) * 16 * numberOfMatrices)) {
        glUniformMatrix4fv(location, static_cast<GLsizei>(numberOfMatrices), GL_FALSE, matrixArray);
    }
}

// Forgets the GL names without deleting anything in GL, so the destructor and the next init have
// no program to delete. A program that still exists in a live context is left there.
void CCGLProgram::reset()
{
    m_uVertShader = m_uFragShader = 0;
    for (GLint& location : m_uUniforms) {
        location = 0;
    }
    m_uProgram = 0;
    m_bLinked = false;
    m_uniformCache.clear();
}

const char* CCGLProgram::description()
{
    // The text belongs to the CCString made here, not to the caller; copy it to keep it.
    return CCString::createWithFormat("<CCGLProgram = %08zX | Program = %i, VertexShader = %i, FragmentShader = %i>",
                                      reinterpret_cast<size_t>(this), static_cast<int>(m_uProgram),
                                      static_cast<int>(m_uVertShader), static_cast<int>(m_uFragShader))
        ->getCString();
}

// Works for shaders and programs alike, since the caller passes the matching pair of GL functions.
std::string CCGLProgram::readInfoLog(GLuint object, ParamGetter getParam, LogGetter getLog)
{
    GLint length = 0;
    getParam(object, GL_INFO_LOG_LENGTH, &length);
    if (length <= 0) {
        return std::string();
    }
    std::string log(static_cast<size_t>(length), '\0');
    GLsizei written = 0;
    getLog(object, length, &written, log.data());
    // GL's length counts the closing zero byte but the written count does not: a log of "ok"
    // reports 3 and writes 2, so the string is cut to 2.
    log.resize(written > 0 ? static_cast<size_t>(written) : 0);
    return log;
}

const char* CCGLProgram::logForOpenGLObject(GLuint object, ParamGetter getParam, LogGetter getLog)
{
    const std::string log = readInfoLog(object, getParam, getLog);
    // An empty log becomes null, so callers can test the pointer alone.
    if (log.empty()) {
        return nullptr;
    }
    return CCString::create(log)->getCString();
}

// Gives text only between a successful compile and link(), as m_uVertShader is 0 at other times.
// The log of a failed compile is in m_sErrorLog instead.
const char* CCGLProgram::vertexShaderLog()
{
    return m_uVertShader ? logForOpenGLObject(m_uVertShader, glGetShaderiv, glGetShaderInfoLog) : nullptr;
}

const char* CCGLProgram::fragmentShaderLog()
{
    return m_uFragShader ? logForOpenGLObject(m_uFragShader, glGetShaderiv, glGetShaderInfoLog) : nullptr;
}

// Unlike the shader logs, this one stays readable after link(), for as long as the program name is
// held.
const char* CCGLProgram::programLog()
{
    return m_uProgram ? logForOpenGLObject(m_uProgram, glGetProgramiv, glGetProgramInfoLog) : nullptr;
}

} // namespace engine2d
