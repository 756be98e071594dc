/*
 * Keeps one stack of 4x4 matrices per mode and a pointer to the stack in use. The stacks come from
 * a lazy accessor, so no set-up call is needed. The translate, rotate and scale calls each build a
 * temporary matrix and pass it to kmGLMultMatrix, which multiplies on the right, so the transform
 * added last reaches a vertex first.
 */
#include "math/kmGLStack.h"

#include "ccMacros.h"

#include <cmath>
#include <vector>

namespace engine2d {

namespace {

constexpr double kPi = 3.14159265358979323846;

struct Stacks {
    std::vector<kmMat4> modelview;
    std::vector<kmMat4> projection;
    std::vector<kmMat4> texture;
    // Points at a sibling member, so a Stacks object must not be copied or moved once this is set.
    std::vector<kmMat4>* current = nullptr;
};

// Null until the first stack operation and again after kmGLFreeAll.
Stacks* s_stacks = nullptr;

Stacks& stacks()
{
    if (!s_stacks) {
        s_stacks = new Stacks;
        kmMat4 id;
        kmMat4Identity(&id);
        s_stacks->modelview.push_back(id);
        s_stacks->projection.push_back(id);
        s_stacks->texture.push_back(id);
        s_stacks->current = &s_stacks->modelview;
    }
    return *s_stacks;
}

std::vector<kmMat4>& stackFor(unsigned int mode)
{
    Stacks& s = stacks();
    switch (mode) {
    case KM_GL_MODELVIEW: return s.modelview;
    case KM_GL_PROJECTION: return s.projection;
    case KM_GL_TEXTURE: return s.texture;
    default: break;
    }
    CCAssert(false, "unknown matrix mode");
    return s.modelview;
}

kmMat4& top()
{
    return stacks().current->back();
}

} // namespace

void kmGLMatrixMode(unsigned int mode)
{
    std::vector<kmMat4>& s = stackFor(mode);
    stacks().current = &s;
}

void kmGLPushMatrix()
{
    std::vector<kmMat4>& s = *stacks().current;
    const kmMat4 copy = s.back(); // push_back may move the storage
    s.push_back(copy);
}

void kmGLPopMatrix()
{
    std::vector<kmMat4>& s = *stacks().current;
    // The bottom matrix stays: every later call needs a top to work on.
    CCAssert(s.size() > 1, "pop without a matching push");
    s.pop_back();
}

void kmGLLoadIdentity()
{
    kmMat4Identity(&top());
}

void kmGLLoadMatrix(const kmMat4* pIn)
{
    kmMat4Assign(&top(), pIn);
}

void kmGLMultMatrix(const kmMat4* pIn)
{
    kmMat4& t = top();
    // The top is both operand and result, which works because kmMat4Multiply finishes the product
    // in a local before writing it.
    kmMat4Multiply(&t, &t, pIn);
}

void kmGLTranslatef(float x, float y, float z)
{
    kmMat4 m;
    kmMat4Translation(&m, x, y, z);
    kmGLMultMatrix(&m);
}

void kmGLRotatef(float fAngle, float x, float y, float z)
{
    kmMat4 m;
    const kmVec3 axis = {x, y, z};
    const float radians = static_cast<float>(fAngle * kPi / 180.0);
    // A zero axis yields null and leaves m unset, so the top stays as it was.
    if (kmMat4RotationAxisAngle(&m, &axis, radians)) {
        kmGLMultMatrix(&m);
    }
}

void kmGLScalef(float x, float y, float z)
{
    kmMat4 m;
    kmMat4Scaling(&m, x, y, z);
    kmGLMultMatrix(&m);
}

void kmGLGetMatrix(unsigned int mode, kmMat4* pOut)
{
    kmMat4Assign(pOut, &stackFor(mode).back());
}

unsigned int kmGLStackDepth(unsigned int mode)
{
    return static_cast<unsigned int>(stackFor(mode).size());
}

void kmGLFreeAll()
{
    delete s_stacks;
    // Clearing the pointer is what makes stacks() build again; references taken earlier into the
    // old stacks are dead.
    s_stacks = nullptr;
}

} // namespace engine2d
