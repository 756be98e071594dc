#pragma once
// Counting pointer to a WrenfieldObject (or a class derived from it).
// Adopting a new object takes over its initial count of 1; copies share it.

#include "WrenfieldObject.h"

template <class T>
class WFPtr {
public:
    WFPtr() : ptr(nullptr) {}
    // Adopts a newly created object without adding to its count (null and 0
    // give a null pointer).
    WFPtr(T* object) : ptr(object) {}
    WFPtr(const WFPtr& other) : ptr(other.ptr)
    {
        if (ptr)
            ptr->retain();
    }
    // Sharing copy between related classes; the conversion towards the derived
    // class is unchecked, as between a list entry and the object it holds.
    template <class U>
    WFPtr(const WFPtr<U>& other) : ptr(static_cast<T*>(other.get()))
    {
        if (ptr)
            ptr->retain();
    }
    ~WFPtr()
    {
        if (ptr)
            ptr->release();
    }

    WFPtr& operator=(const WFPtr& other)
    {
        // Retain first, so that assigning a pointer to itself keeps the object.
        T* incoming = other.ptr;
        if (incoming)
            incoming->retain();
        if (ptr)
            ptr->release();
        ptr = incoming;
        return *this;
    }

    T* operator->() const { return ptr; }
    T& operator*() const { return *ptr; }
    T* get() const { return ptr; }

    bool operator!=(const T* other) const { return ptr != other; }
    bool operator==(const T* other) const { return ptr == other; }
    explicit operator bool() const { return ptr != nullptr; }

private:
    T* ptr;
};
