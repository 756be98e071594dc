// Feeds arbitrary bytes to the XML pull parser and reads every level the way
// the MusicXML reader does: names, attributes, contents, number texts and
// child parsers. The sanitizers catch any read or write outside a buffer.

#include "KLXmlParser.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 1 << 20)
        return 0;
    WFArray<char> bytes(static_cast<int>(size));
    if (size > 0)
        std::memcpy(bytes.data(), data, size);

    std::vector<WFPtr<KLXmlParser>> pending{WFPtr<KLXmlParser>(new KLXmlParser(bytes))};
    int reads = 0;
    while (!pending.empty() && reads < 20000) {
        WFPtr<KLXmlParser> parser = pending.back();
        pending.pop_back();
        while (reads < 20000 && parser->next()) {
            ++reads;
            WFString name = parser->getName();
            // An element name always starts with a letter.
            if (name.length() == 0)
                std::abort();
            wchar_t first = name.charAt(0);
            if (!((first >= 'A' && first <= 'Z') || (first >= 'a' && first <= 'z')))
                std::abort();
            int count = parser->getAttributeCount();
            for (int i = 0; i < count; ++i) {
                WFString attributeName = parser->getAttributeName(i);
                WFString value = parser->getAttribute(attributeName);
                KLXmlParser::toInt(value);
                KLXmlParser::toFloat(value);
            }
            parser->getAttribute(L"number");
            WFArray<char> content = parser->getContent();
            if (!content.isNull()) {
                WFString text = KLXmlParser::bytesToString(KLXmlParser::trim(content));
                KLXmlParser::toInt(text);
                KLXmlParser::toFloat(text);
            }
            WFPtr<KLXmlParser> child = parser->getChildParser();
            if (child.get())
                pending.push_back(child);
        }
        parser->getError();
    }
    return 0;
}
