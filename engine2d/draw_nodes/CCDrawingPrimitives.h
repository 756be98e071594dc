// Immediate drawing of points, lines and polygons.
//
// For now a placeholder with only ccDrawFree: the drawing primitives hold no
// shader yet. Main thread only.
#pragma once

namespace engine2d {

// Releases the shader of the drawing primitives (set up again on next use).
void ccDrawFree();

} // namespace engine2d
