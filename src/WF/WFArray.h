#pragma once
// Fixed-length array whose copies share one heap block (no copy on write: a
// write through operator[] is seen by every sharer). A new array holds
// value-initialised elements: zero bytes, null strings, null pointers.
//
// States: null (default), zero-length (length 0 or less asked; equal to every
// other zero-length array of the same type) and sized. Equality is identity:
// contents are never compared.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>

// Stops the process on an index outside the array: a fault of the caller.
[[noreturn]] void wfArrayIndexFault(const char* condition, const char* function, const char* file,
                                    int line);

template <class T>
class WFArray {
public:
    WFArray() : elements(nullptr), block(nullptr), length(0) {}

    explicit WFArray(int n) : elements(nullptr), block(nullptr), length(0)
    {
        if (n <= 0) {
            elements = zeroLengthMarker();
            return;
        }
        void* raw = ::operator new(kHeader + sizeof(T) * static_cast<size_t>(n));
        block = new (raw) Block{1};
        elements = reinterpret_cast<T*>(static_cast<unsigned char*>(raw) + kHeader);
        for (int i = 0; i < n; ++i)
            new (elements + i) T();
        length = n;
    }

    static WFArray ofLength(int n) { return WFArray(n); }

    WFArray(const WFArray& other) : elements(other.elements), block(other.block), length(other.length)
    {
        if (block)
            block->count.fetch_add(1, std::memory_order_relaxed);
    }

    WFArray& operator=(const WFArray& other)
    {
        if (this == &other)
            return *this;
        if (other.block)
            other.block->count.fetch_add(1, std::memory_order_relaxed);
        releaseBlock();
        elements = other.elements;
        block = other.block;
        length = other.length;
        return *this;
    }

    ~WFArray() { releaseBlock(); }

    T& operator[](int i) const
    {
        if (!((i >= 0) && (i < length)))
            wfArrayIndexFault("(i>=0) && (i < length)", "operator[]", "src/WF/WFArray.h", __LINE__);
        return elements[i];
    }

    T* data() const { return elements; }
    bool isNull() const { return length == 0 && elements == nullptr; }

    bool operator==(const WFArray& other) const
    {
        if (isNull())
            return other.isNull();
        if (other.isNull())
            return false;
        return elements == other.elements;
    }
    bool operator!=(const WFArray& other) const { return !(*this == other); }

    // Number of arrays sharing the block (0 without a block); for checks and tests.
    int32_t shareCount() const { return block ? block->count.load(std::memory_order_relaxed) : 0; }

private:
    struct Block {
        std::atomic<int32_t> count;
    };
    static constexpr size_t kHeader =
        (sizeof(Block) + alignof(T) - 1) / alignof(T) * alignof(T);

    // One marker per element type; never read through.
    static T* zeroLengthMarker()
    {
        alignas(T) static unsigned char marker[sizeof(T)];
        return reinterpret_cast<T*>(marker);
    }

    void releaseBlock()
    {
        if (!block)
            return;
        if (block->count.fetch_sub(1, std::memory_order_acq_rel) - 1 == 0) {
            for (int i = 0; i < length; ++i)
                elements[i].~T();
            block->~Block();
            ::operator delete(static_cast<void*>(block));
        }
        block = nullptr;
    }

    T* elements;
    Block* block;

public:
    // Number of elements; read directly by users.
    int32_t length;
};
