// One OpenGL shader program: compiles a vertex and a fragment shader after a
// fixed header declaring the engine's built-in uniforms, binds attribute
// names to the engine's attribute indices, links, looks up the built-in
// uniform locations and sets uniform values through a per-program cache that
// skips the GL call when a location already holds the same bytes.
//
// A shader that fails to compile, or a program that fails to link, is
// reported as a failure (false) and its GL information log is kept in
// errorLog(); the caller decides what to do (the shader cache stops the
// process for a built-in program and refuses to store a broken one).
//
// Main thread only (the thread that holds the GL context).
#pragma once

#include "cocoa/CCObject.h"
#include "shaders/ccGL.h"

#include <string>
#include <unordered_map>
#include <vector>

namespace engine2d {

// Names of the engine's attributes and built-in uniforms in the shaders.
inline constexpr const char* kCCAttributeNamePosition = "a_position";
inline constexpr const char* kCCAttributeNameColor = "a_color";
inline constexpr const char* kCCAttributeNameTexCoord = "a_texCoord";

inline constexpr const char* kCCUniformPMatrix_s = "CC_PMatrix";
inline constexpr const char* kCCUniformMVMatrix_s = "CC_MVMatrix";
inline constexpr const char* kCCUniformMVPMatrix_s = "CC_MVPMatrix";
inline constexpr const char* kCCUniformTime_s = "CC_Time";
inline constexpr const char* kCCUniformSinTime_s = "CC_SinTime";
inline constexpr const char* kCCUniformCosTime_s = "CC_CosTime";
inline constexpr const char* kCCUniformRandom01_s = "CC_Random01";
inline constexpr const char* kCCUniformSampler_s = "CC_Texture0";
inline constexpr const char* kCCUniformAlphaTestValue = "CC_alpha_value";

// Indices of the built-in uniform locations, in lookup order.
enum {
    kCCUniformPMatrix,
    kCCUniformMVMatrix,
    kCCUniformMVPMatrix,
    kCCUniformTime,
    kCCUniformSinTime,
    kCCUniformCosTime,
    kCCUniformRandom01,
    kCCUniformSampler,
    kCCUniform_MAX,
};

// The header compiled in front of every shader source.
extern const char* const ccBuiltinUniformHeader;

class CCGLProgram : public CCObject {
public:
    CCGLProgram();
    ~CCGLProgram() override;

    // Creates the GL program and compiles each given source (vertex first);
    // false as soon as one fails to compile, before anything is attached.
    bool initWithVertexShaderByteArray(const GLchar* vShaderByteArray, const GLchar* fShaderByteArray);
    // Finds the two files through the file utilities, reads them as text and
    // initialises from them; false when a file cannot be read.
    bool initWithVertexShaderFilename(const char* vShaderFilename, const char* fShaderFilename);

    // Binds the attribute name to the index (effective at the next link).
    void addAttribute(const char* attributeName, GLuint index);
    // Links, then deletes the shaders; false (with the log in errorLog())
    // when linking fails.
    bool link();
    // Looks up the built-in locations, makes the program current and points
    // "CC_Texture0" at texture unit 0.
    void updateUniforms();

    // Makes the program current through the GL state cache.
    void use();
    GLuint getProgram() const { return m_uProgram; }
    GLint getUniformLocationForName(const char* name) const;
    // Location of a built-in uniform (kCCUniformPMatrix ...): 0 before
    // updateUniforms, -1 when the program does not use it.
    GLint getBuiltinUniformLocation(int which) const;
    bool usesTime() const { return m_bUsesTime; }
    // Whether the last link succeeded.
    bool isLinked() const { return m_bLinked; }
    // What went wrong in the last failed compile or link, with the GL log.
    const std::string& errorLog() const { return m_sErrorLog; }

    // Loads the projection, model-view and combined matrices of the matrix
    // stacks (and the time and random values where the program uses them).
    void setUniformsForBuiltins();

    // True when the bytes differ from those last stored for the location
    // (they are then stored); false for a negative location or equal bytes.
    bool updateUniformLocation(GLint location, const void* data, unsigned int bytes);

    void setUniformLocationWith1i(GLint location, GLint i1);
    void setUniformLocationWith2i(GLint location, GLint i1, GLint i2);
    void setUniformLocationWith3i(GLint location, GLint i1, GLint i2, GLint i3);
    void setUniformLocationWith4i(GLint location, GLint i1, GLint i2, GLint i3, GLint i4);
    void setUniformLocationWith2iv(GLint location, const GLint* ints, unsigned int numberOfArrays);
    void setUniformLocationWith3iv(GLint location, const GLint* ints, unsigned int numberOfArrays);
    void setUniformLocationWith4iv(GLint location, const GLint* ints, unsigned int numberOfArrays);
    void setUniformLocationWith1f(GLint location, GLfloat f1);
    void setUniformLocationWith2f(GLint location, GLfloat f1, GLfloat f2);
    void setUniformLocationWith3f(GLint location, GLfloat f1, GLfloat f2, GLfloat f3);
    void setUniformLocationWith4f(GLint location, GLfloat f1, GLfloat f2, GLfloat f3, GLfloat f4);
    void setUniformLocationWith2fv(GLint location, const GLfloat* floats, unsigned int numberOfArrays);
    void setUniformLocationWith3fv(GLint location, const GLfloat* floats, unsigned int numberOfArrays);
    void setUniformLocationWith4fv(GLint location, const GLfloat* floats, unsigned int numberOfArrays);
    void setUniformLocationWithMatrix4fv(GLint location, const GLfloat* matrixArray, unsigned int numberOfMatrices);

    // Forgets the GL objects after the GL context was lost (nothing is
    // deleted in OpenGL) and empties the uniform cache.
    void reset();

    // "<CCGLProgram = ADDRESS | Program = p, VertexShader = v, FragmentShader = f>",
    // held by an autoreleased CCString.
    const char* description();
    // GL information logs; null when empty.
    const char* vertexShaderLog();
    const char* fragmentShaderLog();
    const char* programLog();

    // Source of the time the "CC_Time" family is computed from, in seconds
    // (the director's frame count times its animation interval). Until one is
    // installed the time is 0.
    using TimeSource = double (*)();
    static void setTimeSource(TimeSource source);

    // Compiles one shader after the built-in header; false for a null
    // source or a failed compile (the shader is then deleted and *shader 0).
    bool compileShader(GLuint* shader, GLenum type, const GLchar* source);

private:
    using LogGetter = void (*)(GLuint, GLsizei, GLsizei*, GLchar*);
    using ParamGetter = void (*)(GLuint, GLenum, GLint*);
    static std::string readInfoLog(GLuint object, ParamGetter getParam, LogGetter getLog);
    const char* logForOpenGLObject(GLuint object, ParamGetter getParam, LogGetter getLog);

    GLuint m_uProgram;
    GLuint m_uVertShader;
    GLuint m_uFragShader;
    GLint m_uUniforms[kCCUniform_MAX];
    std::unordered_map<GLint, std::vector<unsigned char>> m_uniformCache;
    bool m_bUsesTime;
    bool m_bLinked;
    std::string m_sErrorLog;
};

} // namespace engine2d
