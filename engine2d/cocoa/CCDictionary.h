// The engine's keyed container of object references, keyed either by
// strings or by pointer-sized integers (never both; the first setObject
// decides). The dictionary keeps one reference to every stored object and
// walks its entries in the order they were added (replacing a key's object
// moves the key to the end). Lookups go through a uthash table; string keys
// of any length are stored whole, integer keys over their full width.
//
// Caller errors are refused without effect: a null object, a string-key
// operation on an integer-keyed dictionary and the reverse. Main thread only.
#pragma once

#ifndef uthash_fatal
#include <cstdlib>
// A failed allocation inside a hash table ends the process.
#define uthash_fatal(msg) std::exit(-1)
#endif
#include <uthash.h>

#include "cocoa/CCObject.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace engine2d {

class CCArray;
class CCString;
class CCDictionary;

// One entry; made and destroyed by its dictionary only.
class CCDictElement {
public:
    // The string key (empty for an integer-keyed entry).
    const char* getStrKey() const { return m_pszKey; }
    // Length of the string key in bytes.
    size_t getStrKeyLength() const { return m_uKeyLength; }
    // The integer key (0 for a string-keyed entry).
    intptr_t getIntKey() const { return m_iKey; }
    CCObject* getObject() const { return m_pObject; }

    CCDictElement(const CCDictElement&) = delete;
    CCDictElement& operator=(const CCDictElement&) = delete;

private:
    CCDictElement() = default;
    ~CCDictElement() = default;

    // One allocation holds the entry and its key text.
    static CCDictElement* create(const char* pszKey, size_t uKeyLength, intptr_t iKey, CCObject* pObject);
    static void destroy(CCDictElement* pElement);

    char* m_pszKey;       // points just behind the entry; zero-terminated
    size_t m_uKeyLength;
    intptr_t m_iKey;
    CCObject* m_pObject;

public:
    UT_hash_handle hh;    // table bookkeeping; links entries in insertion order

    friend class CCDictionary;
};

class CCDictionary : public CCObject {
public:
    CCDictionary();
    ~CCDictionary() override;

    unsigned int count() const;

    // Nothing when the key kind is still undecided (no entry was ever set).
    // Both return nothing while the dictionary is empty.
    // The key lists box integer keys in CCInteger objects.
    CCArray* allKeys();
    CCArray* allKeysForObject(CCObject* object);

    CCObject* objectForKey(const std::string& key);
    CCObject* objectForKey(intptr_t key);

    // The stored object when it is a CCString, otherwise a new empty
    // autoreleased CCString; never nothing.
    const CCString* valueForKey(const std::string& key);
    const CCString* valueForKey(intptr_t key);

    void setObject(CCObject* pObject, const std::string& key);
    void setObject(CCObject* pObject, intptr_t key);
    // Add a new entry without looking for an existing one: the caller
    // guarantees the key is new and setObject has fixed the key kind.
    void setObjectUnSafe(CCObject* pObject, const std::string& key);
    void setObjectUnSafe(CCObject* pObject, intptr_t key);

    void removeObjectForKey(const std::string& key);
    void removeObjectForKey(intptr_t key);
    // Each element must be a CCString key; other elements are skipped.
    void removeObjectsForKeys(CCArray* pKeyArray);
    void removeObjectForElement(CCDictElement* pElement);
    void removeAllObjects();

    // Deep copy (objects copied with copy()); the zone is ignored.
    CCObject* copyWithZone(CCZone* pZone) override;
    void acceptVisitor(CCDataVisitor& visitor) override;

    CCObject* randomObject();

    // A new empty dictionary, autoreleased.
    static CCDictionary* create();
    // A deep copy of the source, autoreleased.
    static CCDictionary* createWithDictionary(CCDictionary* srcDict);
    // A dictionary read from a property-list file through the shared file
    // utilities (an empty one when the file cannot be read); the first is
    // autoreleased, the ThreadSafe one owned by the caller.
    static CCDictionary* createWithContentsOfFile(const char* pFileName);
    static CCDictionary* createWithContentsOfFileThreadSafe(const char* pFileName);
    // Writes this dictionary as a property list at the path as given.
    bool writeToFile(const char* fullPath);

    enum CCDictType {
        kCCDictUnknown = 0,
        kCCDictStr,
        kCCDictInt,
    };

    // The entries; null while empty.
    CCDictElement* m_pElements;
    CCDictType m_eDictType;

private:
    CCDictElement* findElement(const std::string& key) const;
    CCDictElement* findElement(intptr_t key) const;
    // A new autoreleased key object: CCString or CCInteger by key kind.
    CCObject* keyObject(const CCDictElement* pElement) const;
};

} // namespace engine2d

// Walks a dictionary's entries in insertion order. __el__ must be a
// CCDictElement* variable. The walk may remove the current entry (it has
// fetched the next one already).
#define CCDICT_FOREACH(__dict__, __el__)                                                          \
    for (engine2d::CCDictElement* ccDictNext_ =                                                  \
             (((__el__) = (__dict__) ? (__dict__)->m_pElements : nullptr) != nullptr)            \
                 ? static_cast<engine2d::CCDictElement*>((__el__)->hh.next) : nullptr;           \
         (__el__) != nullptr;                                                                    \
         (__el__) = ccDictNext_,                                                                 \
         ccDictNext_ = (__el__) ? static_cast<engine2d::CCDictElement*>((__el__)->hh.next) : nullptr)
