// The configuration: the build facts stored at creation, the typed getters
// over every value class, the merge of a configuration file (format 1 only,
// present keys kept, the director re-reading its defaults), gathering with
// no GL context current, and the purge.
#include "EngineFileTestSupport.h"

#include "CCConfiguration.h"
#include "CCDirector.h"

#include <EGL/egl.h>

#include <cmath>
#include <string>

namespace engine2d::test {
namespace {

// Gives each test a newly created configuration. The singleton would otherwise carry keys from one
// test to the next, and since loading a file keeps present keys, a leftover value would hide the
// one under test. Files are written to the directory of the base fixture.
class ConfigurationTest : public FileTest {
protected:
    void SetUp() override
    {
        FileTest::SetUp();
        CCConfiguration::purgeConfiguration();
        conf = CCConfiguration::sharedConfiguration();
    }
    void TearDown() override
    {
        // Set only by the tests that ask for the shared director; releasing it here keeps a
        // changed interval or projection from reaching the next test.
        if (director) {
            director->release();
        }
        CCConfiguration::purgeConfiguration();
        FileTest::TearDown();
    }

    // A configuration property list with the metadata and data given as
    // the XML inside their <dict> elements (null leaves the entry out).
    std::string configFile(const std::string& name, const char* metadata, const char* data)
    {
        std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>";
        // Null and an empty string differ: null omits the key altogether, while an empty string
        // still writes the key with an empty dictionary.
        if (metadata) {
            text += std::string("<key>metadata</key><dict>") + metadata + "</dict>";
        }
        if (data) {
            text += std::string("<key>data</key><dict>") + data + "</dict>";
        }
        text += "</dict></plist>\n";
        // An existing file of that name is replaced, so cases that must coexist need names of
        // their own.
        writeFileBytes(m_dir + name, text);
        return m_dir + name;
    }

    // Borrowed from the singleton. A test that purges the configuration has to fetch this pointer
    // again before using it.
    CCConfiguration* conf = nullptr;
    // Stays null until a test fetches the shared director, which then happens after the fresh
    // configuration is in place.
    CCDirector* director = nullptr;
};

TEST_F(ConfigurationTest, CreationStoresTheBuildFactsAndNothingFromTheDriver)
{
    EXPECT_STREQ(conf->getCString("engine2d.version"), "engine2d 1.0.0");
    // The default passed is the opposite of the expected answer, here and in the next line, so a
    // missing key would fail the check instead of passing by way of the default.
    EXPECT_FALSE(conf->getBool("engine2d.compiled_with_profiler", true));
    EXPECT_TRUE(conf->getBool("engine2d.compiled_with_gl_state_cache", false));
    EXPECT_EQ(conf->getObject("gl.vendor"), nullptr) << "no GPU facts before gathering";
    EXPECT_EQ(conf->getMaxTextureSize(), 0);
    EXPECT_EQ(conf->getMaxTextureUnits(), 0);
    EXPECT_EQ(conf->getMaxModelviewStackDepth(), 0);
    EXPECT_FALSE(conf->supportsNPOT());
    EXPECT_FALSE(conf->checkForGLExtension("")) << "no extension text yet, not even the empty name matches";
    EXPECT_EQ(conf->getGLExtensions(), nullptr);
    // Has no result to compare; the call only has to get through while the GPU keys are still
    // absent.
    conf->dumpInfo();
    EXPECT_EQ(CCConfiguration::sharedConfiguration(), conf) << "one singleton";
}

TEST_F(ConfigurationTest, GettersReadEachValueClassAndFallBackToTheDefault)
{
    // One entry for each value class, plus texts that look like a number, a yes, a no and nothing
    // at all. The keys match the rows of the table below.
    conf->setObject("bool", CCBool::create(true));
    conf->setObject("int", CCInteger::create(42));
    conf->setObject("float", CCFloat::create(2.5f));
    conf->setObject("double", CCDouble::create(1.25));
    conf->setObject("number text", CCString::create("3.5"));
    conf->setObject("yes", CCString::create("yes"));
    conf->setObject("zero", CCString::create("0"));
    conf->setObject("false", CCString::create("false"));
    conf->setObject("empty", CCString::create(""));
    conf->setObject("dict", CCDictionary::create());

    struct Case {
        const char* key;
        double number;       // getNumber with default -7
        bool boolean;        // getBool with default true
        const char* text;    // getCString with default "dflt"
    };
    // The defaults -7 and "dflt" occur in no stored value, so a row shows whether the getter read
    // the entry or fell back. Text without a leading number reads as 0, not as the default: "yes"
    // gives 0, while the dictionary and the absent key give -7. As booleans, the texts "0",
    // "false" and the empty one are false. getCString() answers for strings alone, so the integer
    // 42 gives "dflt" and not "42".
    const Case cases[] = {
        {"bool", -7, true, "dflt"},
        {"int", 42, true, "dflt"},
        {"float", 2.5, true, "dflt"},
        {"double", 1.25, true, "dflt"},
        {"number text", 3.5, true, "3.5"},
        {"yes", 0, true, "yes"},
        {"zero", 0, false, "0"},
        {"false", 0, false, "false"},
        {"empty", 0, false, ""},
        {"dict", -7, true, "dflt"},
        {"absent", -7, true, "dflt"},
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(conf->getNumber(c.key, -7), c.number) << c.key;
        EXPECT_EQ(conf->getBool(c.key, true), c.boolean) << c.key;
        EXPECT_STREQ(conf->getCString(c.key, "dflt"), c.text) << c.key;
    }
    EXPECT_FALSE(conf->getBool("absent", false)) << "the default either way";
    EXPECT_EQ(conf->getObject("absent"), nullptr);

    // A stored CCBool false reads as false whatever the default.
    conf->setObject("bool", CCBool::create(false));
    EXPECT_FALSE(conf->getBool("bool", true));
    // setObject replaces and releases the value it replaces.
    CCString* kept = CCString::create("old");
    // Keeps the string alive past its replacement, so that its count can still be read: 1 from
    // create(), 2 with this retain, 3 once stored, and back to 2 when the dictionary lets go.
    kept->retain();
    conf->setObject("swap", kept);
    EXPECT_EQ(kept->retainCount(), 3u) << "ours, the pool's and the dictionary's";
    conf->setObject("swap", CCString::create("new"));
    EXPECT_EQ(kept->retainCount(), 2u);
    EXPECT_STREQ(conf->getCString("swap"), "new");
    kept->release();
}

TEST_F(ConfigurationTest, AFormatOneFileAddsNewKeysKeepsPresentOnesAndSetsTheDirector)
{
    // The director exists before the file is loaded, so the new values can reach it only if
    // loading makes it read its defaults again. The two assertions pin the starting state, which
    // differs from what the file asks for.
    director = CCDirector::sharedDirector();
    ASSERT_DOUBLE_EQ(director->getAnimationInterval(), 1.0 / 60);
    ASSERT_FALSE(director->isDisplayStats());

    const std::string path = configFile("conf.plist", "<key>format</key><integer>1</integer>",
                                        "<key>engine2d.fps</key><integer>30</integer>"
                                        "<key>engine2d.display_fps</key><true/>"
                                        "<key>engine2d.gl.projection</key><string>2d</string>"
                                        "<key>engine2d.version</key><string>hacked</string>"
                                        "<key>custom.flag</key><false/>"
                                        "<key>custom.list</key><array><string>a</string></array>");
    // The file mixes three kinds of key: settings the director reads, a version already stored at
    // creation, and custom keys. The first and last kinds are added, while "hacked" is dropped
    // because its key is present.
    conf->loadConfigFile(path.c_str());

    EXPECT_DOUBLE_EQ(director->getAnimationInterval(), 1.0 / 30) << "\"engine2d.fps\" 30";
    EXPECT_TRUE(director->isDisplayStats()) << "a plist true arrives as the text 1";
    EXPECT_EQ(director->getProjection(), kCCDirectorProjection2D);
    EXPECT_STREQ(conf->getCString("engine2d.version"), "engine2d 1.0.0") << "present keys keep their values";
    EXPECT_DOUBLE_EQ(conf->getNumber("engine2d.fps"), 30.0);
    // With true as the default, false can only come from the file's entry.
    EXPECT_FALSE(conf->getBool("custom.flag", true));
    // Nested containers keep their class through the merge and are not flattened to text.
    EXPECT_NE(dynamic_cast<CCArray*>(conf->getObject("custom.list")), nullptr);

    // A second file cannot change what the first one stored.
    const std::string second = configFile("second.plist", "<key>format</key><integer>1</integer>",
                                          "<key>engine2d.fps</key><integer>10</integer>");
    // "engine2d.fps" is present since the first file, so the 10 is ignored and the interval stays
    // at 1/30 instead of going to 1/10.
    conf->loadConfigFile(second.c_str());
    EXPECT_DOUBLE_EQ(director->getAnimationInterval(), 1.0 / 30);
}

TEST_F(ConfigurationTest, FilesOfAnotherFormatOrShapeChangeNothing)
{
    director = CCDirector::sharedDirector();
    // Shared by most cases and valid in itself: were a file accepted, "custom" would appear and
    // the interval would move from 1/60 to 1/30. Each case therefore fails only through its
    // metadata, its shape or its absence.
    const char* data = "<key>engine2d.fps</key><integer>30</integer><key>custom</key><string>x</string>";
    struct Case {
        const char* what;
        std::string path;
    };
    // The files are written while this array is being built. The lambdas are called on the spot
    // and write their text directly, because configFile() can only produce metadata and data that
    // are dictionaries.
    const Case cases[] = {
        {"format 2", configFile("f2.plist", "<key>format</key><integer>2</integer>", data)},
        {"format 0", configFile("f0.plist", "<key>format</key><integer>0</integer>", data)},
        {"format missing", configFile("nofmt.plist", "<key>other</key><integer>1</integer>", data)},
        {"format as text", configFile("txt.plist", "<key>format</key><string>one</string>", data)},
        {"no metadata", configFile("nometa.plist", nullptr, data)},
        {"no data", configFile("nodata.plist", "<key>format</key><integer>1</integer>", nullptr)},
        {"metadata not a dictionary",
         [&] {
             // Here metadata is the plain text 1, so there is no dictionary in which to look up a
             // format.
             writeFileBytes(m_dir + "flat.plist", "<plist><dict><key>metadata</key><string>1</string>"
                                                   "<key>data</key><dict><key>custom</key><string>x</string>"
                                                   "</dict></dict></plist>");
             return m_dir + "flat.plist";
         }()},
        {"data not a dictionary",
         [&] {
             // The format is valid in this one, and the array in place of the data dictionary is
             // the only thing wrong.
             writeFileBytes(m_dir + "list.plist", "<plist><dict><key>metadata</key><dict><key>format</key>"
                                                   "<integer>1</integer></dict><key>data</key><array>"
                                                   "<string>custom</string></array></dict></plist>");
             return m_dir + "list.plist";
         }()},
        {"not a property list", [&] {
             writeFileBytes(m_dir + "junk.plist", "engine2d.fps = 30\n");
             return m_dir + "junk.plist";
         }()},
        {"missing file", m_dir + "absent.plist"},
    };
    // All cases run against the same configuration, so a key that slipped in would stay and fail
    // the later cases too; the first description reported is the one to look at.
    for (const Case& c : cases) {
        conf->loadConfigFile(c.path.c_str());
        EXPECT_EQ(conf->getObject("custom"), nullptr) << c.what;
        EXPECT_EQ(conf->getObject("engine2d.fps"), nullptr) << c.what;
        EXPECT_DOUBLE_EQ(director->getAnimationInterval(), 1.0 / 60) << c.what;
    }
    conf->loadConfigFile(nullptr);
    EXPECT_DOUBLE_EQ(director->getAnimationInterval(), 1.0 / 60) << "no file name";
}

TEST_F(ConfigurationTest, AFrameRateThatIsNotAPositiveNumberKeepsTheInterval)
{
    director = CCDirector::sharedDirector();
    // Taking the reciprocal unchecked would give an infinite interval for 0, -0.2 for -5 and -2
    // for -0.5. The two texts hold no number and read as 0, so they end up in the same place as
    // the first value.
    const char* values[] = {"<integer>0</integer>", "<integer>-5</integer>", "<string>fast</string>",
                            "<string></string>", "<real>-0.5</real>"};
    int n = 0;
    for (const char* value : values) {
        // Each file in a fresh configuration: a stored key would block the next.
        CCConfiguration::purgeConfiguration();
        // Only the configuration is renewed. The director is kept through the whole loop, so its
        // interval has to withstand every value in turn.
        conf = CCConfiguration::sharedConfiguration();
        const std::string path = configFile("fps" + std::to_string(n++) + ".plist",
                                            "<key>format</key><integer>1</integer>",
                                            (std::string("<key>engine2d.fps</key>") + value).c_str());
        conf->loadConfigFile(path.c_str());
        // Shows that the file was accepted and its value merged; without this, the unchanged
        // interval could just as well mean that nothing was loaded.
        ASSERT_NE(conf->getObject("engine2d.fps"), nullptr) << value << ": the value is stored";
        EXPECT_DOUBLE_EQ(director->getAnimationInterval(), 1.0 / 60) << value;
        EXPECT_TRUE(std::isfinite(director->getAnimationInterval())) << value;
    }
}

TEST_F(ConfigurationTest, GatheringWithoutAGLContextStoresEmptyTextAndZeroSizes)
{
    // With a context current, gathering would return the real driver's strings and sizes, and the
    // expectations below would not hold.
    ASSERT_EQ(eglGetCurrentContext(), EGL_NO_CONTEXT) << "this test needs no context current";
    conf->gatherGPUInfo();
    for (const char* key : {"gl.vendor", "gl.renderer", "gl.version"}) {
        // The cast tells a stored empty string from a missing key, and so does the "dflt" in the
        // next line, which an absent key would return.
        ASSERT_NE(dynamic_cast<CCString*>(conf->getObject(key)), nullptr) << key;
        EXPECT_STREQ(conf->getCString(key, "dflt"), "") << key;
    }
    EXPECT_EQ(conf->getMaxTextureSize(), 0);
    EXPECT_EQ(conf->getMaxTextureUnits(), 0);
    // The default -1 separates a stored 0 from a key that was never written; the two size getters
    // above return 0 in both situations, as the creation test shows.
    EXPECT_DOUBLE_EQ(conf->getNumber("gl.max_texture_size", -1), 0.0);
    EXPECT_DOUBLE_EQ(conf->getNumber("gl.max_texture_units", -1), 0.0);
    EXPECT_EQ(conf->getGLExtensions(), nullptr);
    EXPECT_FALSE(conf->checkForGLExtension("vertex_array_object"));
    EXPECT_FALSE(conf->supportsShareableVAO());
    // The key is stored as false, since an absent one would return the default true.
    EXPECT_FALSE(conf->getBool("gl.supports_PVRTC", true));
    // Gathering alone turns this on: it is false on a new configuration and needs no answer from a
    // driver.
    EXPECT_TRUE(conf->supportsNPOT()) << "desktop GL takes any texture size";
    EXPECT_TRUE(conf->getBool("gl.supports_NPOT", false));
    conf->dumpInfo();
}

TEST_F(ConfigurationTest, ThePurgeDropsEverythingAndTheNextRequestStartsFresh)
{
    // Fills the configuration in both ways, by gathering and by hand, so that the purge is checked
    // for each kind of key.
    conf->gatherGPUInfo();
    conf->setObject("custom", CCString::create("x"));
    ASSERT_NE(conf->getObject("gl.vendor"), nullptr);

    CCConfiguration::purgeConfiguration();
    CCConfiguration::purgeConfiguration(); // a second purge is harmless
    CCConfiguration* fresh = CCConfiguration::sharedConfiguration();
    // The check goes by content, not by comparing pointers, because a new object may land at the
    // address of the old one.
    EXPECT_EQ(fresh->getObject("custom"), nullptr);
    EXPECT_EQ(fresh->getObject("gl.vendor"), nullptr) << "GPU keys absent until the next gathering";
    EXPECT_FALSE(fresh->supportsNPOT());
    EXPECT_STREQ(fresh->getCString("engine2d.version"), "engine2d 1.0.0");
    // Makes the fixture's pointer name the live singleton again, not the purged one.
    conf = fresh;
}

} // namespace
} // namespace engine2d::test
