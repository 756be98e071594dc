// The engine's matrix, vector and quaternion math and the GL matrix stacks.
#pragma once

#include "math/kmGLStack.h"
#include "math/kmMat4.h"
#include "math/kmQuaternion.h"
#include "math/kmVec.h"
