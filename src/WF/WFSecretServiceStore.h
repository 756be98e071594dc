#pragma once
// The credential store of the desktop: the Secret Service on the session
// bus (GNOME Keyring, KeePassXC, ...) through libsecret. Each secret is an
// item of the default collection with the attributes application =
// "VLOne" and key = the key. The calls block until the service answers.
// Safe on any thread.

#include "WFCredentialStore.h"

#include <atomic>

class WFSecretServiceStore : public WFCredentialStore {
public:
    bool load(const std::wstring& key, std::wstring& value) override;
    bool save(const std::wstring& key, const std::wstring& value) override;
    bool remove(const std::wstring& key) override;

private:
    void reportUnavailable(const char* message);

    std::atomic<bool> m_reported{false};
};
