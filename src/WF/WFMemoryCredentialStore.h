#pragma once
// An in-memory credential store for tests: a map of keys to secrets, and a
// switch that makes it behave like a Secret Service that does not answer.
// Safe on any thread.

#include "WFCredentialStore.h"

#include <map>
#include <mutex>

class WFMemoryCredentialStore : public WFCredentialStore {
public:
    bool load(const std::wstring& key, std::wstring& value) override;
    bool save(const std::wstring& key, const std::wstring& value) override;
    bool remove(const std::wstring& key) override;

    // While unavailable, loads find nothing and saves and removals fail; the
    // first such call prints the store's one line. The secrets kept so far
    // stay and are found again once it is available.
    void setAvailable(bool available);
    // How many secrets are kept.
    size_t size() const;

private:
    bool reachable();

    mutable std::mutex m_lock;
    std::map<std::wstring, std::wstring> m_secrets;
    bool m_available = true;
    bool m_reported = false;
};
