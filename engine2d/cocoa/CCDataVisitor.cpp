/*
 * Turns a tree of engine values into text by double dispatch: a value's acceptVisitor picks the
 * visit overload for its type. The base visitor sends every typed visit to visitObject, so a
 * subclass overrides only the types it treats specially. In the pretty printer, scalars append
 * their text directly, while containers raise the indent level, append each child's separately
 * rendered text and then restore the level. The result keeps growing over successive visits until
 * it is cleared.
 */
#include "cocoa/CCDataVisitor.h"

#include "cocoa/CCArray.h"
#include "cocoa/CCBool.h"
#include "cocoa/CCDictionary.h"
#include "cocoa/CCDouble.h"
#include "cocoa/CCFloat.h"
#include "cocoa/CCInteger.h"
#include "cocoa/CCSet.h"
#include "cocoa/CCString.h"

#include <cstdio>

namespace engine2d {

void CCDataVisitor::visit(const CCBool* p) { visitObject(p); }
void CCDataVisitor::visit(const CCInteger* p) { visitObject(p); }
void CCDataVisitor::visit(const CCFloat* p) { visitObject(p); }
void CCDataVisitor::visit(const CCDouble* p) { visitObject(p); }
void CCDataVisitor::visit(const CCString* p) { visitObject(p); }
void CCDataVisitor::visit(const CCArray* p) { visitObject(p); }
void CCDataVisitor::visit(const CCDictionary* p) { visitObject(p); }
void CCDataVisitor::visit(const CCSet* p) { visitObject(p); }

namespace {

// Text of one value printed by a fresh printer at the given level.
std::string printNested(CCObject* pObject, int indentLevel)
{
    // The nested printer starts with an empty result, so the returned text holds this value alone
    // and the outer printer's state stays untouched.
    CCPrettyPrinter printer(indentLevel);
    pObject->acceptVisitor(printer);
    return printer.getResult();
}

} // namespace

CCPrettyPrinter::CCPrettyPrinter(int indentLevel)
{
    setIndentLevel(indentLevel);
}

void CCPrettyPrinter::clear()
{
    _result.clear();
}

std::string CCPrettyPrinter::getResult()
{
    return _result;
}

void CCPrettyPrinter::setIndentLevel(int indentLevel)
{
    _indentLevel = indentLevel;
    // A zero or negative level gives no tabs, yet the level is stored as given, so later relative
    // changes count from it.
    _indentStr.assign(indentLevel > 0 ? static_cast<size_t>(indentLevel) : 0, '\t');
}

void CCPrettyPrinter::visitObject(const CCObject* p)
{
    char buf[50];
    std::snprintf(buf, sizeof(buf), "%p", static_cast<const void*>(p));
    _result += buf;
}

void CCPrettyPrinter::visit(const CCBool* p)
{
    _result += p->getValue() ? "true" : "false";
}

void CCPrettyPrinter::visit(const CCInteger* p)
{
    char buf[50];
    std::snprintf(buf, sizeof(buf), "%d", p->getValue());
    _result += buf;
}

void CCPrettyPrinter::visit(const CCFloat* p)
{
    // Large floats print with many digits; size the buffer from the result.
    int n = std::snprintf(nullptr, 0, "%f", static_cast<double>(p->getValue()));
    // The length excludes the terminator: 1.5 prints as 1.500000, so n is 8 and the second call
    // may write 9 bytes, the last landing on the string's own terminator.
    std::string text(n > 0 ? static_cast<size_t>(n) : 0, '\0');
    std::snprintf(text.data(), text.size() + 1, "%f", static_cast<double>(p->getValue()));
    _result += text;
}

void CCPrettyPrinter::visit(const CCDouble* p)
{
    // A double can have over 300 digits before the point, hence the same two-pass sizing.
    int n = std::snprintf(nullptr, 0, "%lf", p->getValue());
    std::string text(n > 0 ? static_cast<size_t>(n) : 0, '\0');
    std::snprintf(text.data(), text.size() + 1, "%lf", p->getValue());
    _result += text;
}

void CCPrettyPrinter::visit(const CCString* p)
{
    _result += p->getCString();
}

void CCPrettyPrinter::visit(const CCArray* p)
{
    _result += "\n";
    _result += _indentStr;
    _result += "<array>\n";

    // Children sit one level deeper: at level 0 the strings a and b print as "00: a" and "01: b"
    // after one tab each, and the closing tag is back at level 0.
    setIndentLevel(_indentLevel + 1);
    CCObject* pObject = nullptr;
    int i = 0;
    char buf[50];
    CCARRAY_FOREACH(p, pObject)
    {
        if (i > 0) {
            _result += "\n";
        }
        std::snprintf(buf, sizeof(buf), "%02d: ", i);
        _result += _indentStr;
        _result += buf;
        _result += printNested(pObject, _indentLevel);
        ++i;
    }
    setIndentLevel(_indentLevel - 1);

    _result += "\n";
    _result += _indentStr;
    _result += "</array>";
}

void CCPrettyPrinter::visit(const CCDictionary* p)
{
    _result += "\n";
    _result += _indentStr;
    _result += "<dict>\n";

    setIndentLevel(_indentLevel + 1);
    CCDictElement* pElement = nullptr;
    bool bFirst = true;
    CCDICT_FOREACH(p, pElement)
    {
        // The line break goes before each entry but the first, because the closing part supplies
        // the one after the last.
        if (!bFirst) {
            _result += "\n";
        }
        _result += _indentStr;
        _result += pElement->getStrKey();
        _result += ": ";
        _result += printNested(pElement->getObject(), _indentLevel);
        bFirst = false;
    }
    setIndentLevel(_indentLevel - 1);

    _result += "\n";
    _result += _indentStr;
    _result += "</dict>";
}

void CCPrettyPrinter::visit(const CCSet* p)
{
    _result += "\n";
    _result += _indentStr;
    _result += "<set>\n";

    setIndentLevel(_indentLevel + 1);
    bool bFirst = true;
    for (CCObject* pObject : *p) {
        if (!bFirst) {
            _result += "\n";
        }
        _result += _indentStr;
        _result += printNested(pObject, _indentLevel);
        bFirst = false;
    }
    setIndentLevel(_indentLevel - 1);

    _result += "\n";
    _result += _indentStr;
    // Unlike arrays and dictionaries, a set ends its text with a line break, which also appears
    // inside an enclosing container's text.
    _result += "</set>\n";
}

} // namespace engine2d
