// Page images of a lesson score, for the project's own demo and test
// lessons: a white page with the staves and note heads where the score's
// layout puts them, so the cursor and the note marks of the score game land
// on what the page shows.
#pragma once

#include <string>
#include <vector>

class ScoreLayout;

namespace vlimages {

// Reads a zml (.zml) or MusicXML (.xml, .musicxml, .mxl) score and builds
// its layout; false with the reason in error.
bool loadScoreLayout(const std::string& path, ScoreLayout& layout, std::string& error);

// Draws every page of the layout `width` pixels wide (the height follows
// from the page's aspect) and encodes each as a PNG, in page order; false
// with the reason in error (no page, a page of no height, a drawing fault).
bool drawPageImages(const ScoreLayout& layout, int width, std::vector<std::string>& pngs, std::string& error);

}  // namespace vlimages
