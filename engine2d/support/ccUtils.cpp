/*
 * Smears the top set bit downwards, then adds one: 5 gives 4, 7, 8.
 */
#include "support/ccUtils.h"

namespace engine2d {

unsigned int ccNextPOT(unsigned int x)
{
    x = x - 1;
    x = x | (x >> 1);
    x = x | (x >> 2);
    x = x | (x >> 4);
    x = x | (x >> 8);
    x = x | (x >> 16);
    return x + 1;
}

} // namespace engine2d
