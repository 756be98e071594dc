// Small numeric helpers of the engine.
#pragma once

namespace engine2d {

// The smallest power of two not below x: 0 gives 0, and any x above 2^31
// gives 0 (the result does not fit in 32 bits).
unsigned int ccNextPOT(unsigned int x);

} // namespace engine2d
