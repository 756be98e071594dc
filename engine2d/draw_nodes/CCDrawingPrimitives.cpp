#include "draw_nodes/CCDrawingPrimitives.h"

namespace engine2d {

void ccDrawFree() {}

} // namespace engine2d
