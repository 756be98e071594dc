// The engine core in one include: object model, containers, geometry and
// the script engine hooks.
#pragma once

#include "ccMacros.h"
#include "cocoa/CCAffineTransform.h"
#include "cocoa/CCArray.h"
#include "cocoa/CCAutoreleasePool.h"
#include "cocoa/CCBool.h"
#include "cocoa/CCCopying.h"
#include "cocoa/CCDataVisitor.h"
#include "cocoa/CCDictionary.h"
#include "cocoa/CCDouble.h"
#include "cocoa/CCFloat.h"
#include "cocoa/CCGeometry.h"
#include "cocoa/CCGeometryText.h"
#include "cocoa/CCInteger.h"
#include "cocoa/CCObject.h"
#include "cocoa/CCSet.h"
#include "cocoa/CCString.h"
#include "script_support/CCScriptSupport.h"
#include "support/CCPointExtension.h"
#include "support/ccCArray.h"
#include "support/ccUtils.h"
