/*
 * Checks that dictionaries and arrays can be read from and written to property-list XML. The
 * reading tests feed hand-written documents, mostly as files placed by the fixture, and look at
 * the objects that come out; the writing tests build containers, save them and load them again to
 * compare. Scalars come back as CCString whatever their tag was, and values that cannot be
 * represented are left out without failing the rest. A failed load gives an empty container, not
 * null, while a failed save returns false.
 */
#include "EngineFileTestSupport.h"

#include "platform/linux/CCPlistXml.h"

#include <cstring>
#include <memory>

namespace engine2d::test {
namespace {

using CCPlistTest = FileTest;

// The text starts right after the opening parenthesis because an XML declaration is valid only at
// the very beginning of a document.
const char* kEveryType = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<dict>
  <key>name</key><string> Ünïcode &amp; &lt;tags&gt; </string>
  <key>version</key><integer>3</integer>
  <key>negative</key><integer>-42</integer>
  <key>big</key><integer>18446744073709551615</integer>
  <key>ratio</key><real>1.5</real>
  <key>whole</key><real>2.0</real>
  <key>on</key><true/>
  <key>off</key><false/>
  <key>blob</key><data>AAEC</data>
  <key>when</key><date>2020-01-01T00:00:00Z</date>
  <key>empty</key><string/>
  <key>list</key>
  <array>
    <string>one</string>
    <integer>2</integer>
    <data>AAEC</data>
    <dict><key>inner</key><true/></dict>
    <array/>
  </array>
  <key>badnumber</key><integer>12abc</integer>
</dict>
</plist>
)";

// Null and objects of another type give a marker text, so a wrong value shows up as a readable
// mismatch and not as a crash.
std::string text(CCObject* object)
{
    CCString* s = dynamic_cast<CCString*>(object);
    return s ? s->m_sString : "<not a string>";
}

TEST_F(CCPlistTest, ReadsEveryValueType)
{
    const std::string path = resource("every.plist", kEveryType);
    // Loaded by bare name first, which goes through the resource lookup, and by full path further
    // down; both must find the file.
    CCDictionary* dict = CCDictionary::createWithContentsOfFile("every.plist");
    ASSERT_NE(dict, nullptr);
    // The document has 13 keys; the data, the date and the malformed integer are dropped, which
    // leaves 10.
    EXPECT_EQ(dict->count(), 10u) << "found at the top of the resources";
    dict = CCDictionary::createWithContentsOfFile(path.c_str());
    ASSERT_NE(dict, nullptr);
    // The literal is split because a hex escape takes in every hex digit that follows, and the c
    // of "code" is one. The blanks at both ends belong to the value and must survive.
    EXPECT_EQ(text(dict->objectForKey(std::string("name"))), " \xC3\x9Cn\xC3\xAF" "code & <tags> ");
    EXPECT_EQ(text(dict->objectForKey(std::string("version"))), "3");
    EXPECT_EQ(dict->valueForKey("version")->intValue(), 3);
    EXPECT_EQ(text(dict->objectForKey(std::string("negative"))), "-42");
    // This is 2^64 - 1, beyond the signed 64-bit range, and it must not wrap or be clamped.
    EXPECT_EQ(text(dict->objectForKey(std::string("big"))), "18446744073709551615");
    EXPECT_EQ(text(dict->objectForKey(std::string("ratio"))), "1.5");
    // The text is made from the parsed number, not copied from the file, so 2.0 loses its fraction
    // while 1.5 keeps it.
    EXPECT_EQ(text(dict->objectForKey(std::string("whole"))), "2");
    EXPECT_EQ(text(dict->objectForKey(std::string("on"))), "1");
    EXPECT_EQ(text(dict->objectForKey(std::string("off"))), "0");
    EXPECT_EQ(text(dict->objectForKey(std::string("empty"))), "");
    EXPECT_EQ(dict->objectForKey(std::string("blob")), nullptr) << "data is skipped";
    EXPECT_EQ(dict->objectForKey(std::string("when")), nullptr) << "dates are skipped";
    // Trailing letters reject the whole number; it is not read as 12.
    EXPECT_EQ(dict->objectForKey(std::string("badnumber")), nullptr);
    // A higher count would mean that loading kept a reference nobody releases.
    EXPECT_EQ(dict->retainCount(), 1u);

    CCArray* list = dynamic_cast<CCArray*>(dict->objectForKey(std::string("list")));
    ASSERT_NE(list, nullptr);
    // The file lists five elements. The skipped data leaves no gap, so the dictionary after it
    // moves from index 3 to 2.
    ASSERT_EQ(list->count(), 4u);
    EXPECT_EQ(text(list->objectAtIndex(0)), "one");
    EXPECT_EQ(text(list->objectAtIndex(1)), "2");
    CCDictionary* inner = dynamic_cast<CCDictionary*>(list->objectAtIndex(2));
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(text(inner->objectForKey(std::string("inner"))), "1");
    CCArray* emptyArray = dynamic_cast<CCArray*>(list->objectAtIndex(3));
    // An empty array is a value of its own and stays in the list, unlike the skipped data.
    ASSERT_NE(emptyArray, nullptr);
    EXPECT_EQ(emptyArray->count(), 0u);
    EXPECT_EQ(list->retainCount(), 1u) << "the dictionary holds the only reference";
}

TEST_F(CCPlistTest, UnreadableFilesGiveEmptyContainers)
{
    const std::string arrayFile = resource("list.plist", "<plist><array><string>a</string></array></plist>");
    const std::string dictFile = resource("dict.plist", "<plist><dict><key>a</key><string>b</string></dict></plist>");
    struct Case {
        const char* name;
        std::string path;
    };
    // The second case is well-formed XML with the wrong kind of root, the others cannot be read as
    // XML or are not there. The caller sees the same result for each: an empty dictionary.
    const Case dictCases[] = {
        {"missing", m_dir + "none.plist"},
        {"array file", arrayFile},
        {"malformed", resource("bad.plist", "<plist><dict><key>a</key><string>b</dict>")},
        {"binary form", resource("bin.plist", std::string("bplist00\xD1\x01\x02", 11))},
        {"empty", resource("empty.plist", "")},
    };
    for (const Case& c : dictCases) {
        CCDictionary* dict = CCDictionary::createWithContentsOfFile(c.path.c_str());
        ASSERT_NE(dict, nullptr) << c.name;
        EXPECT_EQ(dict->count(), 0u) << c.name;
    }
    // The same rule the other way round: a dictionary file read as an array is empty, and the
    // array file then shows that a matching root does load.
    CCArray* array = CCArray::createWithContentsOfFile(dictFile.c_str());
    ASSERT_NE(array, nullptr);
    EXPECT_EQ(array->count(), 0u);
    array = CCArray::createWithContentsOfFile(arrayFile.c_str());
    ASSERT_NE(array, nullptr);
    EXPECT_EQ(array->count(), 1u);

    // A key without a value and a value without a key are passed over.
    const char* odd = "<plist><dict><key>lonely</key><key>a</key><string>1</string><string>stray</string>"
                      "<key>b</key><string>2</string><key>last</key></dict></plist>";
    // The parser hands over a reference that the caller must release, so the pointer's deleter
    // calls release instead of delete.
    std::unique_ptr<CCDictionary, void (*)(CCDictionary*)> dict(ccPlistDictionaryFromXml(odd, std::strlen(odd)),
                                                                [](CCDictionary* d) { d->release(); });
    // "lonely" is displaced by the key "a" that follows it, "stray" arrives when "a" has already
    // been used up, and "last" meets the end of the dictionary. Only a and b are stored.
    EXPECT_EQ(dict->count(), 2u);
    EXPECT_EQ(text(dict->objectForKey(std::string("a"))), "1");
    EXPECT_EQ(text(dict->objectForKey(std::string("b"))), "2");
}

// Two dictionaries equal as property lists (strings, arrays, dictionaries).
bool samePlist(CCObject* a, CCObject* b)
{
    // The type of the first object picks the comparison. Anything other than a string, array or
    // dictionary, null included, ends in the failed dictionary casts and counts as different.
    if (auto* sa = dynamic_cast<CCString*>(a)) {
        auto* sb = dynamic_cast<CCString*>(b);
        return sb && sa->m_sString == sb->m_sString;
    }
    if (auto* aa = dynamic_cast<CCArray*>(a)) {
        auto* ab = dynamic_cast<CCArray*>(b);
        if (!ab || aa->count() != ab->count())
            return false;
        for (unsigned i = 0; i < aa->count(); ++i)
            if (!samePlist(aa->objectAtIndex(i), ab->objectAtIndex(i)))
                return false;
        return true;
    }
    auto* da = dynamic_cast<CCDictionary*>(a);
    auto* db = dynamic_cast<CCDictionary*>(b);
    // With equal counts it is enough to look up each key of the first dictionary in the second. A
    // key missing there yields null, which never compares equal.
    if (!da || !db || da->count() != db->count())
        return false;
    CCDictElement* element = nullptr;
    CCDICT_FOREACH(da, element)
    {
        if (!samePlist(element->getObject(), db->objectForKey(std::string(element->getStrKey()))))
            return false;
    }
    return true;
}

TEST_F(CCPlistTest, WriteThenReadRoundTrips)
{
    CCDictionary* dict = CCDictionary::create();
    dict->setObject(CCString::create("plain"), "a");
    // Blanks at the ends, the tab and the line break must all come back, so neither the writer nor
    // the reader may trim or fold white space.
    dict->setObject(CCString::create("  spaced\tand\nlines  "), "ws");
    // Markup characters appear in the key as well as in the value, so both have to be escaped on
    // writing.
    dict->setObject(CCString::create("<&>\"'"), "markup & keys <ok>");
    dict->setObject(CCString::create("\xE2\x82\xAC"), "\xC3\xA9");
    // An empty key with an empty value is still an entry and must not be taken for a missing one.
    dict->setObject(CCString::create(""), "");
    CCArray* array = CCArray::create();
    CCDictionary* nested = CCDictionary::create();
    nested->setObject(CCString::create("deep"), "k");
    nested->setObject(CCArray::create(), "emptyList");
    array->addObject(CCString::create("x"));
    array->addObject(nested);
    array->addObject(CCInteger::create(5));  // skipped
    dict->setObject(array, "list");
    dict->setObject(CCDictionary::create(), "emptyDict");

    const std::string path = m_dir + "out/settings.plist";
    // The folder is made first because writing does not create missing folders; it fails instead.
    std::filesystem::create_directories(m_dir + "out");
    ASSERT_TRUE(dict->writeToFile(path.c_str()));
    EXPECT_EQ(listFolder(m_dir + "out"), std::vector<std::string>{"settings.plist"}) << "no temporary left";

    CCDictionary* back = CCDictionary::createWithContentsOfFile(path.c_str());
    ASSERT_NE(back, nullptr);
    CCArray* backList = dynamic_cast<CCArray*>(back->objectForKey(std::string("list")));
    ASSERT_NE(backList, nullptr);
    EXPECT_EQ(backList->count(), 2u) << "the CCInteger is not written";
    // The CCInteger was never written, so it is taken out of the original too; otherwise the lists
    // would hold 3 and 2 elements and could not be equal.
    array->removeLastObject();
    EXPECT_TRUE(samePlist(dict, back)) << readFileBytes(path);
}

TEST_F(CCPlistTest, ValuesWithoutAPlistFormAreSkipped)
{
    CCDictionary* dict = CCDictionary::create();
    dict->setObject(CCInteger::create(1), "int");
    dict->setObject(CCFloat::create(1.5f), "float");
    dict->setObject(CCDouble::create(2.5), "double");
    dict->setObject(CCBool::create(true), "bool");
    dict->setObject(CCSet::create(), "set");
    dict->setObject(CCString::create("kept"), "text");
    const std::string path = m_dir + "skip.plist";
    // Skipping a value is not an error: the write succeeds although five of the six entries are
    // left out. Numbers are not turned into integer or real tags, even though the reader accepts
    // those.
    ASSERT_TRUE(dict->writeToFile(path.c_str()));
    CCDictionary* back = CCDictionary::createWithContentsOfFile(path.c_str());
    ASSERT_EQ(back->count(), 1u) << readFileBytes(path);
    EXPECT_EQ(text(back->objectForKey(std::string("text"))), "kept");
}

TEST_F(CCPlistTest, IntegerKeysAreWrittenAsDecimalText)
{
    CCDictionary* dict = CCDictionary::create();
    // The cast selects the integer-key form; a bare 0 could also pass for a null pointer.
    dict->setObject(CCString::create("zero"), intptr_t(0));
    dict->setObject(CCString::create("seven"), intptr_t(7));
    dict->setObject(CCString::create("minus"), intptr_t(-3));
    const std::string path = m_dir + "ints.plist";
    ASSERT_TRUE(dict->writeToFile(path.c_str()));
    CCDictionary* back = CCDictionary::createWithContentsOfFile(path.c_str());
    ASSERT_EQ(back->count(), 3u);
    // Property-list keys are text, so the reloaded dictionary is keyed by strings and 7 has to be
    // looked up as "7".
    EXPECT_EQ(back->m_eDictType, CCDictionary::kCCDictStr);
    EXPECT_EQ(text(back->objectForKey(std::string("0"))), "zero");
    EXPECT_EQ(text(back->objectForKey(std::string("7"))), "seven");
    EXPECT_EQ(text(back->objectForKey(std::string("-3"))), "minus");
}

TEST_F(CCPlistTest, FailedWritesLeaveNothingBehind)
{
    CCDictionary* dict = CCDictionary::create();
    dict->setObject(CCString::create("v"), "k");
    // Each of these three fails for a different reason: a missing parent folder, an empty name,
    // and a path that is itself a folder.
    EXPECT_FALSE(dict->writeToFile((m_dir + "no/such/folder/x.plist").c_str()));
    EXPECT_FALSE(dict->writeToFile(""));
    EXPECT_FALSE(dict->writeToFile(m_dir.c_str())) << "a folder is not a file name";

    // Replacing an existing file keeps the old contents until the rename.
    const std::string path = m_dir + "keep.plist";
    // The target already exists here, so the write has to replace it and not refuse.
    writeFileBytes(path, "old");
    ASSERT_TRUE(dict->writeToFile(path.c_str()));
    EXPECT_NE(readFileBytes(path), "old");

    // A dictionary that holds itself cannot be written.
    CCDictionary* loop = CCDictionary::create();
    loop->setObject(loop, "self");
    // The writer has to notice the cycle and give up, since following it would never end, and no
    // partial file may remain.
    EXPECT_FALSE(loop->writeToFile((m_dir + "loop.plist").c_str()));
    EXPECT_FALSE(std::filesystem::exists(m_dir + "loop.plist"));
    // A dictionary holds a reference to its values, so this one keeps itself alive until the entry
    // is removed.
    loop->removeObjectForKey(std::string("self"));
    // The full listing also catches leftovers that the single checks miss, such as temporary files
    // or a folder made for the failed path.
    EXPECT_EQ(listFolder(m_dir), (std::vector<std::string>{"keep.plist", "res"}));
}

} // namespace
} // namespace engine2d::test
