/*
 * Keeps one shared table of named settings, together with the graphics driver's limits and
 * features as plain fields. The first use creates the table with facts about the engine;
 * gatherGPUInfo adds what the driver reports and needs a current GL context for real answers;
 * loadConfigFile then fills in keys that are still unset. Entries are stored as engine objects,
 * and the typed getters convert them on reading, falling back to the caller's default. The order
 * matters: values present before a file is loaded win over the file's.
 */
#include "CCConfiguration.h"

#include "CCDirector.h"
#include "cocoa/CCBool.h"
#include "cocoa/CCDataVisitor.h"
#include "cocoa/CCDictionary.h"
#include "cocoa/CCDouble.h"
#include "cocoa/CCFloat.h"
#include "cocoa/CCInteger.h"
#include "cocoa/CCString.h"
#include "platform/linux/CCApplication.h"
#include "shaders/ccGL.h"

#include <cstring>

namespace engine2d {

namespace {

// Holds the reference that new returned; null before the first use and again after a purge.
CCConfiguration* s_sharedConfiguration = nullptr;

// The driver's text for the name, or empty without a context (glGetString
// answers null then).
std::string glText(GLenum name)
{
    const auto* text = reinterpret_cast<const char*>(glGetString(name));
    return text ? std::string(text) : std::string();
}

// The driver's integer for the name, or 0 without a context (glGetIntegerv
// leaves the value untouched then).
int glInteger(GLenum name)
{
    GLint value = 0;
    glGetIntegerv(name, &value);
    return value;
}

} // namespace

CCConfiguration* CCConfiguration::sharedConfiguration()
{
    if (!s_sharedConfiguration) {
        s_sharedConfiguration = new CCConfiguration();
        s_sharedConfiguration->init();
    }
    return s_sharedConfiguration;
}

void CCConfiguration::purgeConfiguration()
{
    if (s_sharedConfiguration) {
        CCConfiguration* configuration = s_sharedConfiguration;
        // Cleared before the release, so that a call to sharedConfiguration during destruction
        // cannot return the object being destroyed. A later call builds a fresh one, without the
        // driver and file entries.
        s_sharedConfiguration = nullptr;
        configuration->release();
    }
}

// The table stays null until init; until then setObject does nothing and the getters return their
// defaults.
CCConfiguration::CCConfiguration()
    : m_nMaxTextureSize(0), m_nMaxModelviewStackDepth(0), m_bSupportsPVRTC(false), m_bSupportsNPOT(false),
      m_bSupportsBGRA8888(false), m_bSupportsDiscardFramebuffer(false), m_bSupportsShareableVAO(false),
      m_nMaxTextureUnits(0), m_bHasGLExtensions(false), m_pValueDict(nullptr)
{
}

CCConfiguration::~CCConfiguration()
{
    if (m_pValueDict) {
        m_pValueDict->release();
    }
}

bool CCConfiguration::init()
{
    // A repeated init keeps the existing table and its entries and only stores the three engine
    // keys again.
    if (!m_pValueDict) {
        m_pValueDict = new CCDictionary();
    }
    setObject("engine2d.version", CCString::create(engine2dVersion()));
    setObject("engine2d.compiled_with_profiler", CCBool::create(false));
    setObject("engine2d.compiled_with_gl_state_cache", CCBool::create(true));
    return true;
}

void CCConfiguration::gatherGPUInfo()
{
    setObject("gl.vendor", CCString::create(glText(GL_VENDOR)));
    setObject("gl.renderer", CCString::create(glText(GL_RENDERER)));
    setObject("gl.version", CCString::create(glText(GL_VERSION)));

    // Has to come before the extension checks below, which read both of these fields. Without a
    // context every check answers false and the limits are 0, while NPOT support is still reported
    // as true.
    const auto* extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    m_bHasGLExtensions = extensions != nullptr;
    m_sGLExtensions = extensions ? extensions : "";

    m_nMaxTextureSize = glInteger(GL_MAX_TEXTURE_SIZE);
    setObject("gl.max_texture_size", CCInteger::create(m_nMaxTextureSize));
    m_nMaxTextureUnits = glInteger(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS);
    setObject("gl.max_texture_units", CCInteger::create(m_nMaxTextureUnits));

    m_bSupportsPVRTC = checkForGLExtension("GL_IMG_texture_compression_pvrtc");
    setObject("gl.supports_PVRTC", CCBool::create(m_bSupportsPVRTC));
    // Any texture size works on desktop OpenGL 2.0 and later.
    m_bSupportsNPOT = true;
    setObject("gl.supports_NPOT", CCBool::create(m_bSupportsNPOT));
    m_bSupportsBGRA8888 = checkForGLExtension("GL_IMG_texture_format_BGRA888");
    setObject("gl.supports_BGRA8888", CCBool::create(m_bSupportsBGRA8888));
    m_bSupportsDiscardFramebuffer = checkForGLExtension("GL_EXT_discard_framebuffer");
    setObject("gl.supports_discard_framebuffer", CCBool::create(m_bSupportsDiscardFramebuffer));
    // Any vendor's vertex-array-object extension counts.
    m_bSupportsShareableVAO = checkForGLExtension("vertex_array_object");
    setObject("gl.supports_vertex_array_object", CCBool::create(m_bSupportsShareableVAO));
}

void CCConfiguration::dumpInfo() const
{
    if (!m_pValueDict) {
        return;
    }
    CCPrettyPrinter visitor(0);
    m_pValueDict->acceptVisitor(visitor);
    (void)visitor.getResult();
}

bool CCConfiguration::checkForGLExtension(const std::string& searchName) const
{
    // Matches any part of the extension list, not whole names: "vertex_array_object" is found
    // inside "GL_ARB_vertex_array_object".
    return m_bHasGLExtensions && std::strstr(m_sGLExtensions.c_str(), searchName.c_str()) != nullptr;
}

CCObject* CCConfiguration::getObject(const char* key) const
{
    return key && m_pValueDict ? m_pValueDict->objectForKey(std::string(key)) : nullptr;
}

void CCConfiguration::setObject(const char* key, CCObject* value)
{
    // A null value is ignored, so passing null does not remove an existing entry.
    if (key && value && m_pValueDict) {
        m_pValueDict->setObject(value, std::string(key));
    }
}

const char* CCConfiguration::getCString(const char* key, const char* defaultValue) const
{
    // Only text entries qualify: asking for "gl.max_texture_size", stored as an integer, returns
    // the default.
    if (auto* text = dynamic_cast<CCString*>(getObject(key))) {
        return text->getCString();
    }
    return defaultValue;
}

bool CCConfiguration::getBool(const char* key, bool defaultValue) const
{
    CCObject* value = getObject(key);
    // An absent key gives null, which fails both casts and so ends at the default. Numbers end
    // there too: a stored integer 1 does not count as true.
    if (auto* flag = dynamic_cast<CCBool*>(value)) {
        return flag->getValue();
    }
    if (auto* text = dynamic_cast<CCString*>(value)) {
        return text->boolValue();
    }
    return defaultValue;
}

double CCConfiguration::getNumber(const char* key, double defaultValue) const
{
    CCObject* value = getObject(key);
    // Each numeric class is tried in turn, then text, so an entry "2048" from a file reads as
    // 2048.0. A stored CCBool gives the default.
    if (auto* number = dynamic_cast<CCDouble*>(value)) {
        return number->getValue();
    }
    if (auto* number = dynamic_cast<CCFloat*>(value)) {
        return number->getValue();
    }
    if (auto* number = dynamic_cast<CCInteger*>(value)) {
        return number->getValue();
    }
    if (auto* text = dynamic_cast<CCString*>(value)) {
        return text->doubleValue();
    }
    return defaultValue;
}

void CCConfiguration::loadConfigFile(const char* filename)
{
    if (!filename) {
        return;
    }
    CCDictionary* file = CCDictionary::createWithContentsOfFile(filename);
    if (!file) {
        return;
    }
    auto* metadata = dynamic_cast<CCDictionary*>(file->objectForKey(std::string("metadata")));
    auto* format = metadata ? dynamic_cast<CCString*>(metadata->objectForKey(std::string("format"))) : nullptr;
    // The format has to be a text entry reading 1; without it, or with any other number, the whole
    // file is ignored.
    if (!format || format->intValue() != 1) {
        return;
    }
    auto* data = dynamic_cast<CCDictionary*>(file->objectForKey(std::string("data")));
    if (!data) {
        return;
    }
    CCDictElement* element = nullptr;
    CCDICT_FOREACH(data, element)
    {
        // Property-list keys are texts; an integer-keyed entry has none.
        if (data->m_eDictType != CCDictionary::kCCDictStr) {
            break;
        }
        const char* key = element->getStrKey();
        // Existing keys are kept, so a file cannot replace driver values already gathered, and of
        // two files that set the same key the first one loaded wins.
        if (!getObject(key)) {
            setObject(key, element->getObject());
        }
    }
    // Reached only after a file was accepted; the early returns above skip the director.
    CCDirector::sharedDirector()->setDefaultValues();
}

} // namespace engine2d
