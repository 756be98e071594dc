// The drawing of each of the program's images (ProgramImages.h lists them
// with their sizes).
#pragma once

#include <cairo.h>

namespace vlimages {

// Draws the image `name` (a path under "VLOne/") on a cleared surface of
// width x height pixels. False when the name has no drawing.
bool drawProgramImage(const char* name, cairo_t* cr, int width, int height);

// True when the name has a drawing.
bool hasProgramDrawing(const char* name);

}  // namespace vlimages
