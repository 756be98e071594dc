/*
 * Reads the title and page count out of a score's XML without building a score. glanceAtScore
 * loads the file and passes the bytes to glanceAtScoreInMemory, which parses them and hands the
 * document to the reader chosen by zml. Both readers fill a local result and assign it to the
 * caller's only on success, which keeps the caller's value intact on false.
 */
#include "ScoreGlance.h"

#include <pugixml.hpp>

#include <fstream>
#include <string_view>
#include <vector>

namespace {

// Scores larger than this are no lesson's: not read.
constexpr std::streamoff kMaxScoreBytes = 64LL * 1024 * 1024;

// pugixml gives an empty text for a missing attribute and no children for a null node, so neither
// needs a test here.
bool startsNewPage(const pugi::xml_node& holder)
{
    for (const pugi::xml_node& print : holder.children("print"))
        if (std::string_view(print.attribute("new-page").value()) == "yes")
            return true;
    return false;
}

bool glanceAtZml(const pugi::xml_document& doc, ScoreGlance& glance)
{
    const pugi::xml_node score = doc.document_element().child("score");
    if (!score)
        return false;
    ScoreGlance found;
    found.title = score.attribute("title").value();
    found.pages = score.attribute("count_page").as_int(0);
    // A missing, non-numeric or non-positive count_page falls back to counting the page elements.
    if (found.pages <= 0) {
        found.pages = 0;
        for (pugi::xml_node page = score.child("page"); page; page = page.next_sibling("page"))
            ++found.pages;
    }
    glance = found;
    return true;
}

bool glanceAtMusicXml(const pugi::xml_document& doc, ScoreGlance& glance)
{
    const pugi::xml_node root = doc.document_element();
    const std::string_view kind = root.name();
    if (kind != "score-partwise" && kind != "score-timewise")
        return false;
    ScoreGlance found;
    found.title = root.child_value("movement-title");
    if (found.title.empty())
        found.title = root.child("work").child_value("work-title");
    // The first page needs no mark: two marked measures give 3 pages.
    found.pages = 1;
    if (kind == "score-partwise") {
        for (const pugi::xml_node& measure : root.child("part").children("measure"))
            found.pages += startsNewPage(measure) ? 1 : 0;
    } else {
        // In timewise scores the measures enclose the parts, so the first part is looked up anew
        // in each measure.
        for (const pugi::xml_node& measure : root.children("measure"))
            found.pages += startsNewPage(measure.child("part")) ? 1 : 0;
    }
    glance = found;
    return true;
}

} // namespace

bool glanceAtScoreInMemory(const void* data, size_t size, bool zml, ScoreGlance& glance)
{
    if (!data || size == 0)
        return false;
    pugi::xml_document doc;
    if (!doc.load_buffer(data, size, pugi::parse_default, pugi::encoding_auto))
        return false;
    return zml ? glanceAtZml(doc, glance) : glanceAtMusicXml(doc, glance);
}

bool glanceAtScore(const std::string& path, bool zml, ScoreGlance& glance)
{
    // Opened at the end so that tellg gives the size; the seek back to 0 must precede the read.
    std::ifstream file(path, std::ios::binary | std::ios::ate);
    if (!file)
        return false;
    const std::streamoff size = file.tellg();
    // Also catches the -1 that tellg returns on failure, before the size is used to allocate.
    if (size <= 0 || size > kMaxScoreBytes)
        return false;
    std::vector<char> bytes(static_cast<size_t>(size));
    file.seekg(0);
    if (!file.read(bytes.data(), size))
        return false;
    return glanceAtScoreInMemory(bytes.data(), bytes.size(), zml, glance);
}
