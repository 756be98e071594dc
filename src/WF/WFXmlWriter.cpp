/*
 * Collects one element's name and attributes in a single static state and joins them into tag text
 * on request. Attribute names and values sit in two lists matched by index, so code that changes
 * one must change the other. Reading the text does not clear anything: the element stays until
 * xmlBeginElement or xmlWriterInit replaces it.
 */
#include "WFXmlWriter.h"

#include "KLList.h"
#include "KLString.h"

#include <atomic>

namespace {

// The element being built; one thread at a time.
struct WriterState {
    WFPtr<KLList> names;
    WFPtr<KLList> values;
    WFString elementName;
};

WriterState& writer()
{
    // Built on the first call, so it does not depend on the order in which other static objects
    // are set up.
    static WriterState state;
    return state;
}

// The lists exist from xmlWriterInit on; a call made before it starts them.
WriterState& readyWriter()
{
    WriterState& state = writer();
    // xmlWriterInit refills the same static object, so the reference taken above stays valid.
    if (!state.names.get() || !state.values.get())
        xmlWriterInit();
    return state;
}

void addValueText(const WFString& name, const WFString& text)
{
    WriterState& state = readyWriter();
    // Each new object goes straight into a WFPtr, since it starts with one owner and is destroyed
    // by its last WFPtr.
    state.names->append(WFPtr<WrenfieldObject>(new KLString(name)));
    state.values->append(WFPtr<WrenfieldObject>(new KLString(text)));
}

} // namespace

void xmlWriterInit()
{
    WriterState& state = writer();
    state.names = WFPtr<KLList>(new KLList());
    state.values = WFPtr<KLList>(new KLList());
    state.elementName = WFString("");
}

void xmlBeginElement(const WFString& name)
{
    WriterState& state = readyWriter();
    state.names->clear();
    state.values->clear();
    state.elementName = name;
}

void xmlAddAttribute(const WFString& name, const WFString& value) { addValueText(name, value); }

void xmlAddAttribute(const WFString& name, const wchar_t* value)
{
    // Copied: the text need not outlive the call.
    addValueText(name, WFString::fromWString(value ? std::wstring(value) : std::wstring()));
}

void xmlAddAttribute(const WFString& name, int value) { addValueText(name, WFString(value)); }

void xmlAddAttribute(const WFString& name, float value) { addValueText(name, WFString(value)); }

void xmlAddAttribute(const WFString& name, bool value)
{
    addValueText(name, WFString(value ? L"true" : L"false"));
}

bool xmlRemoveAttribute(int index)
{
    WriterState& state = readyWriter();
    // Checked against both lists before either is touched, so a refused index cannot leave them
    // out of step.
    if (index < 0 || index >= state.names->count() || index >= state.values->count())
        return false;
    state.names->removeAt(index);
    state.values->removeAt(index);
    return true;
}

// With no attributes the index is -1, which xmlRemoveAttribute refuses with false.
bool xmlRemoveLastAttribute() { return xmlRemoveAttribute(readyWriter().names->count() - 1); }

WFString xmlElementText(bool selfClosing)
{
    WriterState& state = readyWriter();
    // The blank follows the name even without attributes, so an element "a" gives "<a />".
    WFString text = WFString(L"<") + state.elementName + WFString(L" ");
    for (int32_t i = 0; i < state.names->count() && i < state.values->count(); ++i) {
        WFPtr<KLString> name(state.names->at(i));
        WFPtr<KLString> value(state.values->at(i));
        text += name->getString() + WFString(L"=\"") + value->getString() + WFString(L"\" ");
    }
    text += WFString(selfClosing ? L"/>" : L">");
    return text;
}

WFString xmlEndTagText() { return WFString(L"</") + readyWriter().elementName + WFString(L">"); }

int32_t atomicIncrement(int32_t* value)
{
    // fetch_add returns the value before the addition, so 1 is added again to report the new one;
    // atomicDecrement mirrors this.
    return std::atomic_ref<int32_t>(*value).fetch_add(1) + 1;
}

int32_t atomicDecrement(int32_t* value)
{
    return std::atomic_ref<int32_t>(*value).fetch_sub(1) - 1;
}
