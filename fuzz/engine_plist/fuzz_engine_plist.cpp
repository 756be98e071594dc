// Feeds arbitrary bytes to the XML property-list readers, writes what was
// read back as XML and reads that again: the second reading must have the
// same shape (kinds and counts) as the first.

#include "cocoa/CCArray.h"
#include "cocoa/CCDictionary.h"
#include "cocoa/CCString.h"
#include "platform/linux/CCPlistXml.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

using namespace engine2d;

namespace {

// Nesting depth of containers.
int depthOf(CCObject* object)
{
    int deepest = 0;
    if (auto* dict = dynamic_cast<CCDictionary*>(object)) {
        CCDictElement* element = nullptr;
        CCDICT_FOREACH(dict, element)
        {
            deepest = std::max(deepest, depthOf(element->getObject()));
        }
        return deepest + 1;
    }
    if (auto* array = dynamic_cast<CCArray*>(object)) {
        CCObject* item = nullptr;
        CCARRAY_FOREACH(array, item)
        {
            deepest = std::max(deepest, depthOf(item));
        }
        return deepest + 1;
    }
    return 0;
}

bool sameShape(CCObject* a, CCObject* b)
{
    if (dynamic_cast<CCString*>(a))
        return dynamic_cast<CCString*>(b) != nullptr;
    if (auto* aa = dynamic_cast<CCArray*>(a)) {
        auto* ab = dynamic_cast<CCArray*>(b);
        if (!ab || aa->count() != ab->count())
            return false;
        for (unsigned i = 0; i < aa->count(); ++i)
            if (!sameShape(aa->objectAtIndex(i), ab->objectAtIndex(i)))
                return false;
        return true;
    }
    auto* da = dynamic_cast<CCDictionary*>(a);
    auto* db = dynamic_cast<CCDictionary*>(b);
    return da && db && da->count() == db->count();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 1 << 20)
        return 0;
    const char* text = reinterpret_cast<const char*>(data);

    CCArray* array = ccPlistArrayFromXml(text, size);
    array->release();

    CCDictionary* dict = ccPlistDictionaryFromXml(text, size);
    std::string xml;
    if (ccPlistXmlFromDictionary(dict, xml)) {
        CCDictionary* again = ccPlistDictionaryFromXml(xml.data(), xml.size());
        // Carriage returns are normalised by XML readers, and the written
        // document may nest one level deeper than the reader allows.
        if (xml.find('\r') == std::string::npos && depthOf(dict) < 90 && !sameShape(dict, again))
            std::abort();
        again->release();
    }
    dict->release();
    return 0;
}
