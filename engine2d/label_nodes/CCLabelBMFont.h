// Bitmap-font labels.
//
// For now a placeholder with only the cache of parsed font files, which is
// empty: there are no bitmap-font labels yet. Main thread only.
#pragma once

namespace engine2d {

class CCLabelBMFont {
public:
    // Empties the cache of parsed bitmap-font files.
    static void purgeCachedData();
};

} // namespace engine2d
