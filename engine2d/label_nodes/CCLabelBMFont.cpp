/*
 * Reads bitmap font descriptions and lays out text as one child sprite per glyph of a sprite
 * batch. A description is parsed line by line into a configuration, which a cache shared by the
 * labels keeps by file name. A label stores the text as given and, after most changes, lays it out
 * afresh in up to three passes: place the glyphs on their lines, measure those positions to insert
 * line breaks and place again, then shift lines for the alignment. The passes rely on a sprite
 * having the same index as its character in the laid-out text.
 */
#include "label_nodes/CCLabelBMFont.h"

#include "CCDirector.h"
#include "cocoa/CCString.h"
#include "platform/CCFileUtils.h"
#include "sprite_nodes/CCSprite.h"
#include "support/ccUTF8.h"
#include "textures/CCTexture2D.h"
#include "textures/CCTextureCache.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace engine2d {

// ------------------------------------------------------ reading the values

namespace {

// The carriage return counts as blank because parseText cuts lines at '\n' alone, so files with
// "\r\n" endings leave one at the end of each line.
bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r';
}

// The text after "key" (which ends in '='), up to the next blank; false
// when the line has no such key.
bool valueOf(const std::string& line, const char* key, std::string* value)
{
    // The first match in the line counts. The '=' belongs to the key, which keeps "x=" from
    // matching "xoffset=". In "x=12 y=7" the key "x=" gives "12".
    const size_t at = line.find(key);
    if (at == std::string::npos) {
        return false;
    }
    size_t start = at + std::strlen(key);
    size_t end = start;
    while (end < line.size() && !isBlank(line[end])) {
        ++end;
    }
    *value = line.substr(start, end - start);
    return true;
}

// A decimal integer clamped to [low, high]; 0 when none can be read.
long long integerOf(const std::string& line, const char* key, long long low, long long high)
{
    std::string text;
    if (!valueOf(line, key, &text)) {
        return 0;
    }
    // strtoll sets errno on overflow but does not reset it on success, so an older error would
    // otherwise be taken for one of this call.
    errno = 0;
    char* end = nullptr;
    long long value = std::strtoll(text.c_str(), &end, 10);
    if (end == text.c_str()) {
        return 0;
    }
    if (errno == ERANGE) {
        value = text[0] == '-' ? low : high;
    }
    // Values outside the caller's range move to its nearest end, so the narrowing casts of the
    // callers keep the number: 40000 read for a short becomes 32767.
    return std::clamp(value, low, high);
}

float floatOf(const std::string& line, const char* key)
{
    std::string text;
    if (!valueOf(line, key, &text)) {
        return 0.f;
    }
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    // strtod also accepts words such as "inf" and "nan" and returns infinity on overflow; these
    // count as unreadable, like a text without digits.
    if (end == text.c_str() || !std::isfinite(value)) {
        return 0.f;
    }
    // Beyond any page image; keeps the layout's arithmetic finite.
    return static_cast<float>(std::clamp(value, -1e7, 1e7));
}

// Limits in long long, the type of the parsed values, since std::clamp needs its three arguments
// to have one type.
constexpr long long kShortMin = std::numeric_limits<short>::min();
constexpr long long kShortMax = std::numeric_limits<short>::max();
constexpr long long kIntMin = std::numeric_limits<int>::min();
constexpr long long kIntMax = std::numeric_limits<int>::max();

bool startsWith(const std::string& line, const char* prefix)
{
    // A line shorter than the prefix compares as different, so no length check is needed.
    return line.compare(0, std::strlen(prefix), prefix) == 0;
}

} // namespace

// ---------------------------------------------------------- configuration

CCBMFontConfiguration* CCBMFontConfiguration::create(const char* FNTfile)
{
    auto* configuration = new CCBMFontConfiguration();
    if (configuration->initWithFNTfile(FNTfile)) {
        configuration->autorelease();
        return configuration;
    }
    configuration->release();
    return nullptr;
}

bool CCBMFontConfiguration::initWithFNTfile(const char* FNTfile)
{
    // Emptied first so that a second initialisation does not mix the glyphs and kernings of two
    // fonts.
    m_glyphs.clear();
    m_kernings.clear();
    m_characterSet.clear();
    return FNTfile && parseConfigFile(FNTfile);
}

bool CCBMFontConfiguration::parseConfigFile(const char* controlFile)
{
    const std::string path = CCFileUtils::sharedFileUtils()->fullPathForFilename(controlFile);
    CCString* contents = CCString::createWithContentsOfFile(path.c_str());
    if (!contents) {
        return false;
    }
    // Success means that the file could be read, not that it held glyphs: a text without a known
    // line leaves an empty font. The name as given, not the resolved path, goes along as the base
    // for the image name.
    parseText(contents->getCString(), controlFile);
    return true;
}

// Picks a parser by the start of each line and ignores lines it does not know. The order of the
// tests matters: "chars c" must come before "char", or the line with the glyph count would be
// tried as a glyph definition.
void CCBMFontConfiguration::parseText(const std::string& text, const char* fntFile)
{
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        const std::string line = text.substr(start, end - start);
        start = end + 1;

        if (startsWith(line, "info face")) {
            parseInfoArguments(line);
        } else if (startsWith(line, "common lineHeight")) {
            parseCommonArguments(line);
        } else if (startsWith(line, "page id")) {
            parseImageFileName(line, fntFile);
        } else if (startsWith(line, "chars c")) {
            // The glyph count: not needed.
        } else if (startsWith(line, "char")) {
            _BMFontDef definition;
            if (parseCharacterDefinition(line, &definition)) {
                // The glyph map and the character set are filled together, as the layout requires
                // a character to be in both. A repeated id replaces the earlier glyph.
                m_glyphs[definition.charID] = definition;
                m_characterSet.insert(definition.charID);
            }
        } else if (startsWith(line, "kerning first")) {
            parseKerningEntry(line);
        }
        // The end equals the text size when no newline was found, so the last line is handled even
        // without a newline after it.
        if (end == text.size()) {
            break;
        }
    }
}

void CCBMFontConfiguration::parseInfoArguments(const std::string& line)
{
    std::string text;
    if (!valueOf(line, "padding=", &text)) {
        return;
    }
    // Four numbers: top, right, bottom, left.
    long long values[4] = {0, 0, 0, 0};
    const char* p = text.c_str();
    // Reads up to four numbers separated by commas and stops at the first gap, leaving the rest at
    // 0: "1,2,3,4" fills all four, while "5,6" gives top 5, right 6, bottom 0 and left 0.
    for (long long& value : values) {
        char* end = nullptr;
        errno = 0;
        value = std::strtoll(p, &end, 10);
        if (end == p) {
            value = 0;
            break;
        }
        value = std::clamp(value, kIntMin, kIntMax);
        p = end;
        if (*p != ',') {
            break;
        }
        ++p;
    }
    m_tPadding.top = static_cast<int>(values[0]);
    m_tPadding.right = static_cast<int>(values[1]);
    m_tPadding.bottom = static_cast<int>(values[2]);
    m_tPadding.left = static_cast<int>(values[3]);
}

void CCBMFontConfiguration::parseCommonArguments(const std::string& line)
{
    // Line height in pixels, the distance between two lines in createFontChars; an unreadable
    // number gives 0.
    m_nCommonHeight = static_cast<int>(integerOf(line, "lineHeight=", kIntMin, kIntMax));
    // scaleW, scaleH and pages are not used.
}

void CCBMFontConfiguration::parseImageFileName(const std::string& line, const char* fntFile)
{
    // Takes the text between the first pair of double quotes, so the name may contain blanks,
    // which valueOf would cut at. A further page line replaces the name: one image serves the
    // whole font.
    const size_t open = line.find('"');
    const size_t close = open == std::string::npos ? std::string::npos : line.find('"', open + 1);
    if (close == std::string::npos) {
        return; // no file name: the page stays as it was
    }
    const std::string file = line.substr(open + 1, close - open - 1);
    m_sAtlasName = CCFileUtils::sharedFileUtils()->fullPathFromRelativeFile(file.c_str(), fntFile);
}

// Just the id is required; any other missing value becomes 0. Rectangle, offsets and advance stay
// in pixels of the font image, and the label divides by the content scale factor. Ids may use 32
// bits, though the label looks up 16-bit units.
bool CCBMFontConfiguration::parseCharacterDefinition(const std::string& line, _BMFontDef* definition)
{
    std::string id;
    if (!valueOf(line, "id=", &id)) {
        return false;
    }
    *definition = _BMFontDef();
    definition->charID = static_cast<unsigned int>(integerOf(line, "id=", 0, 0xFFFFFFFFll));
    definition->rect.origin.x = floatOf(line, "x=");
    definition->rect.origin.y = floatOf(line, "y=");
    definition->rect.size.width = floatOf(line, "width=");
    definition->rect.size.height = floatOf(line, "height=");
    definition->xOffset = static_cast<short>(integerOf(line, "xoffset=", kShortMin, kShortMax));
    definition->yOffset = static_cast<short>(integerOf(line, "yoffset=", kShortMin, kShortMax));
    definition->xAdvance = static_cast<short>(integerOf(line, "xadvance=", kShortMin, kShortMax));
    return true;
}

void CCBMFontConfiguration::parseKerningEntry(const std::string& line)
{
    const auto first = static_cast<unsigned int>(integerOf(line, "first=", kIntMin, kIntMax));
    const auto second = static_cast<unsigned int>(integerOf(line, "second=", kIntMin, kIntMax));
    const int amount = static_cast<int>(integerOf(line, "amount=", kIntMin, kIntMax));
    // The key must be built by the same function as in kerningAmountForFirst, or the pair would
    // not be found. A repeated pair keeps the last amount.
    m_kernings[kerningKey(first, second)] = amount;
}

// The pointer leads into m_glyphs and ends when initWithFNTfile clears that map.
const _BMFontDef* CCBMFontConfiguration::glyph(unsigned int id) const
{
    const auto found = m_glyphs.find(id);
    return found == m_glyphs.end() ? nullptr : &found->second;
}

// An unknown pair gives 0, which the layout can add without a special case.
int CCBMFontConfiguration::kerning(unsigned int key) const
{
    const auto found = m_kernings.find(key);
    return found == m_kernings.end() ? 0 : found->second;
}

const char* CCBMFontConfiguration::description()
{
    char text[128];
    std::snprintf(text, sizeof text, "<CCBMFontConfiguration = %08zX | Glphys:%d Kernings:%d | Image = ",
                  reinterpret_cast<size_t>(this), static_cast<int>(m_glyphs.size()),
                  static_cast<int>(m_kernings.size()));
    // The image name is appended outside the fixed buffer, so a long path is not cut off. The
    // returned characters belong to an autoreleased string and must be copied to be kept.
    return CCString::create(std::string(text) + m_sAtlasName + ">")->getCString();
}

// ------------------------------------------------------------------ cache

namespace {

// Configurations by the name the caller gave, each retained.
std::map<std::string, CCBMFontConfiguration*>* s_configurations = nullptr;

} // namespace

// Returns the cached configuration for this exact name or reads it now. The reference taken here
// belongs to the cache, so a caller that keeps the configuration must retain it too. A failed load
// is not stored and is tried again at the next call.
CCBMFontConfiguration* FNTConfigLoadFile(const char* file)
{
    if (!file) {
        return nullptr;
    }
    if (!s_configurations) {
        s_configurations = new std::map<std::string, CCBMFontConfiguration*>();
    }
    const auto found = s_configurations->find(file);
    if (found != s_configurations->end()) {
        return found->second;
    }
    CCBMFontConfiguration* configuration = CCBMFontConfiguration::create(file);
    if (configuration) {
        configuration->retain();
        (*s_configurations)[file] = configuration;
    }
    return configuration;
}

// Drops the references of the cache alone: labels hold their own and go on working, and the next
// load reads the file again.
void FNTConfigRemoveCache()
{
    if (!s_configurations) {
        return;
    }
    for (auto& entry : *s_configurations) {
        entry.second->release();
    }
    delete s_configurations;
    s_configurations = nullptr;
}

// ------------------------------------------------------------------ label

void CCLabelBMFont::purgeCachedData()
{
    FNTConfigRemoveCache();
}

CCLabelBMFont::~CCLabelBMFont()
{
    // The glyph sprites need no release here, since m_glyphSprites holds plain pointers to
    // children owned by the node.
    CC_SAFE_RELEASE(m_pConfiguration);
}

CCLabelBMFont* CCLabelBMFont::create()
{
    auto* label = new CCLabelBMFont();
    if (label->init()) {
        label->autorelease();
        return label;
    }
    label->release();
    return nullptr;
}

CCLabelBMFont* CCLabelBMFont::createWithFile(const char* str, const char* fntFile)
{
    // The width of -1 turns wrapping off, as updateLabel breaks lines just for widths above 0.
    return createWithImageOffset(str, fntFile, -1, kCCBMAlignLeft, CCPointZero);
}

CCLabelBMFont* CCLabelBMFont::createWithWidth(const char* str, const char* fntFile, float width)
{
    return createWithImageOffset(str, fntFile, width, kCCBMAlignLeft, CCPointZero);
}

CCLabelBMFont* CCLabelBMFont::createWithWidthAndAlignment(const char* str, const char* fntFile, float width,
                                                          int alignment)
{
    return createWithImageOffset(str, fntFile, width, alignment, CCPointZero);
}

CCLabelBMFont* CCLabelBMFont::createWithImageOffset(const char* str, const char* fntFile, float width,
                                                    int alignment, CCPoint imageOffset)
{
    auto* label = new CCLabelBMFont();
    if (label->initWithString(str, fntFile, width, alignment, imageOffset)) {
        label->autorelease();
        return label;
    }
    label->release();
    return nullptr;
}

bool CCLabelBMFont::init()
{
    // Without a font file the label has an empty texture and no configuration, so createFontChars
    // places nothing until setFntFile supplies a font.
    return initWithString(nullptr, nullptr, -1, kCCBMAlignLeft, CCPointZero);
}

bool CCLabelBMFont::initWithString(const char* str, const char* fntFile, float width, int alignment,
                                   CCPoint imageOffset)
{
    CCTexture2D* texture = nullptr;
    if (fntFile) {
        CCBMFontConfiguration* configuration = FNTConfigLoadFile(fntFile);
        if (!configuration) {
            return false;
        }
        // The new configuration is retained before the old one is released, because the cache may
        // return the very same object.
        configuration->retain();
        CC_SAFE_RELEASE(m_pConfiguration);
        m_pConfiguration = configuration;
        m_sFntFile = fntFile;
        texture = CCTextureCache::sharedTextureCache()->addImage(m_pConfiguration->getAtlasName());
        if (!texture) {
            return false;
        }
    } else {
        texture = new CCTexture2D();
        texture->autorelease();
    }
    const char* text = str ? str : "";
    // The length in UTF-8 bytes is at least the number of UTF-16 units in the text, so it serves
    // as the estimate of the sprites needed.
    if (!CCSpriteBatchNode::initWithTexture(texture, static_cast<unsigned int>(std::strlen(text)))) {
        return false;
    }
    m_fWidth = width;
    m_pAlignment = alignment;
    // Colour, opacity and the premultiplied alpha flag must be set before the text, since
    // createFontChars copies them into each sprite it makes.
    m_cDisplayedOpacity = m_cRealOpacity = 255;
    m_tDisplayedColor = m_tRealColor = ccWHITE;
    m_bCascadeOpacityEnabled = m_bCascadeColorEnabled = true;
    setContentSize(CCSizeZero);
    m_bIsOpacityModifyRGB = texture->hasPremultipliedAlpha();
    m_tImageOffset = imageOffset;
    // From here on the scale and anchor setters lay out the text again; earlier calls would find
    // the label half set up.
    m_bInitialised = true;
    // The base version is called because the override would start a layout before the text is set.
    CCSpriteBatchNode::setAnchorPoint(CCPoint(0.5f, 0.5f));
    setStringUpdate(text, true);
    return true;
}

void CCLabelBMFont::setString(const char* newString)
{
    setStringUpdate(newString, true);
}

void CCLabelBMFont::setStringUpdate(const char* newString, bool needUpdateLabel)
{
    const char* text = newString ? newString : "";
    if (needUpdateLabel) {
        // With needUpdateLabel the text is the user's own and is remembered; without it, the text
        // is merely a version to lay out.
        m_sInitialStringUTF8 = text;
    }
    std::u16string utf16;
    int length = 0;
    // The converter returns a new array that must be deleted here; a null result leaves the text
    // empty.
    if (unsigned short* units = cc_utf8_to_utf16(text, &length)) {
        utf16.assign(reinterpret_cast<const char16_t*>(units), static_cast<size_t>(std::max(length, 0)));
        delete[] units;
    }
    setUTF16String(utf16, needUpdateLabel);
}

// Has two roles. With needUpdateLabel it stores the original text and starts updateLabel, which
// calls back without the flag to place glyphs. Only that second form changes m_sString, so
// m_sInitialString stays free of inserted breaks and each new layout can start from it.
void CCLabelBMFont::setUTF16String(const std::u16string& text, bool needUpdateLabel)
{
    if (!needUpdateLabel) {
        m_sString = text;
        // Sprites are kept for reuse and hidden first; createFontChars shows those the new text
        // needs, so leftovers of a longer text stay invisible.
        for (CCSprite* sprite : m_glyphSprites) {
            if (sprite) {
                sprite->setVisible(false);
            }
        }
        createFontChars();
    } else {
        m_sInitialString = text;
        updateLabel();
    }
}

CCSprite* CCLabelBMFont::glyphAt(unsigned int index) const
{
    // The index is that of the character in m_sString, newlines included. A character that has not
    // needed a sprite yet gives null, and a sprite left from an earlier text may be hidden, so
    // callers check both.
    return index < m_glyphSprites.size() ? m_glyphSprites[index] : nullptr;
}

int CCLabelBMFont::kerningAmountForFirst(unsigned short first, unsigned short second)
{
    if (!m_pConfiguration || m_pConfiguration->kerningCount() == 0) {
        return 0;
    }
    return m_pConfiguration->kerning(CCBMFontConfiguration::kerningKey(first, second));
}

// Places a sprite for each character the font knows, working in pixels and converting to points
// when a sprite or the content size is set. Sprites from earlier texts are reused by index;
// newlines and characters without a glyph take a place in m_glyphSprites but get no sprite of
// their own.
void CCLabelBMFont::createFontChars()
{
    const size_t n = m_sString.size();
    if (n == 0 || !m_pConfiguration) {
        setContentSize(CCSizeZero);
        return;
    }
    const float scale = CCDirector::sharedDirector()->getContentScaleFactor();
    const long long lineHeight = m_pConfiguration->m_nCommonHeight;
    long long lines = 1;
    // The last character is left out of the count, so a newline at the very end adds no line.
    for (size_t i = 0; i + 1 < n; ++i) {
        lines += m_sString[i] == u'\n';
    }
    const long long totalHeight = lineHeight * lines;
    long long nextX = 0;
    // y grows upwards, so the first line starts highest and the last at 0. For "A\nB" with a line
    // height of 20 the total height is 40, A's line starts at 20 and B's at 0.
    long long nextY = lineHeight * (lines - 1);
    // Stands for "no character before", so the first lookup finds a kerning just if the font lists
    // a pair starting with this value.
    unsigned short prev = 0xFFFF;
    long long longestLine = 0;
    _BMFontDef last;
    if (m_glyphSprites.size() < n) {
        m_glyphSprites.resize(n, nullptr);
    }
    std::set<unsigned int>* characterSet = m_pConfiguration->getCharacterSet();
    for (size_t i = 0; i < n; ++i) {
        const unsigned short c = m_sString[i];
        if (c == u'\n') {
            nextX = 0;
            nextY -= lineHeight;
            continue;
        }
        const _BMFontDef* definition = m_pConfiguration->glyph(c);
        // A character missing from the font takes no width, and prev stays at the last glyph
        // placed.
        if (!characterSet->count(c) || !definition) {
            continue;
        }
        const int kerning = kerningAmountForFirst(prev, c);
        last = *definition;
        CCRect rect(definition->rect.origin.x / scale, definition->rect.origin.y / scale,
                    definition->rect.size.width / scale, definition->rect.size.height / scale);
        // Shifts the glyph rectangle within the texture, in points, for a font image that does not
        // start at the texture's corner.
        rect.origin.x += m_tImageOffset.x;
        rect.origin.y += m_tImageOffset.y;

        CCSprite* sprite = m_glyphSprites[i];
        if (sprite) {
            sprite->setVisible(true);
        } else {
            sprite = new CCSprite();
            sprite->initWithTextureRect(getTexture(), rect);
            // The character index serves as z-order and tag. After addChild the node's children
            // hold the sprite, so the reference from new is given up and the array keeps a plain
            // pointer.
            addChild(sprite, static_cast<int>(i), static_cast<int>(i));
            sprite->release();
            m_glyphSprites[i] = sprite;
            sprite->setOpacityModifyRGB(m_bIsOpacityModifyRGB);
            sprite->updateDisplayedColor(m_tDisplayedColor);
            sprite->updateDisplayedOpacity(m_cDisplayedOpacity);
        }
        // Needed for reused sprites, which still show the rectangle of the character that stood at
        // this index before.
        sprite->setTextureRectRotated(rect, false, rect.size);

        // The position is the glyph's centre, hence the half width and half height. With nextX 10,
        // offset 1, width 8 and kerning -1, x is 14. yOffset counts down from the top of the line:
        // line height 20, offset 4 and height 10 give 11 above the line's base. rect is already in
        // points, so its height is multiplied back to pixels.
        const double x = static_cast<double>(nextX) + definition->xOffset + definition->rect.size.width * 0.5 + kerning;
        const double y = static_cast<double>(nextY) + (lineHeight - definition->yOffset) -
                         rect.size.height * 0.5 * scale;
        sprite->setPosition(CCPoint(static_cast<float>(x / scale), static_cast<float>(y / scale)));

        nextX += definition->xAdvance + kerning;
        prev = c;
        // Taken after each glyph, since nextX starts again from 0 on a new line.
        longestLine = std::max(longestLine, nextX);
    }
    double width = static_cast<double>(longestLine);
    // The last glyph placed may be wider than its advance and would stick out of the content size:
    // width 12 with advance 10 adds 2.
    if (last.rect.size.width > last.xAdvance) {
        width += last.rect.size.width - last.xAdvance;
    }
    setContentSize(CCSize(static_cast<float>(width / scale), static_cast<float>(totalHeight / scale)));
}

// The order of the passes is fixed. Breaking measures the positions of the unbroken text, so that
// is placed first; aligning needs the final lines and the content width, so it comes last. Left
// alignment is what the placement already gives.
void CCLabelBMFont::updateLabel()
{
    setUTF16String(m_sInitialString, false);
    if (m_fWidth > 0) {
        breakLines();
    }
    if (m_pAlignment != kCCBMAlignLeft) {
        alignLines();
    }
}

// Walks the unbroken text while collecting finished parts in result and the current word in word,
// then lays out the outcome. Positions come from the sprites placed on the unbroken line, so the
// width of a line is the distance from the left edge of its first glyph to the right edge of the
// current one.
void CCLabelBMFont::breakLines()
{
    const float scaleX = getScaleX();
    auto visibleGlyph = [this](size_t i) -> CCSprite* {
        CCSprite* sprite = glyphAt(static_cast<unsigned int>(i));
        return sprite && sprite->isVisible() ? sprite : nullptr;
    };
    auto isWhite = [](char16_t c) { return c == u'\n' || isspace_unicode(static_cast<unsigned short>(c)); };
    auto trimTrailing = [&](std::u16string& s) {
        while (!s.empty() && isWhite(s.back())) {
            s.pop_back();
        }
    };

    const std::u16string text = m_sString;
    std::u16string result;
    std::u16string word;
    bool lineStartSet = false, wordStartSet = false;
    float lineStart = 0, wordStart = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        CCSprite* g = visibleGlyph(i);
        float left = 0, right = 0;
        bool opensLine = false;
        if (g) {
            // Multiplied by the label's scale, so m_fWidth limits the width as scaled; this is why
            // a change of scale breaks the lines again.
            const float half = g->getContentSize().width * scaleX * g->getAnchorPoint().x;
            left = g->getPositionX() * scaleX - half;
            right = g->getPositionX() * scaleX + half;
            if (!wordStartSet) {
                wordStart = left;
                wordStartSet = true;
            }
            if (!lineStartSet) {
                opensLine = true;
                // The line starts at the word, not at this glyph: after a break the word carried
                // over to the new line began some glyphs earlier.
                lineStart = wordStart;
                lineStartSet = true;
            }
        }
        if (c == u'\n') {
            trimTrailing(word);
            result += word;
            result += u'\n';
            word.clear();
            // The next glyph opens both a new word and a new line, so its own left edge becomes
            // the start of both.
            lineStartSet = wordStartSet = false;
            continue;
        }
        // Handled before the width test, so a space that sticks out past the width does not cause
        // a break.
        if (isWhite(c)) {
            word += c;
            result += word;
            word.clear();
            wordStartSet = false;
            continue;
        }
        // Without a visible glyph there is nothing to measure; the character just travels with its
        // word.
        if (!g) {
            word += c;
            continue;
        }
        // The word moves to a new line as a whole. With width 100 and characters 20 wide, "aaa
        // bbb" overflows at the second b, whose right edge is at 120: result "aaa " becomes "aaa"
        // plus a newline, and word goes on as "bb" with the line now starting at 80.
        if (right - lineStart > m_fWidth) {
            if (!m_bLineBreakWithoutSpaces) {
                word += c;
                // A word longer than the width overflows again at its further glyphs. Trimming
                // removes the newline added the time before, so one stands there, and a result of
                // mere spaces is dropped so that the text does not open with an empty line.
                if (result.find_first_not_of(u' ') != std::u16string::npos) {
                    trimTrailing(result);
                } else {
                    result.clear();
                }
                if (!result.empty()) {
                    result += u'\n';
                }
                lineStartSet = false;
                continue;
            }
            if (opensLine) {
                // A glyph wider than the width on a line of its own: it
                // stays there alone and the next unit opens a new line.
                word += c;
                result += word;
                word.clear();
                if (i + 1 < text.size()) {
                    result += u'\n';
                }
                lineStartSet = wordStartSet = false;
                continue;
            }
            // Breaking anywhere: the line ends before this glyph, which is
            // handled again as the first of the next line.
            trimTrailing(word);
            result += word;
            result += u'\n';
            word.clear();
            lineStartSet = wordStartSet = false;
            // Cancels the loop's increment. The second visit finds lineStartSet cleared, so the
            // glyph opens the line and cannot come back to this branch, which ends the repetition.
            --i;
            continue;
        }
        word += c;
    }
    result += word;
    // Passing false keeps m_sInitialString as the user gave it, so a later change of width can
    // undo these breaks.
    setUTF16String(result, false);
}

// Shifts the glyphs of each line as a block. u counts the characters of the lines before and l
// their newlines, so u + l is the index of the line's first sprite: in "ab\ncd" the second line
// has u = 2 and l = 1 and starts at sprite 3.
void CCLabelBMFont::alignLines()
{
    const std::u16string text = m_sString;
    const float labelWidth = getContentSize().width;
    size_t u = 0, l = 0;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find(u'\n', start);
        const bool last = end == std::u16string::npos;
        if (last) {
            end = text.size();
        }
        const size_t k = end - start;
        if (k > 0) {
            CCSprite* lastSprite = glyphAt(static_cast<unsigned int>(u + k - 1 + l));
            if (lastSprite && lastSprite->isVisible()) {
                // Half the width is added because the position is the glyph's centre. The right
                // edge of the last character stands for the line width, so a line is moved just
                // when that sprite is visible. For a label 100 wide and a line of 60, the shift is
                // 20 when centred and 40 when right-aligned.
                const float lineWidth = lastSprite->getPositionX() + lastSprite->getContentSize().width / 2;
                float shift = 0;
                if (m_pAlignment == kCCBMAlignCenter) {
                    shift = labelWidth / 2 - lineWidth / 2;
                } else if (m_pAlignment == kCCBMAlignRight) {
                    shift = labelWidth - lineWidth;
                }
                if (shift != 0) {
                    for (size_t j = 0; j < k; ++j) {
                        CCSprite* sprite = glyphAt(static_cast<unsigned int>(u + j + l));
                        if (sprite && sprite->isVisible()) {
                            sprite->setPositionX(sprite->getPositionX() + shift);
                        }
                    }
                }
            }
            u += k;
        }
        // An empty line adds no characters but still has its newline, which must be counted to
        // keep the index right.
        ++l;
        if (last) {
            break;
        }
        start = end + 1;
    }
}

void CCLabelBMFont::setAlignment(int alignment)
{
    // Laying out from the original text also removes the shifts of the former alignment, which
    // would otherwise add up.
    m_pAlignment = alignment;
    updateLabel();
}

void CCLabelBMFont::setWidth(float width)
{
    m_fWidth = width;
    updateLabel();
}

void CCLabelBMFont::setLineBreakWithoutSpace(bool breakWithoutSpace)
{
    m_bLineBreakWithoutSpaces = breakWithoutSpace;
    updateLabel();
}

void CCLabelBMFont::setScale(float scale)
{
    CCSpriteBatchNode::setScale(scale);
    // Skipped until initWithString has set up the text and width; afterwards the lines are broken
    // again for the new scale.
    if (m_bInitialised) {
        updateLabel();
    }
}

void CCLabelBMFont::setScaleX(float scaleX)
{
    CCSpriteBatchNode::setScaleX(scaleX);
    if (m_bInitialised) {
        updateLabel();
    }
}

void CCLabelBMFont::setScaleY(float scaleY)
{
    CCSpriteBatchNode::setScaleY(scaleY);
    if (m_bInitialised) {
        updateLabel();
    }
}

void CCLabelBMFont::setAnchorPoint(const CCPoint& point)
{
    // An unchanged anchor point returns early and saves a full layout.
    if (point.equals(getAnchorPoint())) {
        return;
    }
    CCSpriteBatchNode::setAnchorPoint(point);
    if (m_bInitialised) {
        updateLabel();
    }
}

void CCLabelBMFont::setFntFile(const char* fntFile)
{
    if (!fntFile || m_sFntFile == fntFile) {
        return;
    }
    // Configuration and texture are both fetched before anything is changed, so a failure of
    // either leaves the label as it was.
    CCBMFontConfiguration* configuration = FNTConfigLoadFile(fntFile);
    if (!configuration) {
        return;
    }
    CCTexture2D* texture = CCTextureCache::sharedTextureCache()->addImage(configuration->getAtlasName());
    if (!texture) {
        return; // the label keeps its font
    }
    m_sFntFile = fntFile;
    configuration->retain();
    CC_SAFE_RELEASE(m_pConfiguration);
    m_pConfiguration = configuration;
    // The texture is exchanged before the glyphs are placed, because sprites made there take it
    // from getTexture and their rectangles refer to the new image.
    setTexture(texture);
    createFontChars();
}

void CCLabelBMFont::setOpacityModifyRGB(bool isOpacityModifyRGB)
{
    // Stored as well as passed on, since sprites made later take the flag from this member.
    m_bIsOpacityModifyRGB = isOpacityModifyRGB;
    for (CCSprite* sprite : m_glyphSprites) {
        if (sprite) {
            sprite->setOpacityModifyRGB(isOpacityModifyRGB);
        }
    }
}

void CCLabelBMFont::setOpacity(std::uint8_t opacity)
{
    m_cDisplayedOpacity = m_cRealOpacity = opacity;
    if (m_bCascadeOpacityEnabled) {
        // A parent without colour support, or one that does not cascade, counts as fully opaque.
        std::uint8_t parentOpacity = 255;
        auto* parent = dynamic_cast<CCRGBAProtocol*>(getParent());
        if (parent && parent->isCascadeOpacityEnabled()) {
            parentOpacity = parent->getDisplayedOpacity();
        }
        updateDisplayedOpacity(parentOpacity);
    }
}

void CCLabelBMFont::updateDisplayedOpacity(std::uint8_t parentOpacity)
{
    // Always computed from the real opacity, so repeated updates do not darken the label step by
    // step. Real 200 under a parent of 128 gives 100.39, cut to 100.
    m_cDisplayedOpacity = static_cast<std::uint8_t>(m_cRealOpacity * parentOpacity / 255.0);
    for (CCSprite* sprite : m_glyphSprites) {
        if (sprite) {
            sprite->updateDisplayedOpacity(m_cDisplayedOpacity);
        }
    }
}

void CCLabelBMFont::setColor(const ccColor3B& color)
{
    m_tDisplayedColor = m_tRealColor = color;
    if (m_bCascadeColorEnabled) {
        // White is neutral in the product below, so without a cascading parent the label shows its
        // own colour.
        ccColor3B parentColor = ccWHITE;
        auto* parent = dynamic_cast<CCRGBAProtocol*>(getParent());
        if (parent && parent->isCascadeColorEnabled()) {
            parentColor = parent->getDisplayedColor();
        }
        updateDisplayedColor(parentColor);
    }
}

void CCLabelBMFont::updateDisplayedColor(const ccColor3B& parentColor)
{
    // Each channel is scaled by the parent's from the unchanged real colour: 200 under 51 gives
    // 40. The result is kept in the member so that sprites made later start with it.
    m_tDisplayedColor.r = static_cast<std::uint8_t>(m_tRealColor.r * parentColor.r / 255.0);
    m_tDisplayedColor.g = static_cast<std::uint8_t>(m_tRealColor.g * parentColor.g / 255.0);
    m_tDisplayedColor.b = static_cast<std::uint8_t>(m_tRealColor.b * parentColor.b / 255.0);
    for (CCSprite* sprite : m_glyphSprites) {
        if (sprite) {
            sprite->updateDisplayedColor(m_tDisplayedColor);
        }
    }
}

} // namespace engine2d
