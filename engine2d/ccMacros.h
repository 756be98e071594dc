// Small helper macros shared by the whole engine.
#pragma once

#include <cstdint>

namespace engine2d {

// Index reported by engine searches that find nothing.
inline constexpr unsigned int CC_INVALID_INDEX = 0xFFFFFFFFu;

} // namespace engine2d

#define CC_SAFE_DELETE(p)       do { delete (p); (p) = nullptr; } while (0)
#define CC_SAFE_DELETE_ARRAY(p) do { delete[] (p); (p) = nullptr; } while (0)
#define CC_SAFE_FREE(p)         do { if (p) { free(p); (p) = nullptr; } } while (0)
#define CC_SAFE_RELEASE(p)      do { if (p) { (p)->release(); } } while (0)
#define CC_SAFE_RELEASE_NULL(p) do { if (p) { (p)->release(); (p) = nullptr; } } while (0)
#define CC_SAFE_RETAIN(p)       do { if (p) { (p)->retain(); } } while (0)
#define CC_BREAK_IF(cond)       if (cond) break

// Joins two tokens after expanding them (used to make unique local names).
#define CC_CONCAT_IMPL_(a, b) a##b
#define CC_CONCAT_(a, b) CC_CONCAT_IMPL_(a, b)
