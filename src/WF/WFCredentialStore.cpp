/*
 * Chooses the process's credential store: the one installed through setShared, or else a Secret
 * Service store.
 */
#include "WFCredentialStore.h"

#include "WFSecretServiceStore.h"

#include <atomic>
#include <cstdio>

namespace {

std::atomic<WFCredentialStore*> installedStore{nullptr};

} // namespace

WFCredentialStore& WFCredentialStore::shared()
{
    if (WFCredentialStore* store = installedStore.load())
        return *store;
    // Built on the first call that finds nothing installed; a store installed earlier keeps it
    // from being created.
    static WFSecretServiceStore secretService;
    return secretService;
}

void WFCredentialStore::setShared(WFCredentialStore* store) { installedStore.store(store); }

void printCredentialStoreUnavailable(const char* reason)
{
    std::printf("credential store: no Secret Service answered (%s); account secrets are neither kept nor found\n",
                reason && *reason ? reason : "no reason given");
}
