#pragma once
// Base of every heap object of the support library, with an intrusive
// reference count. Objects are created with new, handed at once to a WFPtr
// and destroyed by the last WFPtr that releases them; never delete them by hand.

#include <atomic>
#include <cstdint>

class WrenfieldObject {
public:
    WrenfieldObject() : refCount(1) {}
    virtual ~WrenfieldObject() = default;

    WrenfieldObject(const WrenfieldObject&) = delete;
    WrenfieldObject& operator=(const WrenfieldObject&) = delete;

    // Adds one owner. Safe from any thread.
    void retain() { refCount.fetch_add(1, std::memory_order_relaxed); }

    // Drops one owner and deletes the object when it was the last one.
    // Returns true when the object was deleted. Safe from any thread.
    bool release()
    {
        if (refCount.fetch_sub(1, std::memory_order_acq_rel) - 1 == 0) {
            delete this;
            return true;
        }
        return false;
    }

    // The number of owners; for checks and tests.
    int32_t getRefCount() const { return refCount.load(std::memory_order_relaxed); }

private:
    std::atomic<int32_t> refCount;
};
