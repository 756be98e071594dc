/*
 * Builds GL programs from a table of recipes and keeps them in a dictionary under string keys. The
 * first request for the shared cache creates it and runs init, which walks the table by type: each
 * new program is compiled, gets its attribute names bound, is linked, has its uniforms looked up
 * and is then stored. A built-in program that fails on that path aborts the process, while one
 * handed in through addProgram is merely refused. Reloading runs the same build on objects already
 * in the dictionary.
 */
#include "shaders/CCShaderCache.h"

#include "ccMacros.h"
#include "cocoa/CCDictionary.h"
#include "shaders/ccGLStateCache.h"
#include "shaders/ccShaders.h"

#include <cstdio>
#include <cstdlib>

namespace engine2d {

namespace {

CCShaderCache* s_sharedShaderCache = nullptr;

constexpr ccShaderRecipe::Attribute kPosition = {"a_position", ccAttribPosition};
constexpr ccShaderRecipe::Attribute kColor = {"a_color", ccAttribColor};
constexpr ccShaderRecipe::Attribute kTexCoord = {"a_texCoord", ccAttribTexCoords};

// Rows must stand in ccShaderType order, because the type is used directly as the row index. The
// last number of a row says how many attribute slots are filled; the {} slots after it are not
// read. The order inside a row does not choose the index: the length-texture row lists a_texCoord
// second, yet it is still bound to ccAttribTexCoords (2).
const ccShaderRecipe kBuiltinShaders[kCCShaderType_MAX] = {
    {kCCShader_PositionTextureColor, ccPositionTextureColor_vert, ccPositionTextureColor_frag,
     {kPosition, kColor, kTexCoord}, 3},
    {kCCShader_PositionTextureColorAlphaTest, ccPositionTextureColor_vert, ccPositionTextureColorAlphaTest_frag,
     {kPosition, kColor, kTexCoord}, 3},
    {kCCShader_PositionColor, ccPositionColor_vert, ccPositionColor_frag, {kPosition, kColor, {}}, 2},
    {kCCShader_PositionTexture, ccPositionTexture_vert, ccPositionTexture_frag, {kPosition, kTexCoord, {}}, 2},
    {kCCShader_PositionTexture_uColor, ccPositionTexture_uColor_vert, ccPositionTexture_uColor_frag,
     {kPosition, kTexCoord, {}}, 2},
    {kCCShader_PositionTextureA8Color, ccPositionTextureColor_vert, ccPositionTextureA8Color_frag,
     {kPosition, kColor, kTexCoord}, 3},
    {kCCShader_Position_uColor, ccPosition_uColor_vert, ccPosition_uColor_frag, {kPosition, {}, {}}, 1},
    {kCCShader_PositionLengthTexureColor, ccPositionColorLengthTexture_vert, ccPositionColorLengthTexture_frag,
     {kPosition, kTexCoord, kColor}, 3},
    {kCCShader_ControlSwitch, ccPositionTextureColor_vert, ccControlSwitch_frag, {kPosition, kColor, kTexCoord}, 3},
};

} // namespace

CCShaderCache::CCShaderCache() : m_pPrograms(nullptr) {}

CCShaderCache::~CCShaderCache()
{
    CC_SAFE_RELEASE(m_pPrograms);
}

CCShaderCache* CCShaderCache::sharedShaderCache()
{
    if (!s_sharedShaderCache) {
        s_sharedShaderCache = new CCShaderCache();
        if (!s_sharedShaderCache->init()) {
            delete s_sharedShaderCache;
            s_sharedShaderCache = nullptr;
        }
    }
    return s_sharedShaderCache;
}

void CCShaderCache::purgeSharedShaderCache()
{
    CC_SAFE_RELEASE_NULL(s_sharedShaderCache);
}

bool CCShaderCache::init()
{
    CC_SAFE_RELEASE(m_pPrograms);
    m_pPrograms = new CCDictionary();
    loadDefaultShaders();
    return true;
}

const ccShaderRecipe* CCShaderCache::builtinShaderRecipe(int type)
{
    return type >= 0 && type < kCCShaderType_MAX ? &kBuiltinShaders[type] : nullptr;
}

bool CCShaderCache::buildProgram(CCGLProgram* program, const ccShaderRecipe& recipe)
{
    bool built = program->initWithVertexShaderByteArray(recipe.vertexSource, recipe.fragmentSource);
    if (built) {
        // Attribute bindings take effect at the next link, so they must all be made after
        // compiling and before link().
        for (int i = 0; i < recipe.attributeCount; ++i) {
            program->addAttribute(recipe.attributes[i].name, recipe.attributes[i].index);
        }
        built = program->link();
    }
    if (!built) {
        std::fprintf(stderr, "CCShaderCache: program \"%s\" failed: %s\n", recipe.key ? recipe.key : "(null)",
                     program->errorLog().c_str());
        std::fflush(stderr);
        return false;
    }
    // Uniform locations exist only once a program is linked, so this comes last. It also leaves
    // the program current.
    program->updateUniforms();
    return true;
}

void CCShaderCache::buildProgramOrStop(CCGLProgram* program, const ccShaderRecipe& recipe)
{
    if (!buildProgram(program, recipe)) {
        std::fprintf(stderr, "CCShaderCache: cannot go on without program \"%s\"\n", recipe.key ? recipe.key : "(null)");
        std::fflush(stderr);
        std::abort();
    }
}

void CCShaderCache::loadDefaultShader(CCGLProgram* program, int type)
{
    const ccShaderRecipe* recipe = builtinShaderRecipe(type);
    if (recipe) {
        buildProgramOrStop(program, *recipe);
    }
}

void CCShaderCache::loadDefaultShaders()
{
    for (int type = 0; type < kCCShaderType_MAX; ++type) {
        CCGLProgram* program = new CCGLProgram();
        loadDefaultShader(program, type);
        m_pPrograms->setObject(program, kBuiltinShaders[type].key);
        // The dictionary holds its own reference by now; dropping the one from new makes it the
        // sole owner.
        program->release();
    }
}

void CCShaderCache::reloadDefaultShaders()
{
    for (int type = 0; type < kCCShaderType_ControlSwitch; ++type) {
        CCGLProgram* program = programForKey(kBuiltinShaders[type].key);
        if (!program) {
            continue; // removed from the cache; nothing to set up again
        }
        // Must come before the rebuild: it forgets the GL names of the lost context and empties
        // the uniform cache. If the old bytes stayed, setting a uniform to its former value would
        // be skipped and never reach the rebuilt program.
        program->reset();
        loadDefaultShader(program, type);
    }
}

CCGLProgram* CCShaderCache::programForKey(const char* key)
{
    if (!key || !m_pPrograms) {
        return nullptr;
    }
    // The unchecked cast relies on both insertions, in loadDefaultShaders and addProgram, storing
    // nothing but CCGLProgram objects.
    return static_cast<CCGLProgram*>(m_pPrograms->objectForKey(std::string(key)));
}

bool CCShaderCache::addProgram(CCGLProgram* program, const char* key)
{
    if (!key) {
        std::fprintf(stderr, "CCShaderCache: addProgram without a key\n");
        return false;
    }
    // The null test must stay first, since isLinked() is called on the program. The message below
    // picks its reason in the same order: no program, then an empty log, then the log itself.
    if (!program || !program->isLinked()) {
        std::fprintf(stderr, "CCShaderCache: program \"%s\" not added: %s\n", key,
                     !program ? "no program"
                     : program->errorLog().empty() ? "it is not linked"
                                                   : program->errorLog().c_str());
        std::fflush(stderr);
        return false;
    }
    m_pPrograms->setObject(program, std::string(key));
    return true;
}

} // namespace engine2d
