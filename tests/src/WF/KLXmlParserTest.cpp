/*
 * Pins down how KLXmlParser reads a document one level at a time: next() moves to the next element
 * of a level, the getters describe that element, and getChildParser() opens its content as a level
 * of its own. Most tests build a parser over bytes in memory with parserOf() and compare its
 * answers with plain strings made by str(). A table drives the single-level cases with their exact
 * error texts, and separate tests cover attributes, nesting, loading and files. Two tests mutate
 * documents at random from a printed seed, and one of them compares child parsers with new parsers
 * over the same content.
 */
#include "KLXmlParser.h"
#include "VLTestSupport.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <ostream>
#include <random>
#include <string>
#include <vector>

namespace {

// Copies byte for byte, with no terminator and no decoding, so the array length is exactly
// text.size() and empty text gives an array of length 0.
WFArray<char> bytesOf(const std::string& text)
{
    WFArray<char> bytes(static_cast<int>(text.size()));
    for (size_t i = 0; i < text.size(); ++i)
        bytes[static_cast<int>(i)] = text[i];
    return bytes;
}

std::string str(const WFString& text) { return text.toBytes(); }

std::string str(const WFArray<char>& bytes)
{
    // A negative length would become a huge size_t in the constructor below. The empty result does
    // not tell null content from empty content, so level() and dump() ask isNull() before they
    // call this.
    if (bytes.length <= 0)
        return std::string();
    return std::string(bytes.data(), static_cast<size_t>(bytes.length));
}

// The parser gets an array made by bytesOf(), so the source string may be a temporary that is gone
// after this call.
WFPtr<KLXmlParser> parserOf(const std::string& text)
{
    return WFPtr<KLXmlParser>(new KLXmlParser(bytesOf(text)));
}

// Reads one level: "name" for a self-closing element, "name{content}" for one
// with content, and "!error" when reading stopped on an error.
std::string level(const std::string& text)
{
    WFPtr<KLXmlParser> parser = parserOf(text);
    std::string out;
    while (parser->next()) {
        if (!out.empty())
            out += ",";
        out += str(parser->getName());
        // Appended piece by piece: GCC 12's -Wrestrict misreads a literal
        // added to a temporary string.
        if (!parser->getContent().isNull()) {
            // Null content and empty content print differently: <a/> gives "a", while <a></a> has
            // content of length 0 and gives "a{}".
            out += '{';
            out += str(parser->getContent());
            out += '}';
        }
    }
    // next() returns false both at the end of a level and on an error, so only the error text
    // tells them apart. Elements read before the error stay in the output: <b/> followed by an
    // open comment gives "b,!" and the message.
    if (parser->getError().length() > 0) {
        out += out.empty() ? "!" : ",!";
        out += str(parser->getError());
    }
    return out;
}

// One row: a source text and the string level() must return for it. Both pointers refer to string
// literals, so copies of a row stay valid for the whole run.
struct LevelCase {
    const char* source;
    const char* expected;
};

// GoogleTest finds this overload through the argument's namespace and shows the source text for a
// parameter, where it would otherwise dump the bytes of the struct.
void PrintTo(const LevelCase& c, std::ostream* out) { *out << "'" << c.source << "'"; }

// Holds no state; it gives each table row a test of its own, so a failing row does not stop the
// others.
class KLXmlParserLevel : public ::testing::TestWithParam<LevelCase> {};

TEST_P(KLXmlParserLevel, ReadsElementsOfOneLevel)
{
    EXPECT_EQ(level(GetParam().source), GetParam().expected) << "source: " << GetParam().source;
}

// Content comes back raw, so comments and CDATA stay in it, but a closing tag inside them or
// inside a quoted value does not end the element. Elements of the same name are counted: in
// <a><a></a></a> the first </a> closes the inner a and the content is <a></a>. With one </a> fewer
// the outer tag is reported as missing its closing tag, while a nested <a/> adds nothing to the
// count. An open quote hides the > after it, which is why <a x="> has no complete tag.
const LevelCase kLevelCases[] = {
    // Declarations, comments, CDATA and document type are skipped whole.
    {"<?xml version=\"1.0\"?><a/>", "a"},
    {"<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>\n<!DOCTYPE score-partwise PUBLIC "
     "\"-//Recordare//DTD MusicXML 3.1 Partwise//EN\" \"http://www.musicxml.org/dtds/partwise.dtd\">\n<a/>",
     "a"},
    {"<!-- <b/> --><a/>", "a"},
    {"<!DOCTYPE x [ <!ENTITY e \"<b/>\"> <!-- ] > --> ]><a/>", "a"},
    {"<![CDATA[<b/> ]] >]]><a/>", "a"},
    {"<?pi <b/> ?><a/>", "a"},
    {"< !-- x --><a/>", "a"},
    {"< !-- a > b --><a/>", "a"},
    {"< !-- a --- > b --><a/>", "a"},
    {"</stray><a/>", "a"},
    {"text before <a/> text > after", "a"},
    // Content and nesting.
    {"<a><a></a></a>", "a{<a></a>}"},
    {"<a><a x=\"1\"></a></a>", "a{<a x=\"1\"></a>}"},
    {"<a><a/></a>", "a{<a/>}"},
    {"<a><a x=\"1\"/></a><b/>", "a{<a x=\"1\"/>},b"},
    {"<a></a>", "a{}"},
    {"<a><!-- </a> --></a>", "a{<!-- </a> -->}"},
    {"<a><![CDATA[</a>]]></a>", "a{<![CDATA[</a>]]>}"},
    {"<a><b x=\"</a>\"/></a>", "a{<b x=\"</a>\"/>}"},
    {"<a><ab></ab></a>", "a{<ab></ab>}"},
    {"<ab><a></a></ab>", "ab{<a></a>}"},
    {"<a>x</ a ></a>", "a{x}"},
    {"<a>x< / a\t>", "a{x}"},
    {"<a>x</a y></a>", "a{x</a y>}"},
    {"<note>\n  <pitch><step>C</step></pitch>\n</note><rest/>", "note{\n  <pitch><step>C</step></pitch>\n},rest"},
    // White space inside tags.
    {"<a\tb=\"1\"/>", "a"},
    {"<a\r\n b = '1'\n/>", "a"},
    {"<a / >", "a"},
    {"<a\n>x</a\n>", "a{x}"},
    // Errors.
    {"<1a>", "!SYNTAX - Element name must start with letter - <1a>"},
    {"<note x=1>", "!SYNTAX - Expecting open quotes after equals sign for attrib name 'x' in element - <note x=1>"},
    {"<a b c=\"1\">", "!SYNTAX - Expecting '=' after attribute name 'b' in element - <a b c=\"1\">"},
    {"<a / b>", "!SYNTAX - / must be ultimately followed by > in element - <a / b>"},
    {"<a x=\"1\" / b>", "!SYNTAX - / must be ultimately followed by > in element - <a x=\"1\" / b>"},
    {"<a x=\"1\" 2>", "!SYNTAX - Attribute name must start with letter in element - <a x=\"1\" 2>"},
    {"<a", "!UNKNOWN - No complete tag found"},
    {"<", "!UNKNOWN - No complete tag found"},
    {"<a x=\">", "!UNKNOWN - No complete tag found"},
    {"<a>", "!SYNTAX - missing closing tag for - <a>"},
    {"<a><a></a>", "!SYNTAX - missing closing tag for - <a>"},
    {"<a><!-- </a>", "!SYNTAX - missing closing tag for - <a>"},
    {"<a>x</a/>", "!SYNTAX - multiple / found in closing tag for - <a>"},
    {"<b/><!-- open", "b,!Your comment is malformed. Reached end before proper closing tag found"},
    {"<![CDATA[ open", "!UNKNOWN - No complete tag found"},
    {"<?pi open", "!UNKNOWN - No complete tag found"},
    {"< !->", "!Your comment is malformed"},
    {"< !-- open > ", "!Your comment is malformed. Reached end before proper closing tag found"},
    {"", ""},
    {"   \n", ""},
};

INSTANTIATE_TEST_SUITE_P(KLXmlParser, KLXmlParserLevel, ::testing::ValuesIn(kLevelCases),
                         [](const ::testing::TestParamInfo<LevelCase>& info) {
                             // Test names may hold only letters, digits and underscores, so the
                             // source text cannot serve. The index is the row's zero-based place,
                             // so a row added in the middle renames the tests after it.
                             return "case" + std::to_string(info.index);
                         });

} // namespace

// A value ends only at the kind of quote that opened it. So b keeps both the > and the single
// quote, c keeps its double quotes, and the tag does not end at the > inside b. Blanks around the
// equals sign belong to neither name nor value.
TEST(KLXmlParser, AttributesWithQuotesAndBlanks)
{
    WFPtr<KLXmlParser> parser = parserOf("<a b = \"x>'y\" c='\"q\"' >body</a>");
    ASSERT_TRUE(parser->next()) << str(parser->getError());
    EXPECT_EQ(parser->getAttributeCount(), 2);
    EXPECT_EQ(str(parser->getAttribute(L"b")), "x>'y");
    EXPECT_EQ(str(parser->getAttribute(L"c")), "\"q\"");
    // Indexes follow the order in the source: b is 0 and c is 1.
    EXPECT_EQ(str(parser->getAttributeName(1)), "c");
    EXPECT_EQ(str(parser->getAttributeValue(0)), "x>'y");
    EXPECT_EQ(str(parser->getContent()), "body");
    // The tag text starts after the < and runs through the closing >, with blanks and quotes left
    // as written.
    EXPECT_EQ(str(parser->getTag()), "a b = \"x>'y\" c='\"q\"' >");
    EXPECT_EQ(parser->getStatus(), 0);
}

TEST(KLXmlParser, AbsentAndRepeatedAttributes)
{
    WFPtr<KLXmlParser> parser = parserOf("<a k=\"1\" k=\"2\"/>");
    ASSERT_TRUE(parser->next());
    EXPECT_EQ(str(parser->getAttribute(L"k")), "1") << "the first of two";
    // An absent attribute has length 0, just as one written x="" does, so the length alone does
    // not show whether the attribute was there.
    WFString absent = parser->getAttribute(L"none");
    EXPECT_EQ(absent.length(), 0);
    EXPECT_FALSE(absent.isNull()) << "the empty literal";
    // With two attributes written, 2 is the first index past the end. Indexes outside the arrays,
    // on either side, give an empty string.
    EXPECT_EQ(parser->getAttributeName(2).length(), 0);
    EXPECT_EQ(parser->getAttributeName(-1).length(), 0);
}

TEST(KLXmlParser, ArraysHoldExactlyTheAttributesRead)
{
    // '=' bytes inside names, values and quotes do not size anything. Here
    // the quotes pair up so that the last one is never closed: the tag has no
    // end, is refused, and no attribute is held.
    WFPtr<KLXmlParser> parser = parserOf("<a b\"=\"c\"=\"1\" d=\"==\"/>");
    // The tag holds seven double quotes. They pair up as 1-2, 3-4 and 5-6, and the seventh opens a
    // value that swallows the /> and runs to the end of the text.
    EXPECT_FALSE(parser->next());
    EXPECT_EQ(parser->getAttributeCount(), 0);
    EXPECT_EQ(parser->getAttributeName(0).length(), 0);
    WFPtr<KLXmlParser> values = parserOf("<a x=\"=\" y=\"a=b=c\"/>");
    ASSERT_TRUE(values->next());
    // The tag has five equals signs but only two of them join a name to a value, so the count is 2
    // and index 2 holds nothing.
    EXPECT_EQ(values->getAttributeCount(), 2);
    EXPECT_EQ(values->getAttributeName(2).length(), 0);
}

TEST(KLXmlParser, TagWithoutEqualsKeepsEarlierAttributeArrays)
{
    WFPtr<KLXmlParser> parser = parserOf("<a x=\"1\" y=\"2\"/><b/>");
    ASSERT_TRUE(parser->next());
    EXPECT_EQ(parser->getAttributeCount(), 2);
    ASSERT_TRUE(parser->next());
    // The second tag resets the count but leaves the first tag's arrays in place, so index 0 still
    // answers "x". Code that walks attributes by index must therefore stop at getAttributeCount(),
    // as dump() does.
    EXPECT_EQ(parser->getAttributeCount(), 0);
    EXPECT_EQ(str(parser->getAttributeName(0)), "x");
    EXPECT_EQ(parser->getAttribute(L"x").length(), 0) << "only the first count attributes are searched";
}

TEST(KLXmlParser, ChildParsersReadNestedLevels)
{
    WFPtr<KLXmlParser> root = parserOf(
        "<?xml version=\"1.0\"?>\n<score-partwise version=\"3.1\">\n"
        "  <!-- <part id=\"hidden\"/> -->\n"
        "  <part id=\"P1\">\n    <measure number=\"1\"><note><duration> 4 </duration></note></measure>\n"
        "  </part>\n</score-partwise>\n");
    ASSERT_TRUE(root->next());
    EXPECT_EQ(str(root->getName()), "score-partwise");
    WFPtr<KLXmlParser> parts = root->getChildParser();
    ASSERT_TRUE(parts.get());
    ASSERT_TRUE(parts->next());
    EXPECT_EQ(str(parts->getAttribute(L"id")), "P1");
    // Taken while P1 is the current element, because the next call moves parts on to the end of
    // its level. P1 is also the only part seen, since the other one sits inside a comment.
    WFPtr<KLXmlParser> measures = parts->getChildParser();
    EXPECT_FALSE(parts->next());
    EXPECT_EQ(parts->getError().length(), 0);
    // Drops this test's references to both ancestors before the child is read, so measures must
    // itself keep alive whatever bytes it still needs.
    parts = WFPtr<KLXmlParser>();
    root = WFPtr<KLXmlParser>();
    ASSERT_TRUE(measures.get());
    ASSERT_TRUE(measures->next());
    WFPtr<KLXmlParser> notes = measures->getChildParser();
    ASSERT_TRUE(notes->next());
    WFPtr<KLXmlParser> fields = notes->getChildParser();
    ASSERT_TRUE(fields->next());
    // The content is " 4 ", so this also shows that toInt() accepts blanks around the digits.
    EXPECT_EQ(KLXmlParser::toInt(KLXmlParser::bytesToString(fields->getContent())), 4)
        << "a child reads on after its parents are gone";
    EXPECT_FALSE(measures->next());
    EXPECT_FALSE(measures->next()) << "the end of a level stays the end";
}

// A self-closing element has null content and no child parser, so callers must check the pointer
// before using it. An element with empty content gives a loaded child whose first next() returns
// false with no error.
TEST(KLXmlParser, SelfClosingAndEmptyContent)
{
    WFPtr<KLXmlParser> parser = parserOf("<a/><b></b>");
    ASSERT_TRUE(parser->next());
    EXPECT_TRUE(parser->getContent().isNull());
    EXPECT_EQ(parser->getChildParser().get(), nullptr);
    ASSERT_TRUE(parser->next());
    WFArray<char> content = parser->getContent();
    EXPECT_FALSE(content.isNull());
    EXPECT_EQ(content.length, 0);
    WFPtr<KLXmlParser> child = parser->getChildParser();
    ASSERT_TRUE(child.get());
    EXPECT_TRUE(child->isLoaded());
    EXPECT_FALSE(child->next());
    EXPECT_EQ(child->getError().length(), 0);
}

TEST(KLXmlParser, UnloadedParserAnswersNotLoaded)
{
    // A path that cannot be opened leaves a parser that is not loaded, and each getter called
    // below must still answer.
    KLXmlParser* raw = new KLXmlParser(WFString(L"/nonexistent/score.xml"), false);
    WFPtr<KLXmlParser> parser(raw);
    EXPECT_FALSE(parser->isLoaded());
    EXPECT_FALSE(parser->next());
    // Minus one means not loaded, as opposed to 0 for an element without attributes. A loop with i
    // < count runs zero times for both.
    EXPECT_EQ(parser->getAttributeCount(), -1);
    EXPECT_EQ(parser->getName().length(), 0);
    EXPECT_EQ(parser->getStatus(), -1);
    EXPECT_TRUE(parser->getTag().isNull());
    EXPECT_EQ(parser->getError().length(), 0);

    WFPtr<KLXmlParser> empty(new KLXmlParser());
    // Reading before any text is set does not spoil the parser: setText() still loads it, and the
    // next read starts at the first element.
    EXPECT_FALSE(empty->next());
    EXPECT_TRUE(empty->setText(WFString(L"<a/>")));
    EXPECT_FALSE(empty->setText(WFString(L"<b/>"))) << "a loaded parser is never reloaded";
    // Loading alone leaves the status at -1. AttributesWithQuotesAndBlanks sees 0 once next() has
    // read an element.
    EXPECT_EQ(empty->getStatus(), -1);
    ASSERT_TRUE(empty->next());
    // The answer is a, not b, so the refused second text left the first one in place.
    EXPECT_EQ(str(empty->getName()), "a");
}

TEST(KLXmlParser, ReadsFilesWholeIncludingNonAsciiPaths)
{
    std::string dir = ::testing::TempDir();
    // The accented letters are written as UTF-8 bytes, C3 A9 each. The process id keeps test
    // processes running at the same time from sharing a file.
    std::string path = dir + "/parser-\xC3\xA9t\xC3\xA9-" + std::to_string(getpid()) + ".xml";
    std::string text = "<a x=\"\xC3\xA9\"/><b>1</b>";
    FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_TRUE(file);
    std::fwrite(text.data(), 1, text.size(), file);
    // Must come before the parser opens the path, since the written bytes may still sit in the
    // stdio buffer until the close.
    std::fclose(file);

    WFPtr<KLXmlParser> parser(new KLXmlParser(WFString(path.c_str()), true));
    ASSERT_TRUE(parser->isLoaded());
    ASSERT_TRUE(parser->next());
    WFString value = parser->getAttribute(L"x");
    // The one accented letter is stored as the two bytes C3 A9, and each byte becomes a character
    // of its own, so the length is 2 and the first character is 0xC3.
    ASSERT_EQ(value.length(), 2) << "bytes, not decoded characters";
    EXPECT_EQ(value.charAt(0), 0xC3);
    ASSERT_TRUE(parser->next());
    EXPECT_EQ(str(parser->getContent()), "1");
    std::remove(path.c_str());

    std::string emptyPath = dir + "/parser-empty-" + std::to_string(getpid()) + ".xml";
    // Opening for writing and closing at once leaves a file of zero bytes.
    std::fclose(std::fopen(emptyPath.c_str(), "wb"));
    WFPtr<KLXmlParser> empty(new KLXmlParser(WFString(emptyPath.c_str()), false));
    EXPECT_TRUE(empty->isLoaded()) << "zero bytes is a level with no elements";
    EXPECT_FALSE(empty->next());
    std::remove(emptyPath.c_str());

    // On Linux a folder can be opened for reading even though reading from it fails, so a
    // successful open is not enough to count as loaded.
    WFPtr<KLXmlParser> folder(new KLXmlParser(WFString(dir.c_str()), false));
    EXPECT_FALSE(folder->isLoaded());
    // 0x263A is more than one byte can hold, so this path has no form with one byte per character.
    // The final 0 ends the string.
    const wchar_t wide[] = {'/', 't', 'm', 'p', '/', 0x263A, 0};
    WFPtr<KLXmlParser> unnarrowable(new KLXmlParser(WFString(wide), false));
    EXPECT_FALSE(unnarrowable->isLoaded());
}

// Walks every level of a document; returns the number of elements and the
// first error met.
static int walk(const WFPtr<KLXmlParser>& root, std::string& firstError)
{
    int elements = 0;
    // An explicit stack instead of recursion, so deep nesting costs heap memory and not call
    // stack. A level is read to its end before its children are, and the last child pushed is read
    // first.
    std::vector<WFPtr<KLXmlParser>> stack{root};
    while (!stack.empty()) {
        // Copied before pop_back() destroys the stack's own pointer.
        WFPtr<KLXmlParser> parser = stack.back();
        stack.pop_back();
        while (parser->next()) {
            ++elements;
            // Self-closing elements give null here and have no level to visit.
            if (WFPtr<KLXmlParser> child = parser->getChildParser(); child.get())
                stack.push_back(child);
        }
        // First means first in visiting order, which need not be first in the text. An error ends
        // only its own level, and the levels already on the stack are still read.
        if (firstError.empty() && parser->getError().length() > 0)
            firstError = str(parser->getError());
    }
    return elements;
}

TEST(KLXmlParser, ReadsEveryLevelOfRealMusicXmlFiles)
{
    VL_REQUIRE_TESTDATA(suite, "musicxml-suite/xmlFiles");
    VL_REQUIRE_TESTDATA(gift, "notation-export/Unclaimed_Gift");
    std::vector<std::string> paths = {(gift / "Unclaimed_Gift.musicxml").string()};
    // Visits only the folder itself, not its subfolders, and in no fixed order, so the checks
    // below print the path.
    for (const auto& entry : std::filesystem::directory_iterator(suite))
        if (entry.path().extension() == ".xml")
            paths.push_back(entry.path().string());
    // The count includes the one file listed by name above, so at least 79 must come from the
    // suite folder. Without this a nearly empty folder would pass.
    ASSERT_GE(paths.size(), 80u) << "suite incomplete under " << suite;
    for (const std::string& path : paths) {
        WFPtr<KLXmlParser> root(new KLXmlParser(WFString(path.c_str()), false));
        ASSERT_TRUE(root->isLoaded()) << path;
        std::string error;
        int elements = walk(root, error);
        EXPECT_EQ(error, "") << path;
        // A parser that found nothing would also report no error, so the element count shows that
        // the file was really read.
        EXPECT_GT(elements, 10) << path;
    }
}

TEST(KLXmlParser, CommentedOutNotesAreNotRead)
{
    // A comment holding a whole element sits between two real ones.
    std::string error;
    // Reading the commented note and its step as well would give 7 elements.
    int elements = walk(parserOf("<m><note><step>C</step></note>\n<!-- <note><step>D</step></note> -->\n"
                                 "<note><step>E</step></note></m>"),
                        error);
    EXPECT_EQ(error, "");
    EXPECT_EQ(elements, 5) << "m, two notes, two steps";
}

TEST(KLXmlParser, HostileInputNeverFaults)
{
    // Random mutations of a small document; run under the sanitizers this
    // catches reads outside the buffers. The seed is printed for replay.
    const std::string seedText =
        "<?xml version=\"1.0\"?><!DOCTYPE s [<!ENTITY e \"x\">]><s a='1' b = \"2\"><!-- c --><p id=\"P\">"
        "<m n=\"1\"><![CDATA[<x>]]><note/><note>t</note></m></p></s>";
    const char alphabet[] = "<>/!?-='\" \t\nabp[]";
    const unsigned seed = vltest::testSeed();
    std::mt19937 random(seed);
    SCOPED_TRACE("seed " + std::to_string(seed));
    for (int round = 0; round < 3000; ++round) {
        std::string text = seedText;
        int edits = 1 + static_cast<int>(random() % 6);
        for (int e = 0; e < edits; ++e) {
            // May equal text.size(). That position is valid for insert() and substr() but has no
            // character to erase, hence the test in case 1.
            size_t at = random() % (text.size() + 1);
            switch (random() % 3) {
            case 0:
                // sizeof counts the literal's closing zero, and the minus one keeps that zero out
                // of the draw.
                text.insert(at, 1, alphabet[random() % (sizeof alphabet - 1)]);
                break;
            case 1:
                if (at < text.size())
                    text.erase(at, 1);
                break;
            default:
                // Cuts off everything from the drawn position on; position 0 leaves an empty
                // document.
                text = text.substr(0, at);
                break;
            }
        }
        std::vector<WFPtr<KLXmlParser>> stack{parserOf(text)};
        int reads = 0;
        // The limit bounds the work of a round. The 1000th element read ends the inner loop and
        // then this one, and levels still on the stack are dropped unread.
        while (!stack.empty() && reads < 1000) {
            WFPtr<KLXmlParser> parser = stack.back();
            stack.pop_back();
            while (parser->next() && ++reads < 1000) {
                // The result is dropped on purpose: only the search through the attributes matters
                // here.
                parser->getAttribute(L"id");
                if (WFPtr<KLXmlParser> child = parser->getChildParser(); child.get())
                    stack.push_back(child);
            }
        }
    }
}

// Everything one level gives, and recursively its children's levels, read
// through getChildParser() (which reuses what the enclosing element's search
// for its end found) or, with fresh, through a new parser over a copy of
// each content (which searches every end itself).
std::string dump(const WFPtr<KLXmlParser>& parser, bool fresh, int depth = 0)
{
    std::string out;
    int reads = 0;
    // At most 199 elements of a level are written. Both ways of reading stop at the same count, so
    // long levels can still be compared.
    while (parser->next() && ++reads < 200) {
        // Appended piece by piece: GCC 12's -Wrestrict misreads a literal
        // added to a temporary string.
        out += '<';
        out += str(parser->getName());
        out += " tag=";
        out += str(parser->getTag());
        for (int i = 0; i < parser->getAttributeCount(); ++i) {
            out += ' ';
            out += str(parser->getAttributeName(i));
            out += '=';
            out += str(parser->getAttributeValue(i));
        }
        WFArray<char> content = parser->getContent();
        // The continue also protects the recursion below, because getChildParser() gives null for
        // a self-closing element and dump() uses its parser unchecked.
        if (content.isNull()) {
            out += "/>";
            continue;
        }
        out += ">{";
        out += str(content);
        out += '}';
        // Limits the recursion: levels 0 to 30 are written, and content at level 30 still appears
        // as raw text without being opened.
        if (depth < 30) {
            // The fresh parser works on a new copy of the content bytes and shares nothing with
            // its parent. The child is read to its end before the parent moves on.
            WFPtr<KLXmlParser> child =
                fresh ? WFPtr<KLXmlParser>(new KLXmlParser(bytesOf(str(content)))) : parser->getChildParser();
            out += dump(child, fresh, depth + 1);
        }
        out += "</>";
    }
    // Written even when there is no error, so a level ends in "!;" or in its message, and two
    // readings that differ only in the error do not compare equal.
    out += '!';
    out += str(parser->getError());
    out += ';';
    return out;
}

TEST(KLXmlParser, ChildLevelsReadAsFreshParsersDo)
{
    // Documents with nesting, same-name nesting, self-closing elements,
    // skipped markup and quoted '>' and '<'; then random mutations of them
    // (stray and unmatched closing tags, doubled slashes, cut text).
    const std::vector<std::string> seeds = {
        "<s><p id=\"P\"><m n=\"1\"><note><pitch><step>C</step></pitch></note><note/></m></p></s>",
        "<a><a><a x='>'/><a>t</a></a><b></b></a><a>2</a>",
        "<r><!-- <x> --><![CDATA[</r>]]><?pi <y>?><q v=\"<z>\"></q></r>",
        "<r>< b ></b><c/ ></c><d></ d></d></r><e></e/></e>",
        "<x><y><x></y></x></x><z></z>",
    };
    const char alphabet[] = "<>/!?-='\" \tabxyz";
    const unsigned seed = vltest::testSeed();
    std::mt19937 random(seed);
    SCOPED_TRACE("seed " + std::to_string(seed));
    // Each side gets a parser of its own, because dump() reads its parser to the end.
    for (const std::string& text : seeds)
        EXPECT_EQ(dump(parserOf(text), false), dump(parserOf(text), true)) << text;
    for (int round = 0; round < 4000; ++round) {
        // A copy, so the edits of one round do not carry over to the next.
        std::string text = seeds[random() % seeds.size()];
        int edits = 1 + static_cast<int>(random() % 5);
        for (int e = 0; e < edits; ++e) {
            size_t at = random() % (text.size() + 1);
            switch (random() % 4) {
            // Two of the four draws insert a character, so insertions make up about half of the
            // edits.
            case 0:
            case 1:
                text.insert(at, 1, alphabet[random() % (sizeof alphabet - 1)]);
                break;
            case 2:
                if (at < text.size())
                    text.erase(at, 1);
                break;
            default: {
                // A copy of a stretch elsewhere: repeats tags.
                size_t from = random() % (text.size() + 1);
                // Copies 0 to 11 bytes. substr() shortens a stretch that runs past the end and
                // gives an empty string when it starts there, so no range check is needed.
                text.insert(at, text.substr(from, random() % 12));
                break;
            }
            }
        }
        // Stops at the first mismatch and prints the mutated text, which can then be replayed
        // without the seed.
        ASSERT_EQ(dump(parserOf(text), false), dump(parserOf(text), true)) << text;
    }
}

// The neighbours differ by one value, by order, by an empty value with a third attribute, and by
// having none, so anything wrongly kept from the tag before would show.
TEST(KLXmlParser, SiblingsWithLikeAttributesKeepTheirOwnValues)
{
    WFPtr<KLXmlParser> parser =
        parserOf("<a x=\"1\" y=\"2\"/><a x=\"1\" y=\"3\"/><a y=\"1\" x=\"1\"/><a x=\"\" y=\"2\" z=\"4\"/><a/>");
    std::vector<std::string> seen;
    while (parser->next()) {
        std::string line;
        for (int i = 0; i < parser->getAttributeCount(); ++i)
            line += str(parser->getAttributeName(i)) + "=" + str(parser->getAttributeValue(i)) + ";";
        // Adds the lookup by name after the list by index, so both ways of reading an attribute
        // are checked on each element.
        seen.push_back(line + "x:" + str(parser->getAttribute(L"x")));
    }
    // In the fourth entry x is present but empty, giving "x=;" in the list and nothing after "x:".
    // The last element has no attributes, so only the empty lookup is left.
    EXPECT_EQ(seen, (std::vector<std::string>{"x=1;y=2;x:1", "x=1;y=3;x:1", "y=1;x=1;x:1", "x=;y=2;z=4;x:",
                                              "x:"}));
}
