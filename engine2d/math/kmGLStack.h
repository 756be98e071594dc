// The three matrix stacks of the engine's drawing (model-view, projection,
// texture), in the manner of the fixed-function GL matrix calls. The stacks
// are built on first use, each holding one identity matrix; kmGLFreeAll
// frees them and the next call builds them again. Every operation works on
// the stack chosen by kmGLMatrixMode (model-view at first).
//
// Main thread only (drawing). Misuse - an unknown mode, or a pop that would
// leave a stack without a matrix - ends the process with a message.
#pragma once

#include "math/kmMat4.h"

namespace engine2d {

enum : unsigned int {
    KM_GL_MODELVIEW = 0x1700,
    KM_GL_PROJECTION = 0x1701,
    KM_GL_TEXTURE = 0x1702,
};

void kmGLMatrixMode(unsigned int mode);
// Pushes a copy of the current top.
void kmGLPushMatrix();
// Drops the current top; the matrix below becomes the top.
void kmGLPopMatrix();
void kmGLLoadIdentity();
void kmGLLoadMatrix(const kmMat4* pIn);
// top := top x pIn.
void kmGLMultMatrix(const kmMat4* pIn);
// top := top x translation.
void kmGLTranslatef(float x, float y, float z);
// top := top x rotation by fAngle degrees about (x, y, z).
void kmGLRotatef(float fAngle, float x, float y, float z);
// top := top x scaling.
void kmGLScalef(float x, float y, float z);
// Copies the top of the given stack (any mode, not just the current one).
void kmGLGetMatrix(unsigned int mode, kmMat4* pOut);
// Number of matrices on the given stack (1 after a fresh start).
unsigned int kmGLStackDepth(unsigned int mode);
// Frees the three stacks; the current mode returns to model-view.
void kmGLFreeAll();

} // namespace engine2d
