#pragma once
// Secrets of the account (the "PassHash" the page hands over) are kept in a
// credential store, never in the preferences file and never in a printed
// line. The application's store is the desktop's Secret Service
// (WFSecretServiceStore); unit tests install an in-memory one
// (WFMemoryCredentialStore) as the shared store.
//
// When the store cannot be reached, a store prints one line saying so
// (never a value) and behaves as if nothing were stored: loads find nothing,
// saves and removals answer false.

#include <string>

class WFCredentialStore {
public:
    virtual ~WFCredentialStore() = default;

    // The secret stored under the key; false (value untouched) when none is
    // stored or the store cannot be reached.
    virtual bool load(const std::wstring& key, std::wstring& value) = 0;
    // Stores the secret under the key, replacing an earlier one.
    virtual bool save(const std::wstring& key, const std::wstring& value) = 0;
    // Removes the secret; true when none is stored afterwards.
    virtual bool remove(const std::wstring& key) = 0;

    // The process's store: the Secret Service store unless another was
    // installed. Safe on any thread.
    static WFCredentialStore& shared();
    // Installs a store (not owned; it must outlive its use) as the shared
    // one; null restores the Secret Service store.
    static void setShared(WFCredentialStore* store);
};

// The key of the account's password hash.
inline constexpr wchar_t kPassHashSecretKey[] = L"PassHash";

// The line a store prints once when it cannot be reached.
void printCredentialStoreUnavailable(const char* reason);
