// Two blocks of memory whose addresses differ only above the low 32 bits,
// for checking that tables keyed by object pointers use the whole pointer.
#pragma once

#include <sys/mman.h>

#include <cstddef>
#include <cstdint>

namespace engine2d::test {

class TwinAddresses {
public:
    static constexpr std::size_t kSize = 4096;

    TwinAddresses()
    {
        // Try a few places high in the address space; skip when none is free.
        for (std::uintptr_t base = std::uintptr_t(0x2000) << 32; base < (std::uintptr_t(0x2100) << 32);
             base += std::uintptr_t(0x10) << 32) {
            void* a = map(base);
            if (!a) {
                continue;
            }
            void* b = map(base + (std::uintptr_t(1) << 32));
            if (!b) {
                munmap(a, kSize);
                continue;
            }
            first = a;
            second = b;
            return;
        }
    }
    ~TwinAddresses()
    {
        if (first) {
            munmap(first, kSize);
            munmap(second, kSize);
        }
    }
    TwinAddresses(const TwinAddresses&) = delete;
    TwinAddresses& operator=(const TwinAddresses&) = delete;

    bool ok() const { return first != nullptr; }

    void* first = nullptr;
    void* second = nullptr;

private:
    static void* map(std::uintptr_t at)
    {
        void* p = mmap(reinterpret_cast<void*>(at), kSize, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
        if (p == MAP_FAILED) {
            return nullptr;
        }
        if (p != reinterpret_cast<void*>(at)) { // an old kernel took it as a hint
            munmap(p, kSize);
            return nullptr;
        }
        return p;
    }
};

} // namespace engine2d::test
