/*
 * Maps an event selector through a fixed table to a delegate list, a flag bit and a delegate
 * method, then walks that list until a delegate returns true. Events come straight through
 * dispatch() or from a fixed array that queueEvent() fills and dispatchQueuedEvents() replays. The
 * mouse, keyboard and touch lists share the same helpers, which take the address of a list head
 * and keep entries sorted by ascending priority. A delegate's flags are read once, when it is
 * added, so a later change counts only after it is removed and added again.
 */
#include "platform/linux/CCEventDispatcher.h"

#include <cassert>
#include <cstdio>

namespace engine2d {

namespace {

enum class ListKind { mouse, keyboard, touch };

// What dispatch() needs for one selector: the list to walk, the bit an entry must have, and the
// method to call on its delegate.
struct Route {
    ListKind list;
    std::uint32_t flag;
    bool (CCEventDelegate::*method)(const CCPlatformEvent&);
};

// Indexed by CCEventSelector. Entered and exited each reach the delegate
// method of their own name.
const Route kRoutes[] = {
    {ListKind::mouse, kCCImplementsMouseDown, &CCEventDelegate::ccMouseDown},
    {ListKind::mouse, kCCImplementsMouseMoved, &CCEventDelegate::ccMouseMoved},
    {ListKind::mouse, kCCImplementsMouseDragged, &CCEventDelegate::ccMouseDragged},
    {ListKind::mouse, kCCImplementsMouseUp, &CCEventDelegate::ccMouseUp},
    {ListKind::mouse, kCCImplementsRightMouseDown, &CCEventDelegate::ccRightMouseDown},
    {ListKind::mouse, kCCImplementsRightMouseDragged, &CCEventDelegate::ccRightMouseDragged},
    {ListKind::mouse, kCCImplementsRightMouseUp, &CCEventDelegate::ccRightMouseUp},
    {ListKind::mouse, kCCImplementsOtherMouseDown, &CCEventDelegate::ccOtherMouseDown},
    {ListKind::mouse, kCCImplementsOtherMouseDragged, &CCEventDelegate::ccOtherMouseDragged},
    {ListKind::mouse, kCCImplementsOtherMouseUp, &CCEventDelegate::ccOtherMouseUp},
    {ListKind::mouse, kCCImplementsScrollWheel, &CCEventDelegate::ccScrollWheel},
    {ListKind::mouse, kCCImplementsMouseEntered, &CCEventDelegate::ccMouseEntered},
    {ListKind::mouse, kCCImplementsMouseExited, &CCEventDelegate::ccMouseExited},
    {ListKind::keyboard, kCCImplementsKeyUp, &CCEventDelegate::ccKeyUp},
    {ListKind::keyboard, kCCImplementsKeyDown, &CCEventDelegate::ccKeyDown},
    {ListKind::keyboard, kCCImplementsFlagsChanged, &CCEventDelegate::ccFlagsChanged},
    {ListKind::touch, kCCImplementsTouchesBegan, &CCEventDelegate::ccTouchesBeganWithEvent},
    {ListKind::touch, kCCImplementsTouchesMoved, &CCEventDelegate::ccTouchesMovedWithEvent},
    {ListKind::touch, kCCImplementsTouchesEnded, &CCEventDelegate::ccTouchesEndedWithEvent},
    {ListKind::touch, kCCImplementsTouchesCancelled, &CCEventDelegate::ccTouchesCancelledWithEvent},
};
// Catches a missing or extra row, but not a wrong order: rows must follow the enum, since
// dispatch() indexes the table by the selector's value.
static_assert(sizeof(kRoutes) / sizeof(kRoutes[0]) == 20);

// The keyboard flags reuse the lowest three mouse bits, so a flag has a meaning only together with
// its list. Mouse and touch bits do not overlap: 0x2001 masks to 0x1 for the mouse list and to
// 0x2000 for the touch list.
constexpr std::uint32_t kMouseFlags = 0x1fff;
constexpr std::uint32_t kKeyboardFlags = 0x7;
constexpr std::uint32_t kTouchFlags = 0x1e000;

// Guards only the lookup of the shared instance; the queue has its own lock.
std::mutex s_sharedLock;

} // namespace

CCEventDispatcher* CCEventDispatcher::sharedDispatcher()
{
    std::lock_guard<std::mutex> lock(s_sharedLock);
    // Lives for the process.
    static CCEventDispatcher* s_shared = new CCEventDispatcher();
    return s_shared;
}

// Inserts before the first entry with a greater priority, so lower numbers are offered events
// first and equal ones keep the order they were added in. Adding 5 to a list of 1, 5, 9 puts it
// between the old 5 and 9. The same delegate added twice gets two entries.
void CCEventDispatcher::addDelegate(CCEventDelegate* delegate, int priority, std::uint32_t flags, Entry** list)
{
    auto* entry = new Entry{nullptr, nullptr, delegate, priority, flags};
    Entry* head = *list;
    if (!head) {
        // The head's prev points to the tail, here the entry itself, while the tail's next stays
        // null. Appending thus needs no walk to find the tail, and forward loops still end.
        entry->prev = entry;
        *list = entry;
        return;
    }
    Entry* at = head;
    while (at && at->priority <= priority) {
        at = at->next;
    }
    if (!at) {
        // Append at the tail (the head's prev).
        Entry* tail = head->prev;
        tail->next = entry;
        entry->prev = tail;
        head->prev = entry;
    } else if (at == head) {
        entry->next = head;
        // The new head takes over the tail pointer that the old head held.
        entry->prev = head->prev;
        head->prev = entry;
        *list = entry;
    } else {
        entry->next = at;
        entry->prev = at->prev;
        at->prev->next = entry;
        at->prev = entry;
    }
}

// Removes the first entry of this delegate only; one that was added twice keeps its second entry.
// A delegate not in the list changes nothing.
void CCEventDispatcher::removeDelegate(CCEventDelegate* delegate, Entry** list)
{
    for (Entry* entry = *list; entry; entry = entry->next) {
        if (entry->delegate != delegate) {
            continue;
        }
        assert(entry->prev != nullptr && "(entry)->prev != NULL");
        Entry* head = *list;
        if (entry == head) {
            *list = entry->next;
            if (entry->next) {
                // The next entry becomes the head, so it must inherit the pointer to the tail.
                entry->next->prev = entry->prev;
            }
        } else {
            entry->prev->next = entry->next;
            if (entry->next) {
                entry->next->prev = entry->prev;
            } else {
                // The tail is going away, so the head's prev must move back to the entry before
                // it.
                head->prev = entry->prev;
            }
        }
        delete entry;
        return;
    }
}

void CCEventDispatcher::removeAllDelegates(Entry** list)
{
    Entry* entry = *list;
    while (entry) {
        Entry* next = entry->next;
        delete entry;
        entry = next;
    }
    *list = nullptr;
}

// The mask keeps only the bits of this list. A delegate without any of them is still added, but
// its entry never matches a route.
void CCEventDispatcher::addMouseDelegate(CCEventDelegate* d, int priority)
{
    addDelegate(d, priority, d->implementedEvents() & kMouseFlags, &m_mouseDelegates);
}
void CCEventDispatcher::addKeyboardDelegate(CCEventDelegate* d, int priority)
{
    addDelegate(d, priority, d->implementedEvents() & kKeyboardFlags, &m_keyboardDelegates);
}
void CCEventDispatcher::addTouchDelegate(CCEventDelegate* d, int priority)
{
    addDelegate(d, priority, d->implementedEvents() & kTouchFlags, &m_touchDelegates);
}
void CCEventDispatcher::removeMouseDelegate(CCEventDelegate* d) { removeDelegate(d, &m_mouseDelegates); }
void CCEventDispatcher::removeKeyboardDelegate(CCEventDelegate* d) { removeDelegate(d, &m_keyboardDelegates); }
void CCEventDispatcher::removeTouchDelegate(CCEventDelegate* d) { removeDelegate(d, &m_touchDelegates); }
void CCEventDispatcher::removeAllMouseDelegates() { removeAllDelegates(&m_mouseDelegates); }
void CCEventDispatcher::removeAllKeyboardDelegates() { removeAllDelegates(&m_keyboardDelegates); }
void CCEventDispatcher::removeAllTouchDelegates() { removeAllDelegates(&m_touchDelegates); }

void CCEventDispatcher::dispatch(CCEventSelector selector, const CCPlatformEvent& event)
{
    // While dispatching is off, events are discarded, not kept: a drain still empties the queue.
    if (!m_dispatchEvents) {
        return;
    }
    const Route& route = kRoutes[static_cast<int>(selector)];
    Entry* entry = route.list == ListKind::mouse      ? m_mouseDelegates
                   : route.list == ListKind::keyboard ? m_keyboardDelegates
                                                      : m_touchDelegates;
    while (entry) {
        // The delegate may remove itself.
        Entry* next = entry->next;
        // A delegate without the flag is passed over without a call; one that returns false lets
        // the next entry have the event.
        if ((entry->flags & route.flag) && (entry->delegate->*route.method)(event)) {
            return;
        }
        entry = next;
    }
}

bool CCEventDispatcher::queueEvent(const CCPlatformEvent& event, CCEventSelector selector)
{
    std::lock_guard<std::recursive_mutex> lock(m_queueLock);
    // Slots are freed only when a drain finishes, so events queued by a delegate during a drain
    // count against the same 128 as those already delivered in it.
    if (m_queueCount >= kQueueEventMax) {
        std::fprintf(stderr, "CCEventDispatcher: queue full (%d events); event dropped\n", kQueueEventMax);
        return false;
    }
    m_queue[m_queueCount++] = QueuedEvent{selector, event};
    return true;
}

// With 3 events waiting, one queued by a delegate goes to slot 3 and is delivered last in the same
// loop. The lock is held during the delegate calls, so another thread's queueEvent() waits until
// the drain ends.
void CCEventDispatcher::dispatchQueuedEvents()
{
    std::lock_guard<std::recursive_mutex> lock(m_queueLock);
    // The count is read at every step: events queued meanwhile are delivered
    // in this pass too.
    for (int i = 0; i < m_queueCount; ++i) {
        // A local copy, so the event the delegates see does not depend on what they do to the
        // queue.
        const QueuedEvent queued = m_queue[i];
        dispatch(queued.selector, queued.event);
    }
    m_queueCount = 0;
}

int CCEventDispatcher::queuedEventCount() const
{
    std::lock_guard<std::recursive_mutex> lock(m_queueLock);
    return m_queueCount;
}

} // namespace engine2d
