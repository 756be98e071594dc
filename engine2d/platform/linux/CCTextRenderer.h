// The Linux text renderer behind CCImage::initWithString: Pango lays the
// text out and Cairo draws it, with fonts found through fontconfig.
//
// Fonts: "Helvetica" and "Arial" are drawn in Liberation Sans and
// "Chalkduster" in Comic Neue whenever those are installed, whatever else
// the machine has; any other name, and a name whose stand-in is missing, is
// looked up through fontconfig. A family counts as unknown when
// fontconfig's best match is neither the family nor one of the aliases its
// configuration gives that family (a match found only through the generic
// fallback list does not count). Sizes are absolute: one point is
// one pixel.
//
// Text is drawn in opaque white, antialiased, onto a transparent bitmap;
// each line is aligned left, centre or right within the widest line. Lines
// break only where the text holds line breaks: Pango wraps nothing.
//
// Main thread only (Pango's font map is per thread, and nothing here is
// synchronised).
#pragma once

#include <memory>
#include <string>

struct _PangoContext;
struct _PangoLayout;

namespace engine2d {

class CCTextRenderer {
public:
    enum Alignment { kAlignLeft, kAlignCenter, kAlignRight };

    // The installed family that draws `family`, or the empty string when
    // the family is unknown (or fontconfig has no fonts at all).
    // Each name is matched once; later calls give the remembered answer.
    static std::string resolveFamily(const std::string& family);

    CCTextRenderer();
    ~CCTextRenderer();
    CCTextRenderer(const CCTextRenderer&) = delete;
    CCTextRenderer& operator=(const CCTextRenderer&) = delete;

    // Largest font size accepted, in points.
    static constexpr float kMaxFontSize = 2048.0f;

    // Selects an installed family (as resolveFamily gives it), regular
    // weight and upright, at `size` points. False for an empty family or a
    // size outside 0 (excluded) to kMaxFontSize.
    bool setFont(const std::string& family, float size);
    void setAlignment(Alignment alignment);

    // The logical size of the laid-out text in pixels (fractional). False,
    // with 0 x 0, when no font is set or the text is not valid UTF-8.
    bool measure(const std::string& text, float& width, float& height);

    // Draws the text into a new transparent width x height bitmap of R, G,
    // B, A bytes (premultiplied, rows top down) with the top-left corner of
    // its laid-out block at (x, y), y counted down from the top. Null when
    // the text cannot be laid out or the bitmap cannot be made.
    std::unique_ptr<unsigned char[]> draw(const std::string& text, int width, int height, float x, float y);

private:
    // The fontconfig matching behind resolveFamily.
    static std::string matchFamily(const std::string& family);

    bool layOut(const std::string& text);

    _PangoContext* m_context = nullptr;
    _PangoLayout* m_layout = nullptr;
    bool m_hasFont = false;
};

} // namespace engine2d
