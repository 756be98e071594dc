// Page images of a lesson score, for the project's own demo and test
// lessons: each page engraved as a reader of music expects it (staves with
// their clefs, keys and time signatures, bar lines, repeats and endings,
// notes with stems, flags and beams, accidentals, rests, fret numbers on
// TAB staves) at the places the score's layout gives, so that the cursor
// and the note marks of the score game land on what the page shows.
#pragma once

#include <string>
#include <vector>

namespace vlimages {

// Engraves every page of a zml (.zml) or MusicXML (.xml, .musicxml, .mxl)
// score `width` pixels wide (the height follows from the page's aspect) and
// encodes each as a PNG, in page order; false with the reason in error (not
// a score, a score without pages, a page of no height, a drawing fault).
bool drawPageImages(const std::string& path, int width, std::vector<std::string>& pngs, std::string& error);

}  // namespace vlimages
