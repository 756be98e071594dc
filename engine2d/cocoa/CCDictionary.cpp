/*
 * Stores object references in a uthash table whose entries each carry their own key. The first
 * accepted setObject fixes the key kind, and keyed lookups and removals check it before touching
 * the table. An object is retained when its entry is added and released when the entry is removed,
 * and every removal goes through removeObjectForElement. Copying, key lists and random picks walk
 * the entries in table order.
 */
#include "cocoa/CCDictionary.h"

#include "cocoa/CCArray.h"
#include "cocoa/CCDataVisitor.h"
#include "cocoa/CCInteger.h"
#include "cocoa/CCString.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace engine2d {

// ------------------------------------------------------------ CCDictElement

CCDictElement* CCDictElement::create(const char* pszKey, size_t uKeyLength, intptr_t iKey,
                                     CCObject* pObject)
{
    // The extra bytes hold the key text and its terminator: a 3-byte key adds 4 bytes behind the
    // entry. The object pointer is stored without a retain, so the caller must have taken the
    // reference.
    void* pMemory = ::operator new(sizeof(CCDictElement) + uKeyLength + 1);
    CCDictElement* pElement = new (pMemory) CCDictElement();
    pElement->m_pszKey = reinterpret_cast<char*>(pElement + 1);
    if (uKeyLength > 0) {
        std::memcpy(pElement->m_pszKey, pszKey, uKeyLength);
    }
    pElement->m_pszKey[uKeyLength] = '\0';
    pElement->m_uKeyLength = uKeyLength;
    pElement->m_iKey = iKey;
    pElement->m_pObject = pObject;
    std::memset(&pElement->hh, 0, sizeof(pElement->hh));
    return pElement;
}

void CCDictElement::destroy(CCDictElement* pElement)
{
    // The entry was built by placement new in raw memory, so it is destroyed by hand and then
    // freed as raw memory. Its object is not released here.
    pElement->~CCDictElement();
    ::operator delete(static_cast<void*>(pElement));
}

// ------------------------------------------------------------- CCDictionary

CCDictionary::CCDictionary() : m_pElements(nullptr), m_eDictType(kCCDictUnknown) {}

CCDictionary::~CCDictionary()
{
    removeAllObjects();
}

unsigned int CCDictionary::count() const
{
    return HASH_COUNT(m_pElements);
}

CCObject* CCDictionary::keyObject(const CCDictElement* pElement) const
{
    if (m_eDictType == kCCDictStr) {
        // Built from pointer and length, so a key with zero bytes inside comes back whole.
        return CCString::create(std::string(pElement->m_pszKey, pElement->m_uKeyLength));
    }
    return CCInteger::create(static_cast<int>(pElement->m_iKey));
}

CCArray* CCDictionary::allKeys()
{
    unsigned int iKeyCount = count();
    if (iKeyCount == 0) {
        return nullptr;
    }
    CCArray* pArray = CCArray::createWithCapacity(iKeyCount);
    CCDictElement* pElement = nullptr;
    CCDictElement* pNext = nullptr;
    HASH_ITER(hh, m_pElements, pElement, pNext)
    {
        pArray->addObject(keyObject(pElement));
    }
    return pArray;
}

CCArray* CCDictionary::allKeysForObject(CCObject* object)
{
    unsigned int iKeyCount = count();
    if (iKeyCount == 0) {
        return nullptr;
    }
    CCArray* pArray = CCArray::create();
    CCDictElement* pElement = nullptr;
    CCDictElement* pNext = nullptr;
    HASH_ITER(hh, m_pElements, pElement, pNext)
    {
        // Matches by identity, not isEqual. When no entry matches, the result is an empty array,
        // while an empty dictionary gives null.
        if (pElement->m_pObject == object) {
            pArray->addObject(keyObject(pElement));
        }
    }
    return pArray;
}

CCDictElement* CCDictionary::findElement(const std::string& key) const
{
    CCDictElement* pElement = nullptr;
    HASH_FIND(hh, m_pElements, key.data(), static_cast<unsigned>(key.size()), pElement);
    return pElement;
}

CCDictElement* CCDictionary::findElement(intptr_t key) const
{
    CCDictElement* pElement = nullptr;
    // Hashes the raw bytes of the full-width integer, so the length here must equal the one used
    // when the entry is added.
    HASH_FIND(hh, m_pElements, &key, sizeof(key), pElement);
    return pElement;
}

CCObject* CCDictionary::objectForKey(const std::string& key)
{
    // The kind check must come before the lookup: the table compares only key bytes and length, so
    // a string as long as an intptr_t could otherwise match an integer key's bytes.
    if (m_eDictType != kCCDictStr) {
        return nullptr;
    }
    CCDictElement* pElement = findElement(key);
    return pElement ? pElement->m_pObject : nullptr;
}

CCObject* CCDictionary::objectForKey(intptr_t key)
{
    if (m_eDictType != kCCDictInt) {
        return nullptr;
    }
    CCDictElement* pElement = findElement(key);
    return pElement ? pElement->m_pObject : nullptr;
}

const CCString* CCDictionary::valueForKey(const std::string& key)
{
    // The cast gives null both for a missing key and for an object of another class, so the two
    // cases look the same to the caller.
    CCString* pStr = dynamic_cast<CCString*>(objectForKey(key));
    return pStr ? pStr : CCString::create("");
}

const CCString* CCDictionary::valueForKey(intptr_t key)
{
    CCString* pStr = dynamic_cast<CCString*>(objectForKey(key));
    return pStr ? pStr : CCString::create("");
}

void CCDictionary::setObject(CCObject* pObject, const std::string& key)
{
    // Refused before the kind is decided, so a null object leaves a new dictionary open to either
    // key kind.
    if (!pObject) {
        return;
    }
    if (m_eDictType == kCCDictUnknown) {
        m_eDictType = kCCDictStr;
    }
    if (m_eDictType != kCCDictStr) {
        return;
    }
    CCDictElement* pElement = findElement(key);
    if (!pElement) {
        setObjectUnSafe(pObject, key);
    } else if (pElement->m_pObject != pObject) {
        CCObject* pOld = pElement->m_pObject;
        // The extra reference keeps the old object alive until the new entry is in place. Its
        // destructor then sees the finished table, and a key string or new object that belongs to
        // the old object stays valid while it is needed. Setting the same object again changes
        // nothing.
        pOld->retain();
        removeObjectForElement(pElement);
        setObjectUnSafe(pObject, key);
        pOld->release();
    }
}

void CCDictionary::setObject(CCObject* pObject, intptr_t key)
{
    if (!pObject) {
        return;
    }
    if (m_eDictType == kCCDictUnknown) {
        m_eDictType = kCCDictInt;
    }
    if (m_eDictType != kCCDictInt) {
        return;
    }
    CCDictElement* pElement = findElement(key);
    if (!pElement) {
        setObjectUnSafe(pObject, key);
    } else if (pElement->m_pObject != pObject) {
        CCObject* pOld = pElement->m_pObject;
        // As with string keys, the old object must outlive the swap, since it may hold the last
        // reference to the new one.
        pOld->retain();
        removeObjectForElement(pElement);
        setObjectUnSafe(pObject, key);
        pOld->release();
    }
}

void CCDictionary::setObjectUnSafe(CCObject* pObject, const std::string& key)
{
    if (!pObject) {
        return;
    }
    pObject->retain();
    CCDictElement* pElement = CCDictElement::create(key.data(), key.size(), 0, pObject);
    // The table keeps the key pointer rather than a copy, so it must point at the entry's own text
    // and not at the caller's string.
    HASH_ADD_KEYPTR(hh, m_pElements, pElement->m_pszKey, static_cast<unsigned>(pElement->m_uKeyLength),
                    pElement);
}

void CCDictionary::setObjectUnSafe(CCObject* pObject, intptr_t key)
{
    if (!pObject) {
        return;
    }
    pObject->retain();
    CCDictElement* pElement = CCDictElement::create("", 0, key, pObject);
    // The key is hashed in place inside the entry, so m_iKey must not change while the entry is in
    // the table.
    HASH_ADD(hh, m_pElements, m_iKey, sizeof(pElement->m_iKey), pElement);
}

void CCDictionary::removeObjectForKey(const std::string& key)
{
    if (m_eDictType != kCCDictStr) {
        return;
    }
    removeObjectForElement(findElement(key));
}

void CCDictionary::removeObjectForKey(intptr_t key)
{
    if (m_eDictType != kCCDictInt) {
        return;
    }
    removeObjectForElement(findElement(key));
}

// Has no effect on an integer-keyed dictionary, as each removal is refused there.
void CCDictionary::removeObjectsForKeys(CCArray* pKeyArray)
{
    CCObject* pObject = nullptr;
    CCARRAY_FOREACH(pKeyArray, pObject)
    {
        CCString* pStr = dynamic_cast<CCString*>(pObject);
        if (pStr) {
            removeObjectForKey(pStr->m_sString);
        }
    }
}

void CCDictionary::removeObjectForElement(CCDictElement* pElement)
{
    if (!pElement) {
        return;
    }
    // Unlinking reads the entry's table links, so it must come before the entry is destroyed; the
    // object pointer is saved for the same reason. The entry must belong to this dictionary.
    HASH_DEL(m_pElements, pElement);
    CCObject* pObject = pElement->m_pObject;
    CCDictElement::destroy(pElement);
    // Released once the table is consistent again, in case the object's
    // destructor looks at this dictionary.
    pObject->release();
}

// The key kind survives: a dictionary emptied of string keys still refuses integer keys.
void CCDictionary::removeAllObjects()
{
    CCDictElement* pElement = nullptr;
    CCDictElement* pNext = nullptr;
    HASH_ITER(hh, m_pElements, pElement, pNext)
    {
        removeObjectForElement(pElement);
    }
}

CCObject* CCDictionary::copyWithZone(CCZone* pZone)
{
    (void)pZone;
    // The copy starts undecided and takes its key kind from the first object stored, so copying an
    // empty dictionary gives one that accepts either kind.
    CCDictionary* pNewDict = new CCDictionary();
    CCDictElement* pElement = nullptr;
    CCDictElement* pNext = nullptr;
    HASH_ITER(hh, m_pElements, pElement, pNext)
    {
        CCObject* pCopy = pElement->m_pObject->copy();
        if (!pCopy) {
            continue; // objects that cannot be copied are left out
        }
        if (m_eDictType == kCCDictStr) {
            pNewDict->setObject(pCopy, std::string(pElement->m_pszKey, pElement->m_uKeyLength));
        } else {
            pNewDict->setObject(pCopy, pElement->m_iKey);
        }
        // The new dictionary holds its own reference by now, so the one that came with the copy is
        // given up.
        pCopy->release();
    }
    return pNewDict;
}

void CCDictionary::acceptVisitor(CCDataVisitor& visitor)
{
    visitor.visit(this);
}

CCObject* CCDictionary::randomObject()
{
    unsigned int n = count();
    if (m_eDictType == kCCDictUnknown || n == 0) {
        return nullptr;
    }
    // The same pick as CCArray::randomObject on the key list, made on the
    // entries directly so that integer keys need not round-trip through a
    // 32-bit CCInteger.
    float r = static_cast<float>(std::rand()) / 2147483648.0f;
    // The largest 31-bit value, 2147483647, rounds up to 2147483648 as a float and would give
    // exactly 1, so it is wrapped to 0.
    if (r == 1.0f) {
        r = 0.0f;
    }
    // With 4 entries and r = 0.6 the product 2.4 is cut to index 2, the third entry. The check
    // below keeps the index under n whatever float rounding does.
    unsigned int index = static_cast<unsigned int>(static_cast<float>(n) * r);
    if (index >= n) {
        index = n - 1;
    }
    CCDictElement* pElement = nullptr;
    CCDictElement* pNext = nullptr;
    HASH_ITER(hh, m_pElements, pElement, pNext)
    {
        // Tests before counting down, so index 2 passes two entries and returns the third.
        if (index-- == 0) {
            return pElement->m_pObject;
        }
    }
    return nullptr;
}

CCDictionary* CCDictionary::create()
{
    CCDictionary* pRet = new CCDictionary();
    pRet->autorelease();
    return pRet;
}

CCDictionary* CCDictionary::createWithDictionary(CCDictionary* srcDict)
{
    if (!srcDict) {
        return nullptr;
    }
    // The caller-owned copy is handed to the autorelease pool, so whoever wants to keep the result
    // must retain it.
    CCObject* pCopy = srcDict->copy();
    pCopy->autorelease();
    return static_cast<CCDictionary*>(pCopy);
}

} // namespace engine2d
