/*
 * Turns a partwise MusicXML score, taken from a path or from memory, into an MxlScore of parts,
 * measures and note entries. Both routes meet in read, which unpacks an archive, turns UTF-16 into
 * UTF-8, checks well-formedness and then walks the elements. The methods nest as the elements do
 * and step through nextChild, which records the first reader failure and from then on ends their
 * loops. Members hold what outlasts one element: the divisions in force, running layouts, the
 * position for messages and the entry counter. Fatal faults give an error text and a null result,
 * while lesser ones become warnings.
 */
#include "VLMxlParser.h"

#include "MxlArchive.h"
#include "MxlNumbers.h"
#include "MxlTrace.h"
#include "MxlWellFormed.h"

#include <cctype>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>

#include <sys/stat.h>

namespace {

// Largest score file read at all.
constexpr size_t kMaxFileSize = 256u << 20;

// Whether the text is the literal; the lengths are compared first.
template <size_t N>
bool is(const std::string& text, const char (&literal)[N])
{
    // N counts the literal's closing NUL, so the text has to be N - 1 bytes long. The length test
    // comes first, which keeps memcmp inside the text.
    return text.size() == N - 1 && std::memcmp(text.data(), literal, N - 1) == 0;
}
// Refuses a plain char pointer at compile time; without this overload it would quietly become a
// temporary std::string, which must not be built from null.
template <size_t N>
bool is(const char* text, const char (&literal)[N]) = delete;

std::string nameOf(const WFPtr<KLXmlParser>& reader)
{
    return reader->getName().toBytes();
}

std::string contentOf(const WFPtr<KLXmlParser>& reader)
{
    int32_t count = 0;
    const char* bytes = reader->contentBytes(count);
    // The byte count decides the length, so NULs inside the content are kept. A count of 0 or less
    // gives an empty string without touching the pointer.
    return count > 0 ? std::string(bytes, static_cast<size_t>(count)) : std::string();
}

std::string attributeOf(const WFPtr<KLXmlParser>& reader, const wchar_t* name)
{
    // Callers take an empty result as "attribute not given", so an attribute written as \"\" is
    // handled like a missing one.
    return reader->getAttribute(WFString(name)).toBytes();
}

// The integer reading of the support library over a byte string.
int32_t toInt(const std::string& text)
{
    return KLXmlParser::toInt(text.data(), static_cast<int32_t>(text.size()));
}

int32_t contentInt(const WFPtr<KLXmlParser>& reader)
{
    // As the content turned into text: the bytes from the first NUL on
    // become NULs, which count as blanks.
    int32_t count = 0;
    const char* bytes = reader->contentBytes(count);
    if (const void* nul = count > 0 ? std::memchr(bytes, 0, static_cast<size_t>(count)) : nullptr)
        count = static_cast<int32_t>(static_cast<const char*>(nul) - bytes);
    // Only the bytes before the first NUL are handed on, since count was cut back to that place
    // above.
    return KLXmlParser::toInt(bytes, count);
}

// A time signature's beats may be a sum ("3+2"): the parts are added.
int32_t beatsOf(const std::string& text)
{
    if (text.find('+') == std::string::npos)
        return toInt(text);
    // The sum is kept in 64 bits so that many large parts cannot wrap before mxlSat32 brings it
    // back to 32 bits. For "3+2" the loop adds 3, moves past the plus sign, adds 2 and stops with
    // 5.
    int64_t sum = 0;
    size_t from = 0;
    for (;;) {
        size_t plus = text.find('+', from);
        sum += toInt(text.substr(from, plus == std::string::npos ? std::string::npos : plus - from));
        if (plus == std::string::npos)
            break;
        // With a plus sign at the very end, from equals the text's size; substr accepts that and
        // yields an empty last part.
        from = plus + 1;
    }
    return mxlSat32(sum);
}

// Some programs write MusicXML as UTF-16 with a byte-order mark; the reader
// works on UTF-8 bytes.
bool utf16ToUtf8(const char* data, size_t length, std::string* out, std::string* problem)
{
    // The caller must pass at least the two bytes of the byte-order mark, as bytes[0] is read
    // below without a length test. read does so. The output is meaningful only when the result is
    // true, since it may be partly filled on failure.
    if (length % 2 != 0) {
        *problem = "UTF-16 text with an odd number of bytes";
        return false;
    }
    const auto* bytes = reinterpret_cast<const unsigned char*>(data);
    // The mark FF FE means that the low byte of a unit comes first, FE FF that the high byte does.
    bool little = bytes[0] == 0xFF;
    auto unit = [&](size_t i) -> uint32_t {
        return little ? bytes[i] | (bytes[i + 1] << 8) : (bytes[i] << 8) | bytes[i + 1];
    };
    out->clear();
    // One output byte per input unit is enough for ASCII; other text makes the string grow beyond
    // this.
    out->reserve(length / 2);
    // Starting at 2 leaves the byte-order mark out of the output, so the XML check sees the markup
    // first.
    for (size_t i = 2; i < length; i += 2) {
        uint32_t c = unit(i);
        if (c >= 0xD800 && c <= 0xDBFF) {
            // A high surrogate at the end of the text has no partner to read; the stand-by 0 lies
            // outside the low range and leads to the unpaired error below.
            uint32_t low = i + 3 < length ? unit(i + 2) : 0;
            if (low < 0xDC00 || low > 0xDFFF) {
                *problem = "UTF-16 text with an unpaired surrogate at byte " + std::to_string(i);
                return false;
            }
            // Joins the pair into one code point. For D834 DD1E this is 0x10000 + (0x34 << 10) +
            // 0x11E = 0x1D11E, written below as F0 9D 84 9E.
            c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
            // Skips the low half, which has been used; otherwise the next round would report it as
            // unpaired.
            i += 2;
        } else if (c >= 0xDC00 && c <= 0xDFFF) {
            *problem = "UTF-16 text with an unpaired surrogate at byte " + std::to_string(i);
            return false;
        }
        if (c < 0x80) {
            out->push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            // Two-byte form: the top five bits go in the first byte and the low six in the second,
            // so U+00E9 becomes C3 A9.
            out->push_back(static_cast<char>(0xC0 | (c >> 6)));
            out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            out->push_back(static_cast<char>(0xE0 | (c >> 12)));
            out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            out->push_back(static_cast<char>(0xF0 | (c >> 18)));
            out->push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
            out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return true;
}

int32_t satAdd(int32_t a, int64_t b)
{
    // The sum is formed in 64 bits, so a coordinate near the 32-bit limit does not overflow before
    // mxlSat32 sees it.
    return mxlSat32(static_cast<int64_t>(a) + b);
}

} // namespace

// A currentPart or currentMeasure of -1 means that no part or measure is being read; nextChild and
// warnAt then leave the position out of their messages.
VLMxlParser::VLMxlParser()
    : score(nullptr), divisions(1), noteCounter(0), swing(false), currentPart(-1),
      currentMeasure(-1), entriesCapped(false), warningsCapped(false)
{
}

VLMxlParser::~VLMxlParser() = default;

bool VLMxlParser::fileExists(const char* path)
{
    if (!path)
        return false;
    // Existence is tested by opening for reading, so a file that is there but may not be read also
    // counts as not found. A null path is answered before fopen, and parse relies on this for its
    // own later uses of the path.
    FILE* f = std::fopen(path, "r");
    if (!f)
        return false;
    std::fclose(f);
    return true;
}

MxlScore* VLMxlParser::parse(const char* path)
{
    if (!fileExists(path)) {
        errorText = "File not found.";
        return nullptr;
    }
    struct stat info;
    // fopen can succeed on a directory on some platforms, and a pipe or device has no usable size,
    // so only regular files go on to be measured and read.
    if (stat(path, &info) != 0 || !S_ISREG(info.st_mode)) {
        errorText = std::string(path) + ": not a regular file";
        return nullptr;
    }
    std::ifstream in(path, std::ios::binary);
    in.seekg(0, std::ios::end);
    std::streamoff size = in.tellg();
    in.seekg(0, std::ios::beg);
    // tellg gives -1 on failure, and a failed seek leaves the stream in a bad state; either one
    // ends here, before the size is turned into an unsigned number.
    if (!in || size < 0) {
        errorText = std::string(path) + ": cannot be read";
        return nullptr;
    }
    // The limit is applied before the buffer is allocated, so a huge file costs no memory.
    if (static_cast<uint64_t>(size) > kMaxFileSize) {
        errorText = std::string(path) + ": larger than " + std::to_string(kMaxFileSize) + " bytes";
        return nullptr;
    }
    std::string data(static_cast<size_t>(size), '\0');
    if (size > 0 && !in.read(&data[0], size)) {
        errorText = std::string(path) + ": cannot be read";
        return nullptr;
    }
    return read(data.data(), data.size(), path);
}

MxlScore* VLMxlParser::parseWide(const WFString& path)
{
    // The named local keeps the narrow path alive for the whole call, because parse works on the
    // bare pointer.
    std::string narrow = path.toBytes();
    return parse(narrow.c_str());
}

MxlScore* VLMxlParser::parseBytes(const char* data, size_t length, const char* name)
{
    // Null data becomes an empty text of length 0 whatever length was given, so read has no null
    // pointer to deal with. The name serves only as the prefix of error texts.
    return read(data ? data : "", data ? length : 0, name ? name : "(memory)");
}

MxlScore* VLMxlParser::read(const char* data, size_t length, const std::string& name)
{
    // Order keys, divisions, swing and position start afresh, so that a second document read with
    // the same parser does not continue from the first.
    noteCounter = 0;
    swing = false;
    divisions = 1;
    score = nullptr;
    failure.clear();
    currentPart = -1;
    currentMeasure = -1;
    entriesCapped = false;

    // Declared outside the block because data points into this buffer until the bytes are copied
    // for the reader; inside the block the pointer would dangle. The same holds for transcoded
    // below.
    std::string unpacked;
    if (mxlLooksLikeArchive(data, length)) {
        std::string problem;
        if (!mxlUnpackArchive(data, length, &unpacked, &problem)) {
            errorText = name + ": " + problem;
            return nullptr;
        }
        data = unpacked.data();
        length = unpacked.size();
    }
    std::string transcoded;
    // Runs after the unpacking, so UTF-16 text inside an archive is handled too. The length test
    // guards both byte reads and meets what utf16ToUtf8 requires.
    if (length >= 2 && ((data[0] == '\xFF' && data[1] == '\xFE') ||
                        (data[0] == '\xFE' && data[1] == '\xFF'))) {
        std::string problem;
        if (!utf16ToUtf8(data, length, &transcoded, &problem)) {
            errorText = name + ": " + problem;
            return nullptr;
        }
        data = transcoded.data();
        length = transcoded.size();
    }
    // The size is tested again because unpacking can enlarge the data, and so can transcoding: one
    // two-byte UTF-16 unit may take three bytes in UTF-8. The limit of 2^28 bytes also lets the
    // length fit the int used for the reader's array.
    if (length > kMaxFileSize) {
        errorText = name + ": larger than " + std::to_string(kMaxFileSize) + " bytes";
        return nullptr;
    }
    std::string problem;
    if (!mxlCheckWellFormed(data, length, &problem)) {
        errorText = name + ": not well-formed XML: " + problem;
        return nullptr;
    }

    auto owned = std::make_unique<MxlScore>();
    // score is only an alias for the parsing methods; owned holds the object. The error exits
    // below therefore reset score before owned deletes what it points to.
    score = owned.get();
    WFArray<char> bytes(static_cast<int>(length));
    if (length > 0)
        std::memcpy(bytes.data(), data, length);
    WFPtr<KLXmlParser> top(new KLXmlParser(bytes));
    bool partwise = false;
    // The loop ends at the end of the document or at the first failure, and the two are told apart
    // afterwards by the failure text.
    while (nextChild(top)) {
        if (nameOf(top) == "score-partwise") {
            partwise = true;
            mxlTrace("%s\n", "score-partwise");
            _parse_score_partwise(top);
        }
    }
    // Tested before the missing-root case, so that a reader error is reported as itself and not as
    // a wrong kind of document. The partly filled score is dropped.
    if (!failure.empty()) {
        errorText = name + ": " + failure;
        score = nullptr;
        return nullptr;
    }
    if (!partwise) {
        errorText = name + ": no score-partwise element (not a partwise MusicXML score)";
        score = nullptr;
        return nullptr;
    }
    // A swing direction in one measure marks the whole score, and this can only be settled once
    // the parts have been read.
    if (swing)
        score->swing = true;
    mxlFinalise(*score);
    if (FILE* trace = mxlTraceOutput()) {
        printMxlLayout(*score, trace);
    } else {
        // The layout dump marks each part's first measure as a page start;
        // the mark stays the same whether the dump is written or not.
        for (MxlPart& part : score->parts)
            if (!part.measures.empty())
                part.measures[0].newPage = true;
    }
    // Ownership passes to the caller, who has to delete the score.
    return owned.release();
}

bool VLMxlParser::nextChild(const WFPtr<KLXmlParser>& reader)
{
    // A recorded failure ends the loop of every caller, however deeply nested, so the methods need
    // no error results of their own. A null reader counts as having no children, which lets
    // callers pass an unchecked getChildParser result.
    if (!failure.empty() || !reader.get())
        return false;
    if (reader->next())
        return true;
    // next gives false both at the normal end and on an error; only a non-empty error text makes
    // it a failure.
    std::string error = reader->getError().toBytes();
    if (!error.empty()) {
        // The position is added while it is still known, as _parse_part clears it on leaving.
        // Index 0 is shown here as "part 1", whereas warnAt prints the index itself as "P0".
        failure = error;
        if (currentPart >= 0)
            failure = "part " + std::to_string(currentPart + 1) +
                      (currentMeasure >= 0 ? ", measure " + std::to_string(currentMeasure) : "") +
                      ": " + failure;
    }
    return false;
}

void VLMxlParser::addWarning(const std::string& text)
{
    // The list holds at most kMxlMaxWarnings texts plus one closing notice. The flag keeps that
    // notice from being added again with each further warning.
    if (warnings.size() < static_cast<size_t>(kMxlMaxWarnings)) {
        warnings.push_back(text);
    } else if (!warningsCapped) {
        warningsCapped = true;
        warnings.push_back("further warnings are not kept");
    }
}

void VLMxlParser::warnAt(const std::string& text)
{
    // Outside a measure the text goes in without a prefix; inside, it looks like "[P0, m.12]
    // text", with the part's index and the measure's own number.
    if (currentPart >= 0 && currentMeasure >= 0)
        addWarning("[P" + std::to_string(currentPart) + ", m." + std::to_string(currentMeasure) +
                   "] " + text);
    else
        addWarning(text);
}

bool VLMxlParser::decimalInt(const std::string& text, const char* what, int32_t* value)
{
    if (mxlReadDecimalInt(text, value))
        return true;
    // A false result has already been reported here, so callers need no message of their own. The
    // quoted text is cut to 40 bytes to keep the warning short.
    warnAt(std::string(what) + " \"" + text.substr(0, 40) + "\" is not a number");
    return false;
}

void VLMxlParser::printErrors(FILE* out) const
{
    // Warnings do not count as an error: a score that was read with some prints "No error." first
    // and the numbered warnings after it.
    if (!errorText.empty())
        std::fprintf(out, "ERROR: %s\n", errorText.c_str());
    else
        std::fprintf(out, "No error.\n");
    for (size_t i = 0; i < warnings.size(); ++i)
        std::fprintf(out, "warning(%d): %s\n", static_cast<int>(i), warnings[i].c_str());
}

// ---------------------------------------------------------------------------
// Score, part list and layout

void VLMxlParser::_parse_score_partwise(const WFPtr<KLXmlParser>& reader)
{
    WFPtr<KLXmlParser> child = reader->getChildParser();
    // Elements are handled in document order and parts need the part list before them, because
    // readPart looks up ids that readPartList has stored. Title and artist are plain assignments:
    // of a work title and a movement title the later one stays, and of several creators the last.
    while (nextChild(child)) {
        std::string name = nameOf(child);
        mxlTrace(">> %s\n", name.c_str());
        if (is(name, "movement-title")) {
            score->title = contentOf(child);
        } else if (is(name, "work")) {
            WFPtr<KLXmlParser> work = child->getChildParser();
            while (nextChild(work))
                if (nameOf(work) == "work-title")
                    score->title = contentOf(work);
        } else if (is(name, "identification")) {
            WFPtr<KLXmlParser> ident = child->getChildParser();
            while (nextChild(ident))
                if (nameOf(ident) == "creator")
                    score->artist = contentOf(ident);
        } else if (is(name, "defaults") || is(name, "credits")) {
            WFPtr<KLXmlParser> defaults = child->getChildParser();
            if (defaults.get())
                _parse_defaults(defaults);
        } else if (is(name, "part-list")) {
            readPartList(child->getChildParser());
        } else if (is(name, "part")) {
            readPart(child);
        }
    }
}

void VLMxlParser::readPartList(const WFPtr<KLXmlParser>& reader)
{
    while (nextChild(reader)) {
        if (nameOf(reader) != "score-part")
            continue;
        std::string id = attributeOf(reader, L"id");
        WFPtr<KLXmlParser> scorePart = reader->getChildParser();
        // A score-part without child elements gets no entry, so a part with its id will not be
        // found by readPart.
        if (!scorePart.get())
            continue;
        std::string partName;
        while (nextChild(scorePart))
            if (nameOf(scorePart) == "part-name")
                partName = KLXmlParser::bytesToString(scorePart->getContent()).toBytes();
        mxlTrace("\t part-list %s, %s \n", id.c_str(), partName.c_str());
        // Beyond the limit a score-part is reported and passed over, while the loop goes on to
        // name the others as well. An entry's place in score->parts is the index used later for
        // messages and storage.
        if (score->parts.size() >= static_cast<size_t>(kMxlMaxParts)) {
            addWarning("score-part " + id + " beyond " + std::to_string(kMxlMaxParts) +
                       " parts is not read");
            continue;
        }
        MxlPart part;
        part.name = partName;
        part.id = id;
        score->parts.push_back(std::move(part));
    }
}

void VLMxlParser::readPart(const WFPtr<KLXmlParser>& reader)
{
    std::string id = attributeOf(reader, L"id");
    bool listed = false;
    // The search does not stop at the first match, so score-parts that share an id are each
    // offered the music. The content reader is requested inside the loop because _parse_part reads
    // it through to its end.
    for (size_t i = 0; i < score->parts.size(); ++i) {
        WFPtr<KLXmlParser> content = reader->getChildParser();
        if (!content.get()) {
            mxlTrace("PART %s: without content\n", id.c_str());
            continue;
        }
        if (id == score->parts[i].id) {
            listed = true;
            _parse_part(content, static_cast<int>(i));
        }
    }
    // A part whose id has no score-part with content in the part list has no
    // place in the score: say so rather than drop its music silently.
    if (!listed)
        addWarning("part " + id + " has no entry in the part list; its music is not read");
    mxlTrace(":: %s\n", id.c_str());
}

void VLMxlParser::_parse_defaults(const WFPtr<KLXmlParser>& reader)
{
    // Values go into the score as its defaults and are copied to the parser's running layouts,
    // which readPrint later changes without touching the defaults.
    while (nextChild(reader)) {
        std::string name = nameOf(reader);
        WFPtr<KLXmlParser> child = reader->getChildParser();
        if (!child.get())
            continue;
        if (is(name, "page-layout")) {
            _parse_page_layout(child, score->pageLayout);
            pageLayout = score->pageLayout;
        } else if (is(name, "system-layout")) {
            _parse_system_layout(child, score->systemLayout);
            systemLayout = score->systemLayout;
        } else if (is(name, "staff-layout")) {
            _parse_staff_layout(child, score->staffLayout);
            // Every staff starts from the same default; readPrint then alters single entries and
            // gives them their staff number.
            for (MxlStaffSetting& s : staffLayouts)
                s = score->staffLayout;
        }
    }
}

void VLMxlParser::_parse_page_layout(const WFPtr<KLXmlParser>& reader, MxlPageLayout& layout)
{
    // The layout is changed in place, and only for elements that occur, so a print element that
    // names just the page width keeps the height already in force.
    while (nextChild(reader)) {
        std::string name = nameOf(reader);
        if (is(name, "page-height")) {
            decimalInt(contentOf(reader), "page-height", &layout.size.height);
        } else if (is(name, "page-width")) {
            decimalInt(contentOf(reader), "page-width", &layout.size.width);
        } else if (is(name, "page-margins")) {
            WFPtr<KLXmlParser> margins = reader->getChildParser();
            while (nextChild(margins)) {
                std::string m = nameOf(margins);
                // Picks the field for the margin's name; other children give null and are passed
                // over. The element name also serves as the label in a warning.
                int32_t* target = is(m, "left-margin")     ? &layout.leftMargin
                                  : is(m, "right-margin")  ? &layout.rightMargin
                                  : is(m, "top-margin")    ? &layout.topMargin
                                  : is(m, "bottom-margin") ? &layout.bottomMargin
                                                         : nullptr;
                if (target)
                    decimalInt(contentOf(margins), m.c_str(), target);
            }
        }
    }
}

void VLMxlParser::_parse_system_layout(const WFPtr<KLXmlParser>& reader, MxlSystemLayout& layout)
{
    // Used both for the score's defaults and for the running layout in readPrint; fields whose
    // elements are absent are not touched.
    while (nextChild(reader)) {
        std::string name = nameOf(reader);
        if (is(name, "system-distance")) {
            decimalInt(contentOf(reader), "system-distance", &layout.systemDistance);
        } else if (is(name, "top-system-distance")) {
            decimalInt(contentOf(reader), "top-system-distance", &layout.topSystemDistance);
        } else if (is(name, "system-margins")) {
            WFPtr<KLXmlParser> margins = reader->getChildParser();
            while (nextChild(margins)) {
                std::string m = nameOf(margins);
                if (is(m, "left-margin"))
                    decimalInt(contentOf(margins), "left-margin", &layout.leftMargin);
                else if (is(m, "right-margin"))
                    decimalInt(contentOf(margins), "right-margin", &layout.rightMargin);
            }
        }
    }
}

void VLMxlParser::_parse_staff_layout(const WFPtr<KLXmlParser>& reader, MxlStaffSetting& setting)
{
    // Works like the system layout: the caller's setting is the starting point and only named
    // values are replaced. The staff number is not set here but by readPrint.
    while (nextChild(reader)) {
        std::string name = nameOf(reader);
        if (is(name, "staff-distance")) {
            decimalInt(contentOf(reader), "staff-distance", &setting.staffDistance);
        } else if (is(name, "staff-margins")) {
            WFPtr<KLXmlParser> margins = reader->getChildParser();
            while (nextChild(margins)) {
                std::string m = nameOf(margins);
                if (is(m, "left-margin"))
                    decimalInt(contentOf(margins), "left-margin", &setting.leftMargin);
                else if (is(m, "right-margin"))
                    decimalInt(contentOf(margins), "right-margin", &setting.rightMargin);
            }
        }
    }
}

// ---------------------------------------------------------------------------
// Parts, measures and print

void VLMxlParser::_parse_part(const WFPtr<KLXmlParser>& reader, int p)
{
    // Measures are stored at the index equal to their number, with slot 0 kept for a pickup
    // measure numbered 0. lowest starts at 1, so after the loop it is 0 exactly when such a
    // measure was accepted.
    int32_t lowest = 1;
    int32_t highest = -1;
    currentPart = p;
    while (nextChild(reader)) {
        if (nameOf(reader) != "measure")
            continue;
        std::string numberText = attributeOf(reader, L"number");
        // A leading X is dropped, so "X5" is read as 5. If measure 5 has been parsed already, the
        // content of the X measure is not read.
        if (!numberText.empty() && numberText[0] == 'X')
            numberText.erase(0, 1);
        int32_t n = toInt(numberText);
        currentMeasure = n;
        // Bounding the number protects the indexing and the resize below, as one absurd number
        // would otherwise ask for a huge list. The position is written out by hand because warnAt
        // leaves it out for a negative number.
        if (n < 0 || n > kMxlMaxMeasureNumber) {
            addWarning("[P" + std::to_string(p) + ", m." + std::to_string(n) +
                       "] measure number outside 0.." + std::to_string(kMxlMaxMeasureNumber) +
                       " is not read");
            continue;
        }
        std::vector<MxlMeasure>& measures = score->parts[static_cast<size_t>(p)].measures;
        if (measures.size() < static_cast<size_t>(n) + 1) {
            // Counts the slots in all parts as they would be after growing. With 10 slots here, 20
            // in another part and measure 14 to come, that is 5 new ones plus 30, so 35 is held
            // against the limit before anything is allocated.
            size_t slots = static_cast<size_t>(n) + 1 - measures.size();
            for (const MxlPart& part : score->parts)
                slots += part.measures.size();
            if (slots > static_cast<size_t>(kMxlMaxMeasureSlots)) {
                warnAt("more than " + std::to_string(kMxlMaxMeasureSlots) +
                       " measures in all parts: measure not read");
                continue;
            }
        }
        if (n > highest) {
            highest = n;
            // A part element read a second time never shrinks the list.
            if (measures.size() < static_cast<size_t>(n) + 1)
                measures.resize(static_cast<size_t>(n) + 1);
        }
        if (n < lowest)
            lowest = n;
        // Taken only after the resize, which may move the elements. It stays valid while the
        // measure is parsed, since that does not grow the list.
        MxlMeasure& m = measures[static_cast<size_t>(n)];
        m.number = n;
        m.implicit = attributeOf(reader, L"implicit") == "yes";
        std::string width = attributeOf(reader, L"width");
        m.width = 0;
        if (!width.empty())
            decimalInt(width, "measure width", &m.width);
        // The content of the first measure with a number is the one kept; a second one is not
        // parsed into it, which would mix the notes of both.
        if (m.isParsed()) {
            char text[96];
            std::snprintf(text, sizeof text, "[P%d, m.%d] duplicated measure number detected", p, n);
            addWarning(text);
        } else {
            m.markParsed();
            WFPtr<KLXmlParser> content = reader->getChildParser();
            if (content.get())
                _parse_measure(content, m);
        }
        mxlTrace("    | %s (%d) width=%d\n", "measure", n, m.width);
    }
    std::vector<MxlMeasure>& measures = score->parts[static_cast<size_t>(p)].measures;
    // Without a measure 0 the reserved slot is removed. Measures 1, 2 and 3 take four slots and
    // leave three, with measure 1 first; measures 0, 1 and 2 keep their three. A number missing in
    // between leaves an unparsed measure in its slot.
    if (lowest == 1 && !measures.empty())
        measures.erase(measures.begin());
    // Cleared so that messages raised after this part do not name its last measure.
    currentPart = -1;
    currentMeasure = -1;
}

void VLMxlParser::_parse_measure(const WFPtr<KLXmlParser>& reader, MxlMeasure& m)
{
    // Document order matters here: a divisions value applies to the entries that follow it, and
    // backups and forwards take their place among the notes they move between.
    while (nextChild(reader)) {
        std::string name = nameOf(reader);
        if (is(name, "print")) {
            readPrint(reader, m);
        } else if (is(name, "attributes")) {
            WFPtr<KLXmlParser> child = reader->getChildParser();
            if (child.get())
                _parse_measure_attributes(child, m);
        } else if (is(name, "note")) {
            readNote(reader, m);
        } else if (is(name, "direction")) {
            WFPtr<KLXmlParser> child = reader->getChildParser();
            if (child.get())
                _parse_measure_direction(child, m);
        } else if (is(name, "backup")) {
            readBackupOrForward(reader, m, true);
        } else if (is(name, "forward")) {
            readBackupOrForward(reader, m, false);
        } else {
            mxlTrace("m.%s\n", name.c_str());
        }
    }
}

void VLMxlParser::readPrint(const WFPtr<KLXmlParser>& reader, MxlMeasure& m)
{
    bool newPage = attributeOf(reader, L"new-page") == "yes";
    bool newSystem = attributeOf(reader, L"new-system") == "yes";
    bool staffLayoutSeen = false;
    std::vector<int32_t> staves;
    WFPtr<KLXmlParser> child = reader->getChildParser();
    while (nextChild(child)) {
        std::string name = nameOf(child);
        if (is(name, "system-layout")) {
            // Each system-layout starts again from the score's defaults, so values from an earlier
            // print do not carry over. Page and staff layouts below build on the running values
            // instead.
            systemLayout = score->systemLayout;
            WFPtr<KLXmlParser> layout = child->getChildParser();
            if (layout.get())
                _parse_system_layout(layout, systemLayout);
            // A system-layout counts as the start of a new system even without the new-system
            // attribute, just as a page-layout below counts as a new page.
            newSystem = true;
        } else if (is(name, "staff-layout")) {
            int32_t s = toInt(attributeOf(child, L"number"));
            if (s < 1)
                s = 1;
            // s indexes staffLayouts directly, so that table must have a slot for kMxlMaxStaff
            // itself. Numbers below 1 have already been taken as staff 1.
            if (s > kMxlMaxStaff) {
                warnAt("staff-layout for staff " + std::to_string(s) + " outside 1.." +
                       std::to_string(kMxlMaxStaff) + " is skipped");
                continue;
            }
            staffLayoutSeen = true;
            WFPtr<KLXmlParser> layout = child->getChildParser();
            if (layout.get())
                _parse_staff_layout(layout, staffLayouts[s]);
            staffLayouts[s].number = s;
            staves.push_back(s);
        } else if (is(name, "page-layout")) {
            WFPtr<KLXmlParser> layout = child->getChildParser();
            if (layout.get())
                _parse_page_layout(layout, pageLayout);
            newPage = true;
        }
    }
    // The flags are stored after the loop because the children can still turn them on.
    m.newPage = newPage;
    m.newSystem = newSystem;
    m.staffLayoutChanged = staffLayoutSeen;
    // A new page also starts a system, so it receives the system layout as well. A print without
    // either break leaves the measure's own layouts as they are.
    if (newPage || newSystem)
        m.systemLayout = systemLayout;
    if (newPage)
        m.pageLayout = pageLayout;
    for (int32_t s : staves)
        m.setStaffLayout(staffLayouts[s]);
    mxlTrace("NEW SYSTEM: dist(%d), left(%d)\n", m.systemLayout.systemDistance,
             m.systemLayout.leftMargin);
}

void VLMxlParser::appendEntry(MxlMeasure& m, MxlNote& entry)
{
    // One counter serves the whole score, so the cap holds over all parts together. Only the first
    // refused entry is reported; later ones are dropped without a message.
    if (noteCounter >= kMxlMaxEntries) {
        if (!entriesCapped) {
            entriesCapped = true;
            warnAt("more than " + std::to_string(kMxlMaxEntries) +
                   " notes, backups and forwards: the rest are not read");
        }
        return;
    }
    // Keys rise in reading order across measures and parts. The divisions are stamped on the entry
    // because a later attributes element may change the value in force.
    entry.orderKey = noteCounter++;
    entry.divisions = divisions;
    // The entry is moved from, so callers must not use it after this call.
    m.notes.push_back(std::move(entry));
}

void VLMxlParser::readNote(const WFPtr<KLXmlParser>& reader, MxlMeasure& m)
{
    int32_t x = 0;
    int32_t y = 0;
    std::string defaultX = attributeOf(reader, L"default-x");
    std::string defaultY = attributeOf(reader, L"default-y");
    if (!defaultX.empty())
        decimalInt(defaultX, "default-x", &x);
    if (!defaultY.empty())
        decimalInt(defaultY, "default-y", &y);
    // A missing attribute reads as an empty text, which is not "no", so notes are shown unless the
    // file says otherwise.
    bool printObject = attributeOf(reader, L"print-object") != "no";

    WFPtr<KLXmlParser> child = reader->getChildParser();
    if (!child.get())
        return;
    MxlNote note;
    // default-x comes from the file and may lie near the 32-bit limit, hence the saturating sum.
    note.x = satAdd(x, 5);
    note.y = y;
    note.printObject = printObject;
    _parse_measure_note(child, note);

    // Staff and voice numbers index per-staff and per-voice tables later on.
    // A note outside them is refused; the time it takes still passes, so the
    // notes after it keep their places.
    bool staffOk = note.staff >= 0 && note.staff <= kMxlMaxStaff;
    // 0 is accepted because _parse_measure_note turns a voice or staff still at -1 into 0.
    bool voiceOk = note.voice >= 0 && note.voice <= kMxlMaxVoice;
    if (!staffOk || !voiceOk) {
        // When both numbers are out of range only the staff is named.
        warnAt(std::string("note with ") + (staffOk ? "voice " : "staff ") +
               std::to_string(staffOk ? note.voice : note.staff) + " outside 0.." +
               std::to_string(staffOk ? kMxlMaxVoice : kMxlMaxStaff) + " is refused");
        // Only pitched notes and rests move the time on. A refused chord or grace note leaves no
        // gap, as a forward in its place would push the following notes back.
        if (note.kind != kMxlPitched && note.kind != kMxlRest)
            return;
        MxlNote gap;
        // A refused rest of duration 4, for instance, becomes a forward of 4, so the next note
        // starts where it would have started.
        gap.setForward(note.duration);
        mxlTrace("   --> %d\n", gap.duration);
        appendEntry(m, gap);
        return;
    }
    if (FILE* trace = mxlTraceOutput()) {
        std::fputs("o  ", trace);
        printMxlNote(note, trace);
        std::fputs("\n", trace);
    }
    appendEntry(m, note);
}

void VLMxlParser::readBackupOrForward(const WFPtr<KLXmlParser>& reader, MxlMeasure& m, bool backup)
{
    WFPtr<KLXmlParser> child = reader->getChildParser();
    if (!child.get())
        return;
    MxlNote entry;
    // Without a duration the entry moves nothing (rather than becoming a
    // pitched note of length 0).
    if (backup)
        entry.setBackup(0);
    else
        entry.setForward(0);
    bool durationSeen = false;
    while (nextChild(child)) {
        if (nameOf(child) != "duration")
            continue;
        int32_t d = 0;
        // An unreadable duration has been reported by decimalInt; the entry then stays at 0 unless
        // another duration follows. Of several readable ones the last counts.
        if (!decimalInt(contentOf(child), "duration", &d))
            continue;
        if (d < 0) {
            warnAt("negative " + std::string(backup ? "backup" : "forward") + " duration " +
                   std::to_string(d) + " taken as 0");
            // A negative length would turn a backup into a forward and the other way round, so it
            // is taken as 0.
            d = 0;
        }
        durationSeen = true;
        if (backup) {
            entry.setBackup(d);
            mxlTrace("   <-- %d\n", d);
        } else {
            entry.setForward(d);
            mxlTrace("   --> %d\n", d);
        }
    }
    // The entry is appended even when it moves nothing, so it still takes an order key and counts
    // towards the entry limit.
    if (!durationSeen)
        warnAt(std::string(backup ? "backup" : "forward") + " without a duration moves nothing");
    appendEntry(m, entry);
}

// ---------------------------------------------------------------------------
// Measure attributes

void VLMxlParser::_parse_measure_attributes(const WFPtr<KLXmlParser>& reader, MxlMeasure& m)
{
    int32_t beats = 0;
    int32_t beatType = 0;
    while (nextChild(reader)) {
        std::string name = nameOf(reader);
        // These elements are read through their children, so without any there is nothing to take
        // from them and they are passed over.
        bool needsContent = is(name, "key") || is(name, "staff-details") || is(name, "time") ||
                            is(name, "clef") || is(name, "transpose") || is(name, "measure-style");
        WFPtr<KLXmlParser> child = reader->getChildParser();
        if (needsContent && !child.get())
            continue;

        if (is(name, "divisions")) {
            int32_t d = 0;
            if (decimalInt(contentOf(reader), "divisions", &d)) {
                // Zero or negative divisions give no usable unit of time, so the earlier value
                // stays. An accepted one is kept in the parser for later entries and noted in the
                // measure.
                if (d > 0) {
                    divisions = d;
                    mxlTrace("BEAT DIVISION %d\n", d);
                    m.divisions = d;
                } else {
                    warnAt("divisions " + std::to_string(d) + " ignored; " +
                           std::to_string(divisions) + " stay in force");
                }
            }
        } else if (is(name, "key")) {
            while (nextChild(child)) {
                std::string k = nameOf(child);
                if (is(k, "fifths")) {
                    int32_t f = contentInt(child);
                    mxlTrace("  fifths %i \n", f);
                    if (f > 0)
                        m.keyTonic = static_cast<int32_t>((7 * static_cast<int64_t>(f)) % 12);
                    else if (f < 0)
                        m.keyTonic = static_cast<int32_t>((5 * static_cast<int64_t>(f)) % 12);
                    m.keyFifths = f;
                    // Only fifths marks the key as changed; a mode by itself just stores its text.
                    m.keyChanged = true;
                } else if (is(k, "mode")) {
                    m.keyMode = contentOf(child);
                    mxlTrace("  mode %s \n", m.keyMode.c_str());
                }
            }
        } else if (is(name, "staff-details")) {
            int32_t number = toInt(attributeOf(reader, L"number"));
            if (number < 1)
                number = 1;
            std::string printText = attributeOf(reader, L"print-object");
            bool print = is(printText, "yes") || printText.empty();
            // Five lines and size 100 are used when the element does not give its own values.
            int32_t lines = 5;
            int32_t size = 100;
            while (nextChild(child)) {
                std::string d = nameOf(child);
                if (is(d, "staff-lines")) {
                    lines = contentInt(child);
                } else if (is(d, "staff-size")) {
                    decimalInt(contentOf(child), "staff-size", &size);
                    // A staff size, even one equal to the present size, makes the measure start a
                    // new system.
                    m.newSystem = true;
                }
            }
            if (number > kMxlMaxStaff)
                warnAt("staff-details for staff " + std::to_string(number) + " outside 1.." +
                       std::to_string(kMxlMaxStaff) + " is skipped");
            else
                m.setStaffDetails(number, lines, size, print, score->staffLayout);
        } else if (is(name, "time")) {
            while (nextChild(child)) {
                std::string t = nameOf(child);
                if (is(t, "beats"))
                    beats = beatsOf(contentOf(child));
                else if (is(t, "beat-type"))
                    beatType = contentInt(child);
            }
            mxlTrace("TIME SIG: %d/%d\n", beats, beatType);
            // Both numbers must be positive before the measure's meter is touched. A lone time
            // element that holds only senza-misura arrives as 0/0, so it brings a warning and
            // changes nothing.
            if (beats > 0 && beatType > 0) {
                m.timeChanged = true;
                m.beats = beats;
                m.beatType = beatType;
            } else {
                warnAt("time without beats or beat type (" + std::to_string(beats) + "/" +
                       std::to_string(beatType) + ") keeps the meter in force");
            }
        } else if (is(name, "clef")) {
            int32_t number = toInt(attributeOf(reader, L"number"));
            if (number < 1)
                number = 1;
            std::string sign;
            int32_t line = 0;
            int32_t octave = 0;
            while (nextChild(child)) {
                std::string c = nameOf(child);
                if (is(c, "sign"))
                    sign = contentOf(child);
                else if (is(c, "line"))
                    line = contentInt(child);
                else if (is(c, "clef-octave-change"))
                    octave = contentInt(child);
            }
            // Only the first byte of the sign is kept, so "TAB" is stored as T and "percussion" as
            // p. No sign is stored as 0.
            uint8_t signChar = sign.empty() ? 0 : static_cast<uint8_t>(sign[0]);
            if (number > kMxlMaxClef) {
                warnAt("clef for staff " + std::to_string(number) + " outside 1.." +
                       std::to_string(kMxlMaxClef) + " is skipped");
            } else {
                // number indexes clefs directly, so the table must reach kMxlMaxClef. The three
                // values are replaced together: a clef without a line gets 0, not the line of an
                // earlier clef for the same staff.
                MxlClef& clef = m.clefs[number];
                clef.sign = signChar;
                clef.line = line;
                clef.octaveChange = octave;
                m.clefChanged = true;
                mxlTrace("CLEF (%c) %doct %dline\n", signChar ? signChar : ' ', octave, line);
            }
        } else if (is(name, "transpose")) {
            int32_t diatonic = 0;
            int32_t chromatic = 0;
            int32_t octave = 0;
            while (nextChild(child)) {
                std::string t = nameOf(child);
                if (is(t, "diatonic")) {
                    diatonic = contentInt(child);
                    // Each value is stored only when its element occurs, while transposeChanged is
                    // set for any transpose that has children.
                    m.diatonic = diatonic;
                } else if (is(t, "chromatic")) {
                    if (decimalInt(contentOf(child), "chromatic", &chromatic))
                        m.chromatic = chromatic;
                } else if (is(t, "octave-change")) {
                    octave = contentInt(child);
                    m.octaveChange = octave;
                }
            }
            mxlTrace(" CLEF %i %i %i\n", diatonic, chromatic, octave);
            m.transposeChanged = 1;
        }

        // The multiple-rest mark holds only when a measure-style ending in a
        // multiple-rest is the last child read.
        if (is(name, "measure-style")) {
            bool flag = false;
            while (nextChild(child)) {
                if (nameOf(child) == "multiple-rest") {
                    flag = true;
                    mxlTrace("MULTIPLE REST MEASURE\n");
                } else {
                    flag = false;
                }
            }
            m.multipleRest = flag;
        } else {
            m.multipleRest = false;
        }
    }
}

// ---------------------------------------------------------------------------
// Notes

void VLMxlParser::_parse_measure_note(const WFPtr<KLXmlParser>& reader, MxlNote& note)
{
    // Fields whose elements are absent keep what MxlNote was created with. Chord, rest and grace
    // all write the kind, so the last one read decides: a grace note followed by a chord mark ends
    // as a chord note.
    while (nextChild(reader)) {
        std::string name = nameOf(reader);
        if (is(name, "chord")) {
            note.kind = kMxlChord;
        } else if (is(name, "rest")) {
            note.kind = kMxlRest;
            note.pitch = -1;
            note.pitchName.clear();
        } else if (is(name, "grace")) {
            note.kind = kMxlGrace;
        } else if (is(name, "pitch")) {
            WFPtr<KLXmlParser> pitch = reader->getChildParser();
            if (!pitch.get())
                continue;
            std::string stepText;
            std::string octaveText;
            while (nextChild(pitch)) {
                std::string p = nameOf(pitch);
                if (is(p, "step")) {
                    stepText = contentOf(pitch);
                    // The two tables run in parallel: A is at index 5 of the names, which gives 9
                    // semitones above C.
                    static const char* const steps = "CDEFGAB";
                    static const int32_t semitones[] = {0, 2, 4, 5, 7, 9, 11};
                    note.stepSemitone = 0;
                    if (stepText.size() == 1) {
                        const char* at = std::strchr(steps, stepText[0]);
                        // strchr also finds the closing NUL, so a step consisting of a NUL byte
                        // would give index 7, one past the semitone table. The test of *at rules
                        // that out. An unknown letter keeps the 0 set above.
                        if (at && *at)
                            note.stepSemitone = semitones[at - steps];
                    }
                    note.step = stepText.empty() ? 0 : static_cast<uint8_t>(stepText[0]);
                } else if (is(p, "alter")) {
                    decimalInt(contentOf(pitch), "alter", &note.alter);
                } else if (is(p, "octave")) {
                    note.octave = contentInt(pitch);
                    octaveText = contentOf(pitch);
                }
            }
            // Alterations outside -2..2, like 0, add no sign to the name.
            const char* sign = note.alter == 1    ? "#"
                               : note.alter == 2  ? "x"
                               : note.alter == -1 ? "b"
                               : note.alter == -2 ? "bb"
                                                  : "";
            // The octave comes first, so F sharp in octave 4 is named "4F#".
            note.pitchName = octaveText + stepText + sign;
            // Worked out after the loop, so the order of step, alter and octave does not matter. F
            // sharp in octave 4 gives 12 * 4 + 5 + 1 = 54. The product is taken in 64 bits because
            // the octave comes unchecked from the file.
            note.pitch = mxlSat32(12 * static_cast<int64_t>(note.octave) + note.stepSemitone +
                                  note.alter);
        } else if (is(name, "duration")) {
            int32_t d = 0;
            if (decimalInt(contentOf(reader), "duration", &d)) {
                if (d < 0) {
                    warnAt("negative note duration " + std::to_string(d) + " taken as 0");
                    d = 0;
                }
                note.duration = d;
            }
        } else if (is(name, "tie")) {
            std::string type = attributeOf(reader, L"type");
            // 1 stands for a tie that starts, 2 for one that stops and 3 for both. A note in the
            // middle of a tie reaches 3 in either order: stop gives 2 and start then makes it 3,
            // or 1 and then 3.
            if (is(type, "start"))
                note.tieState = note.tieState == 2 ? 3 : 1;
            else if (is(type, "stop"))
                note.tieState = note.tieState == 1 ? 3 : 2;
            else
                mxlTrace("not handled: %s", type.c_str());
            note.tied = true;
        } else if (is(name, "instrument")) {
            note.instrumentId = attributeOf(reader, L"id");
        } else if (is(name, "voice")) {
            note.voice = contentInt(reader);
        } else if (is(name, "type")) {
            note.typeText = contentOf(reader);
            const std::string& t = note.typeText;
            int32_t divisor = is(t, "whole")     ? 1
                              : is(t, "quarter") ? 4
                              : is(t, "half")    ? 2
                              : is(t, "eighth")  ? 8
                              : is(t, "16th")    ? 16
                              : is(t, "32nd")    ? 32
                                               : 0;
            if (is(t, "breve"))
                note.typeLength = mxlSat32(static_cast<int64_t>(divisions) * 2);
            else if (divisor > 0)
                note.typeLength = divisions / divisor;
            else
                mxlTrace("unknown note type: %s\n", t.c_str());
        } else if (is(name, "dot")) {
            note.dotted = true;
        } else if (is(name, "accidental")) {
            std::string a = contentOf(reader);
            // Uses the same scale as alter, from -2 to 2. Any other accidental name leaves the
            // field as it was.
            if (is(a, "double-flat"))
                note.accidental = -2;
            else if (is(a, "flat"))
                note.accidental = -1;
            else if (is(a, "natural"))
                note.accidental = 0;
            else if (is(a, "sharp"))
                note.accidental = 1;
            else if (is(a, "double-sharp"))
                note.accidental = 2;
        } else if (is(name, "stem")) {
            std::string s = contentOf(reader);
            // Other values, such as "none", leave the stem direction unchanged.
            if (is(s, "up"))
                note.stemUp = true;
            else if (is(s, "down"))
                note.stemUp = false;
        } else if (is(name, "staff")) {
            note.staff = contentInt(reader);
        } else if (is(name, "notations")) {
            WFPtr<KLXmlParser> notations = reader->getChildParser();
            while (nextChild(notations)) {
                std::string n = nameOf(notations);
                if (is(n, "slur")) {
                    // Any slur element sets this mark, a stop included; slurStart is added only
                    // for the start.
                    note.slur = true;
                    if (attributeOf(notations, L"type") == "start")
                        note.slurStart = true;
                } else if (is(n, "technical")) {
                    WFPtr<KLXmlParser> technical = notations->getChildParser();
                    while (nextChild(technical)) {
                        if (nameOf(technical) != "bend")
                            continue;
                        WFPtr<KLXmlParser> bend = technical->getChildParser();
                        while (nextChild(bend))
                            if (nameOf(bend) == "bend-alter")
                                decimalInt(contentOf(bend), "bend-alter", &note.bendAlter);
                    }
                }
            }
        } else if (is(name, "lyric")) {
            WFPtr<KLXmlParser> lyric = reader->getChildParser();
            if (!lyric.get())
                continue;
            std::string text;
            std::string syllabic;
            // Holds the name of the latest child, so after the loop it tells whether an extend
            // closed the lyric. An extend followed by another element has no effect.
            std::string last;
            while (nextChild(lyric)) {
                last = nameOf(lyric);
                if (is(last, "syllabic")) {
                    syllabic = contentOf(lyric);
                } else if (is(last, "text")) {
                    text = contentOf(lyric);
                    note.vowel = _lyric_vowel(KLXmlParser::bytesToString(lyric->getContent()));
                }
            }
            // The raw text is saved before hyphens and extender marks are added. "A" with begin is
            // shown as "A-", and "men" with end as "-men", or "-men__" when an extend comes last;
            // a middle syllable gets only the trailing hyphen.
            note.lyricRaw = text;
            if (is(syllabic, "begin") || is(syllabic, "middle"))
                text += "-";
            else if (is(syllabic, "end"))
                text = "-" + text;
            if (is(last, "extend"))
                text += "__";
            // A note with several lyric elements, as for verses, keeps the text of the last one.
            note.lyricText = text;
            note.syllabic = syllabic;
            note.hasLyric = true;
        }
    }
    // Only -1 is turned into 0 here. Other negative numbers stay as they are, and readNote refuses
    // the note because of them.
    if (note.voice == -1)
        note.voice = 0;
    if (note.staff == -1)
        note.staff = 0;
}

WFString mxlUnescapeApos(WFString& text)
{
    // Works on a wide string for its find and replace, then writes the result back: the caller's
    // text is changed as well as returned.
    std::wstring chars;
    chars.reserve(static_cast<size_t>(text.length()));
    for (int32_t i = 0; i < text.length(); ++i)
        chars.push_back(text.charAt(i));
    static const std::wstring entity = L"&apos;";
    size_t at = 0;
    while ((at = chars.find(entity, at)) != std::wstring::npos) {
        chars.replace(at, entity.size(), L"'");
        // Steps over the apostrophe just put in, so the search goes on behind it and the text is
        // gone through once.
        at += 1;
    }
    text = WFString::fromWString(chars);
    return text;
}

std::string VLMxlParser::_lyric_vowel(WFString text)
{
    mxlUnescapeApos(text);
    std::string bytes = text.toBytes();
    struct VowelClass {
        const char* name;
        std::vector<const char*> forms;
    };
    // The order of the classes is the rule: the first class with any form in the text wins, not
    // the first vowel sung. "house" gives "e" because e is tried before o and u, and "day" gives
    // "i" because y is listed there.
    static const VowelClass classes[] = {
        {"i", {"i", "I", "î", "Î", "ï", "Ï", "í", "Í", "ī", "Ī", "ì", "Ì", "y", "ÿ", "ü", "Ü"}},
        {"e", {"e", "E", "è", "È", "é", "É", "ê", "Ê", "ë", "Ë", "ē", "Ē", "ė", "Ė",
               "ę", "Ę", "ä", "Ä", "æ", "Æ", "ā", "Ā", "ö", "Ö", "œ", "Œ", "ø", "Ø"}},
        {"a", {"a", "A", "à", "À", "á", "Á", "â", "Â", "ã", "Ã"}},
        {"o", {"o", "O", "ô", "Ô", "ò", "Ò", "ó", "Ó", "ō", "Ō", "õ", "Õ", "å", "Å"}},
        {"u", {"u", "U", "û", "Û", "ù", "Ù", "ú", "Ú", "ū", "Ū"}},
    };
    // Forms are sought as byte sequences, so this source must be stored in the same encoding that
    // toBytes produces. A text without any listed form, such as "hmm", gives an empty result.
    for (const VowelClass& c : classes)
        for (const char* form : c.forms)
            if (bytes.find(form) != std::string::npos)
                return c.name;
    return std::string();
}

// ---------------------------------------------------------------------------
// Directions

void VLMxlParser::_parse_measure_direction(const WFPtr<KLXmlParser>& reader, MxlMeasure& m)
{
    while (nextChild(reader)) {
        std::string name = nameOf(reader);
        if (is(name, "direction-type")) {
            WFPtr<KLXmlParser> type = reader->getChildParser();
            while (nextChild(type)) {
                std::string t = nameOf(type);
                if (is(t, "words")) {
                    std::string words =
                        KLXmlParser::bytesToString(type->getContent()).toLowerCase().toBytes();
                    // The whole text must be the word, apart from case and outer blanks: " Swing"
                    // counts, "Medium Swing" does not. The member set here reaches the score at
                    // the end of read.
                    if (mxlTrim(words) == "swing")
                        swing = true;
                } else if (is(t, "metronome")) {
                    WFPtr<KLXmlParser> metronome = type->getChildParser();
                    if (metronome.get())
                        readMetronome(metronome, m);
                }
            }
        } else if (is(name, "sound")) {
            std::string tempoText = attributeOf(reader, L"tempo");
            // A sound element without a tempo is ordinary, as it can carry other playback
            // settings, so no warning is given.
            if (tempoText.empty())
                continue;
            double t = 0.0;
            // Written as !(t > 0.0) so that a NaN is refused along with zero and negative values.
            // What passes can be divided by below.
            if (!mxlReadDecimal(tempoText, &t) || !(t > 0.0) || t > 10000.0) {
                warnAt("sound tempo \"" + tempoText.substr(0, 40) + "\" ignored");
                continue;
            }
            // The tempo of a sound element counts quarter notes per minute, so it is stored
            // unconverted: 120 gives 0.5 seconds per quarter. It replaces what an earlier
            // metronome in the measure has set.
            m.tempo = static_cast<float>(t);
            m.quarterTempo = m.tempo;
            m.secondsPerQuarter = 60.0f / m.tempo;
            m.tempoChanged = true;
        }
    }
    if (m.tempoChanged)
        mxlTrace("BPM changed to: %.2f\n", m.tempo);
}

void VLMxlParser::readMetronome(const WFPtr<KLXmlParser>& reader, MxlMeasure& m)
{
    std::string beatUnit;
    int dots = 0;
    while (nextChild(reader)) {
        std::string name = nameOf(reader);
        if (is(name, "beat-unit")) {
            beatUnit = contentOf(reader);
            // Dots belong to the unit before them, so a new unit starts its count again.
            dots = 0;
        } else if (is(name, "beat-unit-dot")) {
            ++dots;
        } else if (is(name, "per-minute")) {
            std::string text = contentOf(reader);
            double p = 0.0;
            // A refused value leaves the measure's tempo fields as they were. The positive lower
            // bound also keeps the division further down away from zero.
            if (!mxlReadDecimal(text, &p) || !(p > 0.0) || p > 10000.0) {
                warnAt("metronome per-minute \"" + text.substr(0, 40) + "\" ignored");
                continue;
            }
            // Beats per whole note. The unit and its dots must have been read by now, since the
            // tempo is worked out at the per-minute element; with no unit a quarter is taken.
            float d = is(beatUnit, "whole")    ? 1.0f
                      : is(beatUnit, "half")   ? 2.0f
                      : is(beatUnit, "eighth") ? 8.0f
                                             : 4.0f;
            // Dots lengthen the beat unit by a half, a quarter, ... of it:
            // 1.5 for one dot, 1.75 for two.
            float dotFactor = 1.0f;
            float added = 0.5f;
            // At most four dots are counted, which bounds the factor at 1.9375 however many the
            // file holds.
            for (int i = 0; i < dots && i < 4; ++i, added *= 0.5f)
                dotFactor += added;
            float perMinute = static_cast<float>(p);
            m.tempo = perMinute;
            m.tempoChanged = true;
            // Converts to quarter notes while tempo keeps the printed number. A dotted quarter at
            // 80 gives 80 * 4 / 4 * 1.5 = 120, a half at 60 gives 60 * 4 / 2 = 120; both make 0.5
            // seconds per quarter.
            m.quarterTempo = perMinute * 4.0f / d * dotFactor;
            m.secondsPerQuarter = 60.0f / m.quarterTempo;
        }
    }
}

// ---------------------------------------------------------------------------
// Byte-string trimming

namespace {
bool isWhite(char c)
{
    // A fixed set that does not depend on the locale. Unlike isspace it can take a negative char,
    // which bytes of UTF-8 text may be.
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
} // namespace

std::string& mxlTrimRight(std::string& text)
{
    size_t end = text.size();
    // Testing end before reading end - 1 makes an empty or wholly blank text stop at 0, and the
    // erase then leaves it empty.
    while (end > 0 && isWhite(text[end - 1]))
        --end;
    text.erase(end);
    return text;
}

std::string& mxlTrimLeft(std::string& text)
{
    size_t begin = 0;
    while (begin < text.size() && isWhite(text[begin]))
        ++begin;
    // Changes the caller's string and returns that same string, which lets mxlTrim chain the two
    // calls.
    text.erase(0, begin);
    return text;
}

std::string& mxlTrim(std::string& text)
{
    // The right side is trimmed first, so the left trim has fewer bytes to move. The result refers
    // to the argument and must not outlive it.
    return mxlTrimLeft(mxlTrimRight(text));
}
