#pragma once
// Builder of the text of single XML elements. One element at a time is kept
// in process-wide state (one thread at a time): xmlBeginElement, then
// attributes, then xmlElementText and xmlEndTagText. Names and values are
// copied as they are: nothing is escaped.

#include "WFString.h"

#include <cstdint>

// Starts afresh: no element name, no attributes. Calling it first is good
// practice; the other calls also start the state when it was never made.
void xmlWriterInit();
// Drops the previous element's attributes and names the new element.
void xmlBeginElement(const WFString& name);
void xmlAddAttribute(const WFString& name, const WFString& value);
// A wide text value (copied); without this form a wide literal would be
// taken as a boolean.
void xmlAddAttribute(const WFString& name, const wchar_t* value);
void xmlAddAttribute(const WFString& name, int value);
void xmlAddAttribute(const WFString& name, float value);
void xmlAddAttribute(const WFString& name, bool value);
// Removes the attribute at the index; false (nothing changes) when there is
// no such attribute.
bool xmlRemoveAttribute(int index);
bool xmlRemoveLastAttribute();
// "<name a="1" b="2" />" (self-closing) or "<name a="1" b="2" >".
WFString xmlElementText(bool selfClosing = true);
// "</name>".
WFString xmlEndTagText();

// Atomic add of 1 or -1; returns the new value. Safe from any thread.
int32_t atomicIncrement(int32_t* value);
int32_t atomicDecrement(int32_t* value);
