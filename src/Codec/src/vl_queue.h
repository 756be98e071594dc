// vlQueue: a doubly linked queue of opaque element pointers.
//
// Elements are added at the front and taken from the back, so the queue is
// first in, first out. Once added, an element belongs to the queue: destroying
// the queue frees every element still in it with free(). Every function
// returns 0 on success and -1 on failure, printing the failure with the
// function's name and line. Not synchronised: one thread per queue.
#pragma once

#include <cstdint>

struct vlQueueNode {
    void* element;      // owned once added
    vlQueueNode* next;  // towards the tail
    vlQueueNode* prev;  // towards the head
};

struct vlQueue {
    vlQueueNode* head;
    vlQueueNode* tail;
    int32_t count;
};

int vlQueueCreate(vlQueue** queue);
int vlQueueDestroy(vlQueue** queue);
int vlQueueFrontElementAdd(vlQueue* queue, void* element);
int vlQueueBackElementAdd(vlQueue* queue, void* element);
int vlQueueFrontElementRemove(vlQueue* queue, void** element);
int vlQueueBackElementRemove(vlQueue* queue, void** element);
int vlQueueNodeRemove(vlQueue* queue, vlQueueNode* node);
