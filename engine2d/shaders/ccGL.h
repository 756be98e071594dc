// The OpenGL declarations the engine draws with: desktop OpenGL (a
// compatibility context, so client-side vertex arrays and GLSL 1.10-style
// shaders work), with the prototypes of everything above OpenGL 1.1.
#pragma once

#ifndef GL_GLEXT_PROTOTYPES
#define GL_GLEXT_PROTOTYPES 1
#endif
#include <GL/gl.h>
#include <GL/glext.h>
