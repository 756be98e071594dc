// Feeds arbitrary bytes to the bitmap-font descriptor parser as the text of
// "fonts/input.fnt". Checks:
//   - every glyph id is in the character set and the two agree in size;
//   - glyph rectangles are finite;
//   - the description formats;
//   - parsing the same text again into the same configuration gives the
//     same glyphs (a second line of an id replaces the first).
//
// The normal build compiles this file into engine2d_tests under another
// entry-point name, so a test can feed it the seeds.
#include "CCDirector.h"
#include "cocoa/CCAutoreleasePool.h"
#include "label_nodes/CCLabelBMFont.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#ifndef ENGINE_FNT_FUZZ_ENTRY
#define ENGINE_FNT_FUZZ_ENTRY LLVMFuzzerTestOneInput
#endif

using namespace engine2d;

namespace {

void check(bool condition)
{
    if (!condition) {
        std::abort();
    }
}

} // namespace

extern "C" int ENGINE_FNT_FUZZ_ENTRY(const uint8_t* data, size_t size)
{
    // The file reader keeps the text up to the first NUL byte.
    std::string text(reinterpret_cast<const char*>(data), size);
    text = text.c_str();

    // A pool of the input's own for the autoreleased texts (page names,
    // the description); the director's first pool goes below it.
    CCDirector::sharedDirector();
    CCPoolManager::sharedPoolManager()->push();
    auto* configuration = new CCBMFontConfiguration();
    configuration->parseText(text, "fonts/input.fnt");
    const size_t glyphs = configuration->glyphCount();
    check(configuration->getCharacterSet()->size() == glyphs);
    for (unsigned int id : *configuration->getCharacterSet()) {
        const _BMFontDef* glyph = configuration->glyph(id);
        check(glyph != nullptr && glyph->charID == id);
        check(std::isfinite(glyph->rect.origin.x) && std::isfinite(glyph->rect.origin.y));
        check(std::isfinite(glyph->rect.size.width) && std::isfinite(glyph->rect.size.height));
    }
    check(configuration->description() != nullptr);
    const size_t kernings = configuration->kerningCount();
    configuration->parseText(text, "fonts/input.fnt");
    check(configuration->glyphCount() == glyphs);
    check(configuration->kerningCount() == kernings);
    configuration->release();
    CCPoolManager::sharedPoolManager()->pop();
    return 0;
}
