/*
 * Tests a doubly linked queue of malloc'd elements that can be added and removed at both ends.
 * Adding at the front and removing at the back gives first in, first out order. A removed element
 * belongs to the caller, while destroying the queue frees whatever is still in it. Refused calls
 * return -1, print a reason on stdout and leave the queue and the caller's pointer as they were.
 */
#include "vl_queue.h"

#include "CodecTestUtil.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

using codectest::captureStdout;

namespace {

// Elements come from malloc because both the tests and the queue's own destruction release them
// with free; memory from new would not match.
int* newInt(int v)
{
    int* p = static_cast<int*>(std::malloc(sizeof(int)));
    *p = v;
    return p;
}

} // namespace

TEST(vlQueue, FrontAddBackRemoveIsFirstInFirstOut)
{
    vlQueue* q = nullptr;
    ASSERT_EQ(vlQueueCreate(&q), 0);
    for (int v : {1, 2, 3})
        ASSERT_EQ(vlQueueFrontElementAdd(q, newInt(v)), 0);
    EXPECT_EQ(q->count, 3);
    for (int expected : {1, 2, 3}) {
        void* e = nullptr;
        ASSERT_EQ(vlQueueBackElementRemove(q, &e), 0);
        EXPECT_EQ(*static_cast<int*>(e), expected) << "oldest first";
        std::free(e);
    }
    EXPECT_EQ(q->count, 0);
    // Removing the last element must clear both ends, or the next add would link to a freed node.
    EXPECT_EQ(q->head, nullptr);
    EXPECT_EQ(q->tail, nullptr);
    ASSERT_EQ(vlQueueDestroy(&q), 0);
    EXPECT_EQ(q, nullptr);
}

TEST(vlQueue, BothEndsKeepLinksConsistent)
{
    vlQueue* q = nullptr;
    ASSERT_EQ(vlQueueCreate(&q), 0);
    ASSERT_EQ(vlQueueBackElementAdd(q, newInt(2)), 0);   // [2]
    ASSERT_EQ(vlQueueFrontElementAdd(q, newInt(1)), 0);  // [1 2]
    ASSERT_EQ(vlQueueBackElementAdd(q, newInt(3)), 0);   // [1 2 3]
    ASSERT_EQ(vlQueueFrontElementAdd(q, newInt(0)), 0);  // [0 1 2 3]

    // Unlink a middle node ([0 2 3]), then check both walking directions.
    vlQueueNode* middle = q->head->next;
    // Removing by node does not hand the element back, so it is freed first, while the node can
    // still be reached.
    std::free(middle->element);
    ASSERT_EQ(vlQueueNodeRemove(q, middle), 0);
    std::vector<int> forward, backward;
    // Walking forwards uses only the next links and walking backwards only the prev links, so a
    // link mended on one side alone shows up.
    for (vlQueueNode* n = q->head; n != nullptr; n = n->next)
        forward.push_back(*static_cast<int*>(n->element));
    for (vlQueueNode* n = q->tail; n != nullptr; n = n->prev)
        backward.push_back(*static_cast<int*>(n->element));
    EXPECT_EQ(forward, (std::vector<int>{0, 2, 3}));
    EXPECT_EQ(backward, (std::vector<int>{3, 2, 0}));

    void* e = nullptr;
    ASSERT_EQ(vlQueueFrontElementRemove(q, &e), 0);
    EXPECT_EQ(*static_cast<int*>(e), 0);
    std::free(e);
    ASSERT_EQ(vlQueueBackElementRemove(q, &e), 0);
    EXPECT_EQ(*static_cast<int*>(e), 3);
    std::free(e);
    EXPECT_EQ(q->count, 1);
    // With only the element 2 left, one node is both ends of the queue.
    EXPECT_EQ(q->head, q->tail);
    // Destroying frees the element still queued (checked by the leak sanitizer).
    ASSERT_EQ(vlQueueDestroy(&q), 0);
}

TEST(vlQueue, EmptyRemoveFailsAndLeavesOutPointer)
{
    vlQueue* q = nullptr;
    ASSERT_EQ(vlQueueCreate(&q), 0);
    int marker = 7;
    // Points at a local variable, so the checks below can tell that a failed remove did not write
    // to it.
    void* e = &marker;
    std::string out = captureStdout([&] { EXPECT_EQ(vlQueueBackElementRemove(q, &e), -1); });
    EXPECT_NE(out.find("Count is 0"), std::string::npos) << out;
    EXPECT_EQ(out.rfind("[vlQueueBackElementRemove:", 0), 0u) << "function name first: " << out;
    EXPECT_EQ(e, &marker);
    out = captureStdout([&] { EXPECT_EQ(vlQueueFrontElementRemove(q, &e), -1); });
    EXPECT_NE(out.find("Count is 0"), std::string::npos) << out;
    EXPECT_EQ(e, &marker);
    vlQueueDestroy(&q);
}

TEST(vlQueue, RefusesMissingArguments)
{
    vlQueue* q = nullptr;
    ASSERT_EQ(vlQueueCreate(&q), 0);
    vlQueue* none = nullptr;
    void* e = nullptr;
    struct Case {
        const char* what;
        // Wrapping each call lets functions with different parameters share one table. Those that
        // need the queue capture it by reference.
        std::function<int()> call;
        const char* message;
    };
    const Case cases[] = {
        {"create without out pointer", [] { return vlQueueCreate(nullptr); }, "Double-pointer to queue is NULL"},
        {"destroy without out pointer", [] { return vlQueueDestroy(nullptr); }, "Double-pointer to queue is NULL"},
        {"destroy of no queue", [&] { return vlQueueDestroy(&none); }, "Queue is NULL"},
        {"front add to no queue", [&] { return vlQueueFrontElementAdd(nullptr, &e); }, "Queue is NULL"},
        {"front add of no element", [&] { return vlQueueFrontElementAdd(q, nullptr); }, "Element is NULL"},
        {"back add of no element", [&] { return vlQueueBackElementAdd(q, nullptr); }, "Element is NULL"},
        {"back remove without out pointer", [&] { return vlQueueBackElementRemove(q, nullptr); }, "Element is NULL"},
        {"front remove from no queue", [&] { return vlQueueFrontElementRemove(nullptr, &e); }, "Queue is NULL"},
        {"node remove of no node", [&] { return vlQueueNodeRemove(q, nullptr); }, "Node is NULL"},
    };
    for (const Case& c : cases) {
        int result = 0;
        const std::string out = captureStdout([&] { result = c.call(); });
        EXPECT_EQ(result, -1) << c.what;
        EXPECT_NE(out.find(c.message), std::string::npos) << c.what << ": " << out;
    }
    // Had a refused add been linked in after all, the count would show it.
    EXPECT_EQ(q->count, 0) << "refused adds change nothing";
    vlQueueDestroy(&q);
}
