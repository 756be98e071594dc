// The configuration gathered on the headless GL context: the driver's
// texts and limits, extension checks that agree with the driver's own
// extension string (read here, never assumed), our own copy of that string,
// and the director gathering when a view is installed.
#include "gl/GLTestContext.h"

#include "../TestGLView.h"
#include "CCConfiguration.h"

#include <cstring>
#include <sstream>
#include <string>

namespace engine2d::test {
namespace {

// Checks the configuration object by asking the live GL context the same questions and comparing
// the answers. Each test runs between two purges of the shared configuration, so nothing gathered
// earlier can satisfy an expectation. One test calls the gathering itself and walks through texts,
// limits, flags and extension names. The other gathers nothing by hand and lets the installation
// of a view on the director trigger it.
class ConfigurationGLTest : public GLTest {
protected:
    void SetUp() override
    {
        GLTest::SetUp();
        CCConfiguration::purgeConfiguration();
    }
    void TearDown() override
    {
        CCConfiguration::purgeConfiguration();
        GLTest::TearDown();
    }

    static std::string driverText(GLenum name)
    {
        // glGetString returns null when it fails, and a std::string must not be built from null,
        // so a failure becomes an empty text.
        const auto* text = reinterpret_cast<const char*>(glGetString(name));
        return text ? text : "";
    }
};

TEST_F(ConfigurationGLTest, GatheringReadsTheDriversTextsLimitsAndExtensions)
{
    CCConfiguration* conf = CCConfiguration::sharedConfiguration();
    conf->gatherGPUInfo();

    EXPECT_EQ(std::string(conf->getCString("gl.vendor", "?")), driverText(GL_VENDOR));
    EXPECT_EQ(std::string(conf->getCString("gl.renderer", "?")), driverText(GL_RENDERER));
    EXPECT_EQ(std::string(conf->getCString("gl.version", "?")), driverText(GL_VERSION));
    EXPECT_FALSE(driverText(GL_VENDOR).empty());

    GLint maxSize = 0;
    GLint maxUnits = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    glGetIntegerv(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS, &maxUnits);
    EXPECT_GT(maxSize, 0);
    EXPECT_EQ(conf->getMaxTextureSize(), maxSize);
    EXPECT_EQ(conf->getMaxTextureUnits(), maxUnits);
    EXPECT_DOUBLE_EQ(conf->getNumber("gl.max_texture_size"), maxSize) << "a CCInteger read as a number";
    // The fallback of -1 is there to show that a text which is present gets converted, not treated
    // as a missing key.
    EXPECT_DOUBLE_EQ(conf->getNumber("gl.vendor", -1), CCString(driverText(GL_VENDOR)).doubleValue())
        << "a vendor text reads as its leading number";
    EXPECT_TRUE(conf->supportsNPOT());

    const std::string extensions = driverText(GL_EXTENSIONS);
    ASSERT_FALSE(extensions.empty());
    auto has = [&](const char* name) { return extensions.find(name) != std::string::npos; };
    struct Flag {
        const char* extension;
        const char* key;
        bool value;
    };
    // The last entry has no vendor prefix, so any extension whose name contains
    // vertex_array_object counts.
    const Flag flags[] = {
        {"GL_IMG_texture_compression_pvrtc", "gl.supports_PVRTC", conf->supportsPVRTC()},
        {"GL_IMG_texture_format_BGRA888", "gl.supports_BGRA8888", conf->supportsBGRA8888()},
        {"GL_EXT_discard_framebuffer", "gl.supports_discard_framebuffer", conf->supportsDiscardFramebuffer()},
        {"vertex_array_object", "gl.supports_vertex_array_object", conf->supportsShareableVAO()},
    };
    for (const Flag& f : flags) {
        EXPECT_EQ(f.value, has(f.extension)) << f.extension;
        // The fallback is the opposite of the expected flag, so a key that was never stored fails
        // the check.
        EXPECT_EQ(conf->getBool(f.key, !f.value), f.value) << f.key;
        EXPECT_EQ(conf->checkForGLExtension(f.extension), has(f.extension)) << f.extension;
    }
    // This is a prefix, not a full extension name: the check has to agree with a plain substring
    // search.
    EXPECT_EQ(conf->checkForGLExtension("GL_QCOM"), has("GL_QCOM"));

    // Every listed extension is found, and a made-up one is not.
    std::istringstream names(extensions);
    std::string name;
    int checked = 0;
    while (names >> name) {
        EXPECT_TRUE(conf->checkForGLExtension(name)) << name;
        ++checked;
    }
    // Without this, an empty list would let the loop pass with nothing checked.
    EXPECT_GT(checked, 0);
    EXPECT_FALSE(conf->checkForGLExtension("GL_NO_such_extension_anywhere"));

    // Our own copy: same text, other storage.
    ASSERT_NE(conf->getGLExtensions(), nullptr);
    EXPECT_EQ(std::string(conf->getGLExtensions()), extensions);
    EXPECT_NE(static_cast<const void*>(conf->getGLExtensions()), static_cast<const void*>(glGetString(GL_EXTENSIONS)));
    conf->dumpInfo();
}

TEST_F(ConfigurationGLTest, InstallingAViewGathersFromTheCurrentContext)
{
    CCDirector* director = CCDirector::sharedDirector();
    CCConfiguration* conf = CCConfiguration::sharedConfiguration();
    // The renderer must be absent here, or the text found after the view is installed would prove
    // nothing.
    ASSERT_EQ(conf->getObject("gl.renderer"), nullptr);
    int ended = 0;
    director->setOpenGLView(new TestGLView(GLTestContext::kWidth, GLTestContext::kHeight, &ended));
    EXPECT_EQ(std::string(conf->getCString("gl.renderer", "?")), driverText(GL_RENDERER));
    EXPECT_GT(conf->getMaxTextureSize(), 0);
    // end() asks for the purge and the following mainLoop() carries it out. The view holds the
    // address of the local counter, so it has to end before this function returns.
    director->end();
    director->mainLoop();
    EXPECT_EQ(ended, 1);
}

} // namespace
} // namespace engine2d::test
