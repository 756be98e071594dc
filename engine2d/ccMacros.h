// Small helper macros shared by the whole engine.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace engine2d {

// Index reported by engine searches that find nothing.
inline constexpr unsigned int CC_INVALID_INDEX = 0xFFFFFFFFu;

// Ends the process after naming the failed condition, the function, the
// source file and the line. Used by CCAssert.
[[noreturn]] inline void ccAssertFailed(const char* condition, const char* message, const char* function,
                                        const char* file, int line)
{
    std::fprintf(stderr, "%s:%d: %s: Assertion `%s' failed.%s%s\n", file, line, function, condition,
                 message && *message ? " " : "", message ? message : "");
    std::fflush(stderr);
    std::abort();
}

} // namespace engine2d

// A check that stays in every build: the engine's remaining programming-error
// checks end the process rather than run on with a broken state.
#define CCAssert(cond, msg)                                                                      \
    do {                                                                                         \
        if (!(cond)) {                                                                           \
            engine2d::ccAssertFailed(#cond, msg, __func__, __FILE__, __LINE__);                  \
        }                                                                                        \
    } while (0)

#define CC_SAFE_DELETE(p)       do { delete (p); (p) = nullptr; } while (0)
#define CC_SAFE_DELETE_ARRAY(p) do { delete[] (p); (p) = nullptr; } while (0)
#define CC_SAFE_FREE(p)         do { if (p) { free(p); (p) = nullptr; } } while (0)
#define CC_SAFE_RELEASE(p)      do { if (p) { (p)->release(); } } while (0)
#define CC_SAFE_RELEASE_NULL(p) do { if (p) { (p)->release(); (p) = nullptr; } } while (0)
#define CC_SAFE_RETAIN(p)       do { if (p) { (p)->retain(); } } while (0)
#define CC_BREAK_IF(cond)       if (cond) break
#define CC_UNUSED_PARAM(p)      (void)(p)

// Joins two tokens after expanding them (used to make unique local names).
#define CC_CONCAT_IMPL_(a, b) a##b
#define CC_CONCAT_(a, b) CC_CONCAT_IMPL_(a, b)
