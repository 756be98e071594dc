/*
 * Stores, finds and deletes credentials through libsecret's blocking calls, turning wide text into
 * UTF-8 and back. Load, save and remove name an item by the same schema and attribute pair, so an
 * item written by one is found by the others. A libsecret error is reported, at most once per
 * store object, and makes the call answer false.
 */
#include "WFSecretServiceStore.h"

#include "WFUrl.h"

#include <libsecret/secret.h>

#include <string>

namespace {

const char kApplication[] = "VLOne";

const SecretSchema* schema()
{
    // Built on the first call and kept for the whole run, as the three operations share it.
    static SecretSchema* made =
        secret_schema_new("com.velmora.VLOne.Credential", SECRET_SCHEMA_NONE, "application",
                          SECRET_SCHEMA_ATTRIBUTE_STRING, "key", SECRET_SCHEMA_ATTRIBUTE_STRING, nullptr);
    return made;
}

// Overwrites a copy of a secret before its memory is given back.
void wipe(std::string& text)
{
    // Volatile keeps the compiler from dropping writes to memory that is not read again. The loop
    // must precede clear(), which sets size() to 0.
    volatile char* bytes = text.data();
    for (size_t i = 0; i < text.size(); ++i)
        bytes[i] = 0;
    text.clear();
}

} // namespace

void WFSecretServiceStore::reportUnavailable(const char* message)
{
    // The exchange returns the old value, so when several threads fail together just one prints.
    if (!m_reported.exchange(true))
        printCredentialStoreUnavailable(message);
}

bool WFSecretServiceStore::load(const std::wstring& key, std::wstring& value)
{
    const std::string keyText = wideToUtf8(key);
    GError* error = nullptr;
    gchar* secret = secret_password_lookup_sync(schema(), nullptr, &error, "application", kApplication, "key",
                                                keyText.c_str(), nullptr);
    if (error) {
        // The message belongs to the error, so it is printed before the error is freed.
        reportUnavailable(error->message);
        g_error_free(error);
        if (secret)
            secret_password_free(secret);
        return false;
    }
    // Null without an error means no matching item: value stays untouched and nothing is reported.
    if (!secret)
        return false;
    std::string bytes(secret);
    secret_password_free(secret);
    value = utf8ToWide(bytes);
    wipe(bytes);
    return true;
}

bool WFSecretServiceStore::save(const std::wstring& key, const std::wstring& value)
{
    const std::string keyText = wideToUtf8(key);
    const std::string label = std::string(kApplication) + " " + keyText;
    std::string bytes = wideToUtf8(value);
    GError* error = nullptr;
    gboolean stored = secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), bytes.c_str(),
                                                 nullptr, &error, "application", kApplication, "key",
                                                 keyText.c_str(), nullptr);
    wipe(bytes);
    if (error) {
        reportUnavailable(error->message);
        g_error_free(error);
        return false;
    }
    return stored;
}

bool WFSecretServiceStore::remove(const std::wstring& key)
{
    const std::string keyText = wideToUtf8(key);
    GError* error = nullptr;
    // False without an error only says that nothing was stored.
    secret_password_clear_sync(schema(), nullptr, &error, "application", kApplication, "key", keyText.c_str(),
                               nullptr);
    if (error) {
        reportUnavailable(error->message);
        g_error_free(error);
        return false;
    }
    return true;
}
