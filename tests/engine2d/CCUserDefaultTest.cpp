/*
 * Tests of a key-value store that answers from a preferences file and moves values out of an older
 * XML file as their keys are looked up. The fixture names an XML path inside the test's scratch
 * folder but writes nothing there, so a test that wants old values creates the file itself. Most
 * checks read or set a key through the shared instance and then look at what is left in the XML.
 * The path and the instance are static state, so each test sets the one and purges the other.
 */
#include "EngineFileTestSupport.h"

#include "support/user_default/CCUserDefault.h"

#include "WFPrefs.h"

#include <cfloat>
#include <climits>
#include <cmath>

namespace engine2d::test {
namespace {

// Each test has its own legacy file path and preferences file (the
// fixture points the config folder into the test's folder).
class CCUserDefaultTest : public FileTest {
protected:
    void SetUp() override
    {
        // Runs first because it fills in m_dir and points XDG_CONFIG_HOME into it, before the
        // store is created.
        FileTest::SetUp();
        m_legacy = m_dir + "cache/UserDefault.xml";
        std::filesystem::create_directories(m_dir + "cache");
        CCUserDefault::setXMLFilePath(m_legacy);
        m_store = CCUserDefault::sharedUserDefault();
    }
    void TearDown() override
    {
        // Purging comes before the base teardown, which restores XDG_CONFIG_HOME and deletes the
        // folder, so the instance does not carry over into the next test.
        CCUserDefault::purgeSharedUserDefault();
        FileTest::TearDown();
    }

    // Replaces the whole file. The children go in verbatim, so the caller supplies well-formed
    // XML; an empty string gives a root with nothing in it.
    void writeLegacy(const std::string& children)
    {
        writeFileBytes(m_legacy, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<userDefaultRoot>" + children +
                                     "</userDefaultRoot>\n");
    }
    bool legacyExists() const { return std::filesystem::exists(m_legacy); }

    std::string m_legacy;
    CCUserDefault* m_store = nullptr;
};

TEST_F(CCUserDefaultTest, MissingKeysGiveDefaults)
{
    EXPECT_FALSE(m_store->getBoolForKey("none"));
    EXPECT_TRUE(m_store->getBoolForKey("none", true));
    EXPECT_EQ(m_store->getIntegerForKey("none"), 0);
    EXPECT_EQ(m_store->getIntegerForKey("none", -5), -5);
    EXPECT_EQ(m_store->getFloatForKey("none"), 0.0f);
    EXPECT_EQ(m_store->getDoubleForKey("none", 2.5), 2.5);
    EXPECT_EQ(m_store->getStringForKey("none"), "");
    EXPECT_EQ(m_store->getStringForKey("none", "dflt"), "dflt");
    EXPECT_FALSE(legacyExists()) << "no legacy file is created";
    EXPECT_FALSE(std::filesystem::exists(prefsFilePath())) << "reading writes nothing";
}

TEST_F(CCUserDefaultTest, ValuesRoundTripThroughThePreferences)
{
    m_store->setBoolForKey("flag", true);
    m_store->setIntegerForKey("big", INT_MAX);
    m_store->setIntegerForKey("small", INT_MIN);
    m_store->setFloatForKey("gain", 0.1f);
    // The sum is 0.30000000000000004 as a double, so a file that kept fewer than 17 significant
    // digits would give back a different value.
    m_store->setDoubleForKey("precise", 0.1 + 0.2);
    // Mixes two-byte and four-byte UTF-8 with characters that XML has to escape.
    m_store->setStringForKey("name", "Ren\xC3\xA9 \xF0\x9F\x8E\xB8 <&>");
    m_store->setStringForKey("\xC3\xA9t\xC3\xA9", "summer");
    m_store->flush();
    EXPECT_FALSE(legacyExists());

    // A new instance reads what the file holds.
    CCUserDefault::purgeSharedUserDefault();
    CCUserDefault* store = CCUserDefault::sharedUserDefault();
    EXPECT_TRUE(store->getBoolForKey("flag"));
    EXPECT_EQ(store->getIntegerForKey("big"), INT_MAX);
    EXPECT_EQ(store->getIntegerForKey("small"), INT_MIN);
    EXPECT_EQ(store->getFloatForKey("gain"), 0.1f);
    EXPECT_EQ(store->getDoubleForKey("precise"), 0.1 + 0.2);
    EXPECT_EQ(store->getStringForKey("name"), "Ren\xC3\xA9 \xF0\x9F\x8E\xB8 <&>");
    EXPECT_EQ(store->getStringForKey("\xC3\xA9t\xC3\xA9"), "summer");

    // Values read across kinds, as number objects would give them.
    EXPECT_EQ(store->getStringForKey("big"), "2147483647");
    EXPECT_EQ(store->getIntegerForKey("flag"), 1);
    EXPECT_TRUE(store->getBoolForKey("big"));
    // 0.1 is cut to 0, and the name below has no leading number, which also gives 0.
    EXPECT_EQ(store->getIntegerForKey("gain"), 0);
    EXPECT_EQ(store->getIntegerForKey("name"), 0);
    m_store->setStringForKey("name", "  42.9 apples");
    EXPECT_EQ(store->getIntegerForKey("name"), 42);
    EXPECT_DOUBLE_EQ(store->getDoubleForKey("name"), 42.9);
}

TEST_F(CCUserDefaultTest, LegacyValuesMoveIntoThePreferences)
{
    writeLegacy("<volume>7</volume><other>x</other>");
    EXPECT_EQ(m_store->getIntegerForKey("volume"), 7);
    // The default differs from 7, so a value lost in the move would show up as 3.
    EXPECT_EQ(m_store->getIntegerForKey("volume", 3), 7) << "now from the preferences";
    const std::string rest = readFileBytes(m_legacy);
    EXPECT_EQ(rest.find("volume"), std::string::npos) << rest;
    EXPECT_NE(rest.find("<other>x</other>"), std::string::npos) << "other keys stay";

    EXPECT_EQ(m_store->getStringForKey("other"), "x");
    ASSERT_TRUE(legacyExists()) << "an empty root stays until the next lookup";
    EXPECT_EQ(readFileBytes(m_legacy).find("other"), std::string::npos);
    // This key is in neither place, so the default comes back; the lookup still visits the XML
    // file and finds its root empty.
    EXPECT_EQ(m_store->getStringForKey("anything", "d"), "d");
    EXPECT_FALSE(legacyExists()) << "the next lookup deletes the emptied file";
    EXPECT_EQ(listFolder(m_dir + "cache"), std::vector<std::string>{}) << "no temporary left";
}

TEST_F(CCUserDefaultTest, LegacyTextsGiveTheirLeadingNumberAndOnlyLowercaseTrueIsTrue)
{
    struct Case {
        const char* xml;
        const char* key;
        bool flag;
        int integer;
        double real;
    };
    // The text 1 is false as a flag, although a nonzero number held in the preferences reads as
    // true. 2.75 is exact in binary, so the float and double checks can compare for equality.
    const Case cases[] = {
        {"<k>true</k>", "k", true, 0, 0.0},
        {"<k>TRUE</k>", "k", false, 0, 0.0},
        {"<k>1</k>", "k", false, 1, 1.0},
        {"<k>-12abc</k>", "k", false, -12, -12.0},
        {"<k>2.75</k>", "k", false, 2, 2.75},
    };
    for (const Case& c : cases) {
        // Each read moves the key out of the XML, so the file is written again before every
        // getter; otherwise the next one would be answered from the preferences and not from this
        // text. From the second case on, k is already stored there, so the checks also show that
        // the XML value wins.
        writeLegacy(c.xml);
        EXPECT_EQ(m_store->getBoolForKey(c.key), c.flag) << c.xml;
        writeLegacy(c.xml);
        EXPECT_EQ(m_store->getIntegerForKey(c.key), c.integer) << c.xml;
        writeLegacy(c.xml);
        EXPECT_EQ(m_store->getDoubleForKey(c.key), c.real) << c.xml;
        writeLegacy(c.xml);
        EXPECT_EQ(m_store->getFloatForKey(c.key), static_cast<float>(c.real)) << c.xml;
    }
}

TEST_F(CCUserDefaultTest, LegacyEdgeCases)
{
    // An element without text is removed; the preferences (or the default) answer.
    m_store->setStringForKey("k", "stored");
    writeLegacy("<k/><j>1</j>");
    // The three possible sources give different answers: an empty string from the element, "d"
    // from the default and "stored" from the preferences.
    EXPECT_EQ(m_store->getStringForKey("k", "d"), "stored");
    EXPECT_EQ(readFileBytes(m_legacy).find("<k"), std::string::npos);

    // Setting a key removes it from the legacy file.
    writeLegacy("<a>1</a><b>2</b>");
    // The XML is consulted first, so an old 1 left there would hide the new 5 at the next lookup.
    m_store->setIntegerForKey("a", 5);
    EXPECT_EQ(readFileBytes(m_legacy).find("<a>"), std::string::npos);
    EXPECT_EQ(m_store->getIntegerForKey("a"), 5);

    // A file without a root element: the preferences answer, the file stays.
    writeFileBytes(m_legacy, "not xml at all");
    testing::internal::CaptureStderr();
    EXPECT_EQ(m_store->getIntegerForKey("a"), 5);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "read root node error\n");
    EXPECT_EQ(readFileBytes(m_legacy), "not xml at all");

    // A legacy path that cannot be read as a file.
    std::filesystem::remove(m_legacy);
    // A folder in the file's place makes the path exist while reading it as a file fails.
    std::filesystem::create_directories(m_legacy);
    testing::internal::CaptureStderr();
    EXPECT_EQ(m_store->getIntegerForKey("a"), 5);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "can not read xml file\n");
    std::filesystem::remove(m_legacy);

    // No legacy file: nothing is logged.
    testing::internal::CaptureStderr();
    EXPECT_EQ(m_store->getIntegerForKey("a"), 5);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST_F(CCUserDefaultTest, SharedInstanceAndPath)
{
    EXPECT_EQ(CCUserDefault::getXMLFilePath(), m_legacy);
    EXPECT_EQ(CCUserDefault::sharedUserDefault(), m_store);
    CCUserDefault::purgeSharedUserDefault();
    // Only checks for non-null, since a new instance may get the address of the purged one.
    EXPECT_NE(CCUserDefault::sharedUserDefault(), nullptr);
    EXPECT_FALSE(CCUserDefault::isXMLFileExist());
    // A root without children is enough for the file to count as existing.
    writeLegacy("");
    EXPECT_TRUE(CCUserDefault::isXMLFileExist());
}

} // namespace
} // namespace engine2d::test
