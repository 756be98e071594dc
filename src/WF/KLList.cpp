/*
 * Keeps shared pointers packed at the front of a growable array. Between calls lastIndex equals
 * itemCount - 1, and removal and clearing empty the slots they give up, so the list holds no share
 * in a removed object.
 */
#include "KLList.h"

KLList::KLList()
    : items(initialCapacity.load(std::memory_order_relaxed)), lastIndex(-1), itemCount(0)
{
    initialCapacity.store(32, std::memory_order_relaxed);
    growthStep.store(32, std::memory_order_relaxed);
}

void KLList::grow()
{
    int32_t step = growthStep.load(std::memory_order_relaxed);
    // A step below 1 would leave the array no longer, and the callers' growing loops would never
    // end.
    if (step < 1)
        step = 1;
    WFArray<WFPtr<WrenfieldObject>> bigger(items.length + step);
    for (int32_t i = 0; i < items.length; ++i) {
        bigger[i] = items[i];
        items[i] = WFPtr<WrenfieldObject>();
    }
    items = bigger;
}

void KLList::append(const WFPtr<WrenfieldObject>& item)
{
    // Take a share first: item may refer to a slot that growing moves.
    WFPtr<WrenfieldObject> keep(item);
    ++lastIndex;
    ++itemCount;
    while (lastIndex >= items.length)
        grow();
    items[lastIndex] = keep;
}

void KLList::insertAt(int32_t index, const WFPtr<WrenfieldObject>& item)
{
    if (index < 0 || index > itemCount)
        return;
    WFPtr<WrenfieldObject> keep(item);
    ++lastIndex;
    ++itemCount;
    while (lastIndex >= items.length)
        grow();
    // Shifting runs from the top down; going upward would overwrite entries before they were
    // moved. At index itemCount nothing shifts.
    for (int32_t i = lastIndex; i > index; --i)
        items[i] = items[i - 1];
    items[index] = keep;
}

void KLList::removeAt(int32_t index)
{
    if (index < 0 || index >= itemCount)
        return;
    items[index] = WFPtr<WrenfieldObject>();
    // Removing index 1 of a, b, c moves c into slot 1 and then empties slot 2.
    for (int32_t i = index; i < lastIndex; ++i)
        items[i] = items[i + 1];
    items[lastIndex] = WFPtr<WrenfieldObject>();
    --lastIndex;
    --itemCount;
}

int32_t KLList::indexOf(const WFPtr<WrenfieldObject>& item) const
{
    for (int32_t i = 0; i < itemCount; ++i)
        if (items[i].get() == item.get())
            return i;
    return -1;
}

void KLList::clear()
{
    for (int32_t i = 0; i < itemCount; ++i)
        items[i] = WFPtr<WrenfieldObject>();
    lastIndex = -1;
    itemCount = 0;
}

// The index is not compared with itemCount here, so callers must keep it in range.
WFPtr<WrenfieldObject> KLList::at(int32_t index) const { return items[index]; }
