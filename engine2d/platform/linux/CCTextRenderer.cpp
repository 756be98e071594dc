#include "platform/linux/CCTextRenderer.h"

#include "platform/linux/CCImageDecoder.h"

#include <fontconfig/fontconfig.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <unordered_map>
#include <vector>

namespace engine2d {

namespace {

// Families the desktop this program came from has and Linux does not, with
// the free family drawn in their place whenever it is installed. fontconfig
// would give Helvetica and Arial whatever metric alias the machine has
// (Nimbus Sans where the URW base fonts are installed); naming the stand-in
// keeps the look, and the text widths labels are laid out by, the same on
// every machine.
struct FamilySubstitute {
    const char* family;
    const char* substitute;
};
const FamilySubstitute kSubstitutes[] = {
    {"Helvetica", "Liberation Sans"},
    {"Arial", "Liberation Sans"},
    {"Chalkduster", "Comic Neue"},
};

// The family list fontconfig's configuration makes of a pattern naming
// `family`, in order.
std::vector<std::string> configuredFamilies(const std::string& family)
{
    std::vector<std::string> families;
    FcPattern* pattern = FcPatternCreate();
    if (!pattern)
        return families;
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcChar8* name = nullptr;
    for (int i = 0; FcPatternGetString(pattern, FC_FAMILY, i, &name) == FcResultMatch; ++i)
        families.emplace_back(reinterpret_cast<const char*>(name));
    FcPatternDestroy(pattern);
    return families;
}

// The generic fallback families fontconfig appends to a family it knows
// nothing about: the list made for a name no font has, less that name.
const std::vector<std::string>& fallbackFamilies()
{
    static const std::vector<std::string> fallback = [] {
        std::vector<std::string> families = configuredFamilies("VL no such family 7c1e9d");
        if (!families.empty())
            families.erase(families.begin());
        return families;
    }();
    return fallback;
}

// The family itself and the aliases configured for it: the configured list
// up to where the generic fallback list begins.
std::vector<std::string> familyAndAliases(const std::string& family)
{
    std::vector<std::string> families = configuredFamilies(family);
    const std::vector<std::string>& fallback = fallbackFamilies();
    const size_t probe = std::min<size_t>(3, fallback.size());
    if (probe == 0)
        return families;
    for (size_t i = 1; i + probe <= families.size(); ++i) {
        bool same = true;
        for (size_t k = 0; k < probe && same; ++k)
            same = families[i + k] == fallback[k];
        if (same) {
            families.resize(i);
            break;
        }
    }
    return families;
}

bool sameFamily(const std::string& a, const char* b)
{
    return FcStrCmpIgnoreCase(reinterpret_cast<const FcChar8*>(a.c_str()), reinterpret_cast<const FcChar8*>(b)) == 0;
}

// Whether a font of the family (by its own name, no alias) is installed.
bool familyInstalled(const char* family)
{
    FcPattern* pattern = FcPatternCreate();
    FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, nullptr);
    bool installed = false;
    if (pattern && objects) {
        FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
        if (FcFontSet* fonts = FcFontList(nullptr, pattern, objects)) {
            installed = fonts->nfont > 0;
            FcFontSetDestroy(fonts);
        }
    }
    if (objects)
        FcObjectSetDestroy(objects);
    if (pattern)
        FcPatternDestroy(pattern);
    return installed;
}

} // namespace

std::string CCTextRenderer::resolveFamily(const std::string& requested)
{
    // fontconfig's answer for a name does not change while the process
    // runs, and matching costs far more than laying a caption out: labels
    // that change their text every frame ask for the same few names. One
    // table a thread, so text may be measured off the main thread too.
    thread_local std::unordered_map<std::string, std::string> resolvedFamilies;
    const auto known = resolvedFamilies.find(requested);
    if (known != resolvedFamilies.end())
        return known->second;
    std::string resolved = matchFamily(requested);
    resolvedFamilies.emplace(requested, resolved);
    return resolved;
}

std::string CCTextRenderer::matchFamily(const std::string& requested)
{
    if (requested.empty() || !FcInit())
        return std::string();
    // A stand-in that is installed is the answer; fontconfig is asked for
    // other names, and for a name whose stand-in is missing.
    for (const FamilySubstitute& entry : kSubstitutes)
        if (sameFamily(requested, entry.family) && familyInstalled(entry.substitute))
            return entry.substitute;
    const std::string family = requested;

    const std::vector<std::string> accepted = familyAndAliases(family);
    FcPattern* pattern = FcPatternCreate();
    if (!pattern)
        return std::string();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    std::string resolved;
    if (match) {
        // A font may carry its family under several names (languages).
        FcChar8* name = nullptr;
        for (int i = 0; resolved.empty() && FcPatternGetString(match, FC_FAMILY, i, &name) == FcResultMatch; ++i)
            for (const std::string& candidate : accepted)
                if (sameFamily(candidate, reinterpret_cast<const char*>(name))) {
                    resolved = reinterpret_cast<const char*>(name);
                    break;
                }
        FcPatternDestroy(match);
    }
    return resolved;
}

namespace {

// One Pango context for every renderer of a thread: a context keeps the
// fonts it has loaded, so a new one per text would load them again each
// time. The default font map is the calling thread's own, so the context
// built on it is kept per thread as well.
PangoContext* sharedContext()
{
    thread_local PangoContext* context = [] {
        PangoContext* made = pango_font_map_create_context(pango_cairo_font_map_get_default());
        // Smooth grey antialiasing, unhinted outlines and fractional
        // advances, so measured widths and drawn glyphs agree at every size.
        cairo_font_options_t* options = cairo_font_options_create();
        cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
        cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
        cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
        pango_cairo_context_set_font_options(made, options);
        cairo_font_options_destroy(options);
        pango_context_set_round_glyph_positions(made, FALSE);
        return made;
    }();
    return context;
}

} // namespace

CCTextRenderer::CCTextRenderer()
{
    m_context = sharedContext();
    g_object_ref(m_context);
    m_layout = pango_layout_new(m_context);
    pango_layout_set_alignment(m_layout, PANGO_ALIGN_LEFT);
}

CCTextRenderer::~CCTextRenderer()
{
    if (m_layout)
        g_object_unref(m_layout);
    if (m_context)
        g_object_unref(m_context);
}

bool CCTextRenderer::setFont(const std::string& family, float size)
{
    m_hasFont = false;
    if (family.empty() || !(size > 0.0f && size <= kMaxFontSize))
        return false;
    PangoFontDescription* description = pango_font_description_new();
    pango_font_description_set_family(description, family.c_str());
    pango_font_description_set_style(description, PANGO_STYLE_NORMAL);
    pango_font_description_set_weight(description, PANGO_WEIGHT_NORMAL);
    pango_font_description_set_absolute_size(description, static_cast<double>(size) * PANGO_SCALE);
    pango_layout_set_font_description(m_layout, description);
    pango_font_description_free(description);
    m_hasFont = true;
    return true;
}

void CCTextRenderer::setAlignment(Alignment alignment)
{
    pango_layout_set_alignment(m_layout, alignment == kAlignRight    ? PANGO_ALIGN_RIGHT
                                         : alignment == kAlignCenter ? PANGO_ALIGN_CENTER
                                                                     : PANGO_ALIGN_LEFT);
}

bool CCTextRenderer::layOut(const std::string& text)
{
    // Pango warns on stderr about text that is not UTF-8: refuse it first.
    if (!m_hasFont || text.size() > size_t(G_MAXINT) ||
        !g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr))
        return false;
    pango_layout_set_text(m_layout, text.data(), static_cast<int>(text.size()));
    return true;
}

bool CCTextRenderer::measure(const std::string& text, float& width, float& height)
{
    width = height = 0.0f;
    if (!layOut(text))
        return false;
    PangoRectangle logical;
    pango_layout_get_extents(m_layout, nullptr, &logical);
    width = static_cast<float>(logical.width) / PANGO_SCALE;
    height = static_cast<float>(logical.height) / PANGO_SCALE;
    return true;
}

std::unique_ptr<unsigned char[]> CCTextRenderer::draw(const std::string& text, int width, int height, float x,
                                                      float y)
{
    if (width <= 0 || height <= 0 || !ccImageSizeAllowed(unsigned(width), unsigned(height)) || !layOut(text))
        return nullptr;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return nullptr;
    }
    std::unique_ptr<unsigned char[]> pixels(new (std::nothrow) unsigned char[size_t(width) * height * 4]);
    if (pixels) {
        PangoRectangle logical;
        pango_layout_get_extents(m_layout, nullptr, &logical);
        cairo_t* cr = cairo_create(surface);
        cairo_set_source_rgba(cr, 1.0, 1.0, 1.0, 1.0);
        cairo_move_to(cr, x - static_cast<double>(logical.x) / PANGO_SCALE,
                      y - static_cast<double>(logical.y) / PANGO_SCALE);
        pango_cairo_show_layout(cr, m_layout);
        cairo_destroy(cr);
        cairo_surface_flush(surface);

        // Cairo keeps premultiplied ARGB in native 32-bit words.
        const unsigned char* source = cairo_image_surface_get_data(surface);
        const int stride = cairo_image_surface_get_stride(surface);
        unsigned char* out = pixels.get();
        for (int row = 0; row < height; ++row) {
            const auto* words = reinterpret_cast<const uint32_t*>(source + size_t(row) * stride);
            for (int column = 0; column < width; ++column, out += 4) {
                const uint32_t word = words[column];
                out[0] = static_cast<unsigned char>(word >> 16);
                out[1] = static_cast<unsigned char>(word >> 8);
                out[2] = static_cast<unsigned char>(word);
                out[3] = static_cast<unsigned char>(word >> 24);
            }
        }
    }
    cairo_surface_destroy(surface);
    return pixels;
}

} // namespace engine2d
