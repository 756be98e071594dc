// The queue of mouse and keyboard events the GL view does not turn into
// touches, and the delegates they are offered to. The view queues a copy of
// each event with the dispatcher method that handles it; after every frame
// the main-loop tick drains the queue, and each method offers its event to
// the delegates of its kind (mouse, keyboard, touch) in priority order until
// one swallows it.
//
// Queuing and draining hold a recursive lock, so a delegate may queue while
// the queue drains; the delegate lists are used on the main thread only.
#pragma once

#include <cstdint>
#include <mutex>

namespace engine2d {

// A copy of a platform event, owned by the queue until it is drained.
struct CCPlatformEvent {
    float x = 0.f;          // view position, origin at the top left
    float y = 0.f;
    int button = 0;         // 1 left, 2 middle, 3 right
    unsigned keyCode = 0;   // toolkit key value of key events
    unsigned modifiers = 0; // toolkit modifier mask
    double deltaX = 0.0;    // scroll amounts
    double deltaY = 0.0;
};

// The twenty dispatcher methods an event can be queued for.
enum class CCEventSelector {
    mouseDown, mouseMoved, mouseDragged, mouseUp,
    rightMouseDown, rightMouseDragged, rightMouseUp,
    otherMouseDown, otherMouseDragged, otherMouseUp,
    scrollWheel, mouseEntered, mouseExited,
    keyUp, keyDown, flagsChanged,
    touchesBeganWithEvent, touchesMovedWithEvent, touchesEndedWithEvent, touchesCancelledWithEvent,
};

// Flags of the delegate methods a delegate implements.
enum : std::uint32_t {
    kCCImplementsMouseDown = 0x1,
    kCCImplementsMouseMoved = 0x2,
    kCCImplementsMouseDragged = 0x4,
    kCCImplementsMouseUp = 0x8,
    kCCImplementsRightMouseDown = 0x10,
    kCCImplementsRightMouseDragged = 0x20,
    kCCImplementsRightMouseUp = 0x40,
    kCCImplementsOtherMouseDown = 0x80,
    kCCImplementsOtherMouseDragged = 0x100,
    kCCImplementsOtherMouseUp = 0x200,
    kCCImplementsScrollWheel = 0x400,
    kCCImplementsMouseEntered = 0x800,
    kCCImplementsMouseExited = 0x1000,
    kCCImplementsKeyUp = 0x1,
    kCCImplementsKeyDown = 0x2,
    kCCImplementsFlagsChanged = 0x4,
    kCCImplementsTouchesBegan = 0x2000,
    kCCImplementsTouchesMoved = 0x4000,
    kCCImplementsTouchesEnded = 0x8000,
    kCCImplementsTouchesCancelled = 0x10000,
};

// A receiver of queued events. implementedEvents() names the methods it
// implements (the flags above); each returns true to swallow the event.
class CCEventDelegate {
public:
    virtual ~CCEventDelegate() = default;
    virtual std::uint32_t implementedEvents() const = 0;

    virtual bool ccMouseDown(const CCPlatformEvent&) { return false; }
    virtual bool ccMouseMoved(const CCPlatformEvent&) { return false; }
    virtual bool ccMouseDragged(const CCPlatformEvent&) { return false; }
    virtual bool ccMouseUp(const CCPlatformEvent&) { return false; }
    virtual bool ccRightMouseDown(const CCPlatformEvent&) { return false; }
    virtual bool ccRightMouseDragged(const CCPlatformEvent&) { return false; }
    virtual bool ccRightMouseUp(const CCPlatformEvent&) { return false; }
    virtual bool ccOtherMouseDown(const CCPlatformEvent&) { return false; }
    virtual bool ccOtherMouseDragged(const CCPlatformEvent&) { return false; }
    virtual bool ccOtherMouseUp(const CCPlatformEvent&) { return false; }
    virtual bool ccScrollWheel(const CCPlatformEvent&) { return false; }
    virtual bool ccMouseEntered(const CCPlatformEvent&) { return false; }
    virtual bool ccMouseExited(const CCPlatformEvent&) { return false; }
    virtual bool ccKeyUp(const CCPlatformEvent&) { return false; }
    virtual bool ccKeyDown(const CCPlatformEvent&) { return false; }
    virtual bool ccFlagsChanged(const CCPlatformEvent&) { return false; }
    virtual bool ccTouchesBeganWithEvent(const CCPlatformEvent&) { return false; }
    virtual bool ccTouchesMovedWithEvent(const CCPlatformEvent&) { return false; }
    virtual bool ccTouchesEndedWithEvent(const CCPlatformEvent&) { return false; }
    virtual bool ccTouchesCancelledWithEvent(const CCPlatformEvent&) { return false; }
};

class CCEventDispatcher {
public:
    // Capacity of the queue.
    static constexpr int kQueueEventMax = 128;

    static CCEventDispatcher* sharedDispatcher();

    bool dispatchEvents() const { return m_dispatchEvents; }
    void setDispatchEvents(bool dispatch) { m_dispatchEvents = dispatch; }

    // Delegates are not owned; they stay registered until removed.
    void addMouseDelegate(CCEventDelegate* delegate, int priority);
    void addKeyboardDelegate(CCEventDelegate* delegate, int priority);
    void addTouchDelegate(CCEventDelegate* delegate, int priority);
    void removeMouseDelegate(CCEventDelegate* delegate);
    void removeKeyboardDelegate(CCEventDelegate* delegate);
    void removeTouchDelegate(CCEventDelegate* delegate);
    void removeAllMouseDelegates();
    void removeAllKeyboardDelegates();
    void removeAllTouchDelegates();

    // Offers the event at once to the delegates of the selector's kind.
    void dispatch(CCEventSelector selector, const CCPlatformEvent& event);

    // Queues a copy of the event for the selector. A full queue drops the
    // new event with a printed line; false then.
    bool queueEvent(const CCPlatformEvent& event, CCEventSelector selector);
    // Delivers the queued events in order, including any queued meanwhile,
    // and empties the queue.
    void dispatchQueuedEvents();
    int queuedEventCount() const;

private:
    struct Entry {
        Entry* prev;
        Entry* next;
        CCEventDelegate* delegate;
        int priority;
        std::uint32_t flags;
    };
    struct QueuedEvent {
        CCEventSelector selector;
        CCPlatformEvent event;
    };

    CCEventDispatcher() = default;
    ~CCEventDispatcher() = delete;
    void addDelegate(CCEventDelegate* delegate, int priority, std::uint32_t flags, Entry** list);
    void removeDelegate(CCEventDelegate* delegate, Entry** list);
    void removeAllDelegates(Entry** list);

    bool m_dispatchEvents = true;
    Entry* m_keyboardDelegates = nullptr;
    Entry* m_mouseDelegates = nullptr;
    Entry* m_touchDelegates = nullptr;
    mutable std::recursive_mutex m_queueLock;
    QueuedEvent m_queue[kQueueEventMax]{};
    int m_queueCount = 0;
};

} // namespace engine2d
