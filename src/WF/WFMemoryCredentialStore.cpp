/*
 * Keeps secrets in a map behind one mutex. Load, save and remove take the lock and then ask
 * reachable before touching the map, so a switched-off store changes nothing.
 */
#include "WFMemoryCredentialStore.h"

// Call with m_lock held: it reads and writes m_reported without locking, and locking again here
// would deadlock.
bool WFMemoryCredentialStore::reachable()
{
    if (m_available)
        return true;
    if (!m_reported) {
        m_reported = true;
        printCredentialStoreUnavailable("the in-memory store is switched off");
    }
    return false;
}

bool WFMemoryCredentialStore::load(const std::wstring& key, std::wstring& value)
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (!reachable())
        return false;
    auto found = m_secrets.find(key);
    if (found == m_secrets.end())
        return false;
    value = found->second;
    return true;
}

bool WFMemoryCredentialStore::save(const std::wstring& key, const std::wstring& value)
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (!reachable())
        return false;
    m_secrets[key] = value;
    return true;
}

bool WFMemoryCredentialStore::remove(const std::wstring& key)
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (!reachable())
        return false;
    m_secrets.erase(key);
    return true;
}

void WFMemoryCredentialStore::setAvailable(bool available)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_available = available;
    // Switching the store back on rearms the message, so a later outage prints its line again.
    if (available)
        m_reported = false;
}

size_t WFMemoryCredentialStore::size() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_secrets.size();
}
