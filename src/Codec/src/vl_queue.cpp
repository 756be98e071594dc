/*
 * Links heap nodes that each carry one caller pointer, and keeps head, tail and count in step.
 * Both add functions wrap the pointer in a node from newNode and splice it on at their end. Both
 * element removals copy out the pointer at their end, then leave the unlinking and freeing of the
 * node to vlQueueNodeRemove. An empty queue has null head and tail and a count of 0.
 */
#include "vl_queue.h"

#include <cstdio>
#include <cstdlib>

// msg must be a string literal because it is pasted onto the format string. Being a macro, it
// prints the function and line of the failed check itself.
#define VL_FAIL(msg) std::printf("[%s:%d] " msg, __func__, __LINE__)

int vlQueueCreate(vlQueue** queue)
{
    if (queue == nullptr) {
        VL_FAIL("Double-pointer to queue is NULL\n");
        return -1;
    }
    *queue = nullptr;
    // Zeroed memory is already a valid empty queue.
    auto* q = static_cast<vlQueue*>(std::calloc(1, sizeof(vlQueue)));
    if (q == nullptr) {
        VL_FAIL("Allocation failed\n");
        return -1;
    }
    *queue = q;
    return 0;
}

// free() releases only the element itself, so memory an element points to, such as the payload of
// a vlAudioCodecFrame, has to be released beforehand.
int vlQueueDestroy(vlQueue** queue)
{
    if (queue == nullptr) {
        VL_FAIL("Double-pointer to queue is NULL\n");
        return -1;
    }
    if (*queue == nullptr) {
        VL_FAIL("Queue is NULL\n");
        return -1;
    }
    vlQueueNode* node = (*queue)->head;
    while (node != nullptr) {
        // Read before the node that holds it is freed.
        vlQueueNode* next = node->next;
        std::free(node->element);
        std::free(node);
        node = next;
    }
    std::free(*queue);
    *queue = nullptr;
    return 0;
}

static vlQueueNode* newNode(void* element)
{
    auto* node = static_cast<vlQueueNode*>(std::calloc(1, sizeof(vlQueueNode)));
    if (node != nullptr)
        node->element = element;
    return node;
}

// When this fails, the element has not been linked and still belongs to the caller.
int vlQueueFrontElementAdd(vlQueue* queue, void* element)
{
    if (queue == nullptr) {
        VL_FAIL("Queue is NULL\n");
        return -1;
    }
    if (element == nullptr) {
        VL_FAIL("Element is NULL\n");
        return -1;
    }
    vlQueueNode* node = newNode(element);
    if (node == nullptr) {
        VL_FAIL("New node is NULL\n");
        return -1;
    }
    node->next = queue->head;
    // The first node of an empty queue becomes the tail as well.
    if (queue->head != nullptr)
        queue->head->prev = node;
    else
        queue->tail = node;
    queue->head = node;
    queue->count++;
    return 0;
}

int vlQueueBackElementAdd(vlQueue* queue, void* element)
{
    if (queue == nullptr) {
        VL_FAIL("Queue is NULL\n");
        return -1;
    }
    if (element == nullptr) {
        VL_FAIL("Element is NULL\n");
        return -1;
    }
    vlQueueNode* node = newNode(element);
    if (node == nullptr) {
        VL_FAIL("New node is NULL\n");
        return -1;
    }
    node->prev = queue->tail;
    if (queue->tail != nullptr)
        queue->tail->next = node;
    else
        queue->head = node;
    queue->tail = node;
    queue->count++;
    return 0;
}

// Frees the node but not its element, so the element pointer must be taken out first. The node
// must belong to this queue; that is not checked.
int vlQueueNodeRemove(vlQueue* queue, vlQueueNode* node)
{
    if (queue == nullptr) {
        VL_FAIL("Queue is NULL\n");
        return -1;
    }
    if (node == nullptr) {
        VL_FAIL("Node is NULL\n");
        return -1;
    }
    if (queue->count == 0) {
        VL_FAIL("Count is 0\n");
        return -1;
    }
    // A sole node is also the tail, so it is handled first: the tail branch would follow its null
    // prev.
    if (node->prev == nullptr && node->next == nullptr) {
        queue->head = nullptr;
        queue->tail = nullptr;
    } else if (node == queue->tail) {
        queue->tail = node->prev;
        queue->tail->next = nullptr;
    } else if (node == queue->head) {
        queue->head = node->next;
        queue->head->prev = nullptr;
    } else {
        node->prev->next = node->next;
        node->next->prev = node->prev;
    }
    std::free(node);
    queue->count--;
    return 0;
}

int vlQueueFrontElementRemove(vlQueue* queue, void** element)
{
    if (queue == nullptr) {
        VL_FAIL("Queue is NULL\n");
        return -1;
    }
    if (element == nullptr) {
        VL_FAIL("Element is NULL\n");
        return -1;
    }
    // An empty queue counts as a failure and leaves *element as it was.
    if (queue->count == 0 || queue->head == nullptr) {
        VL_FAIL("Count is 0\n");
        return -1;
    }
    *element = queue->head->element;
    // The pointer was copied out first because this call frees the node that held it.
    if (vlQueueNodeRemove(queue, queue->head) != 0) {
        VL_FAIL("Failed to remove node from queue\n");
        return -1;
    }
    return 0;
}

int vlQueueBackElementRemove(vlQueue* queue, void** element)
{
    if (queue == nullptr) {
        VL_FAIL("Queue is NULL\n");
        return -1;
    }
    if (element == nullptr) {
        VL_FAIL("Element is NULL\n");
        return -1;
    }
    if (queue->count == 0 || queue->tail == nullptr) {
        VL_FAIL("Count is 0\n");
        return -1;
    }
    *element = queue->tail->element;
    // A null element is only reported; its node is still removed.
    if (*element == nullptr)
        VL_FAIL("assigned pointer is NULL\n");
    if (vlQueueNodeRemove(queue, queue->tail) != 0) {
        VL_FAIL("Failed to remove node from queue\n");
        return -1;
    }
    return 0;
}
