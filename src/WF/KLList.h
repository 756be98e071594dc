#pragma once
// Growable list of shared pointers to WrenfieldObject. Slots 0 to lastIndex
// hold the entries in order; every slot above them is null. A full list
// grows by growthStep slots.

#include "WFArray.h"
#include "WFPtr.h"
#include "WrenfieldObject.h"

#include <atomic>
#include <cstdint>

class KLList : public WrenfieldObject {
public:
    KLList();
    ~KLList() override = default;

    void append(const WFPtr<WrenfieldObject>& item);
    // The caller keeps 0 <= index <= count().
    void insertAt(int32_t index, const WFPtr<WrenfieldObject>& item);
    // The caller keeps 0 <= index < count().
    void removeAt(int32_t index);
    // Index of the first entry holding the same object, or -1.
    int32_t indexOf(const WFPtr<WrenfieldObject>& item) const;
    void clear();
    int32_t count() const { return itemCount; }
    // A shared copy of slot index; the index must be below the capacity.
    WFPtr<WrenfieldObject> at(int32_t index) const;
    // Number of slots.
    int32_t capacity() const { return items.length; }

    // Slots of a new list and slots added when a full list grows; the
    // constructor sets both back to 32.
    static inline std::atomic<int32_t> initialCapacity{32};
    static inline std::atomic<int32_t> growthStep{32};

private:
    void grow();

    WFArray<WFPtr<WrenfieldObject>> items;
    int32_t lastIndex;
    int32_t itemCount;
};
