// The process-wide store of GL programs by key. On first use it builds the
// engine's nine built-in programs; every drawing node asks it for the program
// it draws with. After a loss of the GL context it rebuilds the built-in
// programs in place, so holders of a program keep valid pointers.
//
// A built-in program that fails to compile or link ends the process after
// printing its key and the GL log (callers use built-in programs without a
// test); addProgram refuses a program that did not link and says so.
//
// Main thread only (inside the GL context).
#pragma once

#include "cocoa/CCObject.h"
#include "shaders/CCGLProgram.h"

namespace engine2d {

class CCDictionary;

// Keys of the built-in programs.
inline constexpr const char* kCCShader_PositionTextureColor = "ShaderPositionTextureColor";
inline constexpr const char* kCCShader_PositionTextureColorAlphaTest = "ShaderPositionTextureColorAlphaTest";
inline constexpr const char* kCCShader_PositionColor = "ShaderPositionColor";
inline constexpr const char* kCCShader_PositionTexture = "ShaderPositionTexture";
inline constexpr const char* kCCShader_PositionTexture_uColor = "ShaderPositionTexture_uColor";
inline constexpr const char* kCCShader_PositionTextureA8Color = "ShaderPositionTextureA8Color";
inline constexpr const char* kCCShader_Position_uColor = "ShaderPosition_uColor";
inline constexpr const char* kCCShader_PositionLengthTexureColor = "ShaderPositionLengthTextureColor";
inline constexpr const char* kCCShader_ControlSwitch = "Shader_ControlSwitch";

// The built-in program types, in build order.
enum ccShaderType {
    kCCShaderType_PositionTextureColor,
    kCCShaderType_PositionTextureColorAlphaTest,
    kCCShaderType_PositionColor,
    kCCShaderType_PositionTexture,
    kCCShaderType_PositionTexture_uColor,
    kCCShaderType_PositionTextureA8Color,
    kCCShaderType_Position_uColor,
    kCCShaderType_PositionLengthTexureColor,
    kCCShaderType_ControlSwitch,
    kCCShaderType_MAX,
};

// What a program is built from: its key, its two sources and the attribute
// names bound to attribute indices, in binding order.
struct ccShaderRecipe {
    const char* key;
    const char* vertexSource;
    const char* fragmentSource;
    struct Attribute {
        const char* name;
        GLuint index;
    };
    Attribute attributes[3];
    int attributeCount;
};

class CCShaderCache : public CCObject {
public:
    CCShaderCache();
    ~CCShaderCache() override;

    // The cache, created and loaded with the built-in programs on first use.
    static CCShaderCache* sharedShaderCache();
    // Releases the cache and its programs; the next use builds everything again.
    static void purgeSharedShaderCache();

    bool init();
    // Builds the nine built-in programs and stores them under their keys.
    void loadDefaultShaders();
    // Sets up the built-in programs of types 0-7 again on the same objects
    // (after a loss of the GL context); "Shader_ControlSwitch" is left alone.
    void reloadDefaultShaders();
    // Sets the program up as the built-in program of the type (0-8; any other
    // type does nothing). Ends the process when it does not build.
    void loadDefaultShader(CCGLProgram* program, int type);

    // The program stored under the key; null when none.
    CCGLProgram* programForKey(const char* key);
    // Stores (retains) a linked program under the key, replacing any other
    // program there. A null program or one that did not link is not stored:
    // the key and the log are printed and false is returned.
    bool addProgram(CCGLProgram* program, const char* key);

    // The recipe of a built-in program type; null outside 0-8.
    static const ccShaderRecipe* builtinShaderRecipe(int type);
    // Compiles, binds the attributes, links and looks up the uniforms. On
    // failure prints the key and the GL log to stderr and returns false.
    static bool buildProgram(CCGLProgram* program, const ccShaderRecipe& recipe);
    // buildProgram for a program the engine cannot do without: a failure
    // ends the process (after the message).
    static void buildProgramOrStop(CCGLProgram* program, const ccShaderRecipe& recipe);

private:
    CCDictionary* m_pPrograms;
};

} // namespace engine2d
