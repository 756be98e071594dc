#include "label_nodes/CCLabelBMFont.h"

namespace engine2d {

void CCLabelBMFont::purgeCachedData() {}

} // namespace engine2d
