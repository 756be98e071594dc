// The engine's class type ids: a mix-in with one operation that returns a
// 32-bit id computed from the class's run-time type name.
#pragma once

#include <cctype>
#include <cstdint>

namespace engine2d {

// Hash of a byte string: h starts at 0; per byte, h = h * 16777619 (32-bit
// wrap-around), then h ^= the byte upper-cased.
inline unsigned int getHashCodeByString(const char* key)
{
    uint32_t h = 0;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(key); p && *p; ++p) {
        h *= 16777619u;
        h ^= static_cast<uint32_t>(std::toupper(*p)) & 0xFFu;
    }
    return h;
}

class TypeInfo {
public:
    virtual ~TypeInfo() = default;
    virtual long getClassTypeInfo() = 0;
};

} // namespace engine2d
