// The built-in glyph strip of the director's statistics labels: a PNG of
// 256 x 32 pixels holding '.', '/' and the digits 0-9, each 12 x 32 pixels,
// white on transparent, with a transparent bottom row. Drawn by
// tools/make-stats-strip.
#pragma once

namespace engine2d {

extern const unsigned char kCCStatsImagePng[];
extern const unsigned int kCCStatsImagePngLength;

} // namespace engine2d
