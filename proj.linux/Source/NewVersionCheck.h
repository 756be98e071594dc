#pragma once
// Whether a newer version of the application is available: the version
// text named by the "UpdateVersionUrl" setting holds the newer version's
// number between "<version>" and "</version>"; a number above this build's
// number (getBuildNumber) is the answer, anything else answers 0.
//
// A non-zero answer makes the application install that version or end, so
// the check answers 0 (with one printed line, nothing sent) unless the
// version text comes over https or from a loopback host and a public key
// for the updater's signature check is configured ("UpdatePublicKey"). An
// empty "UpdateVersionUrl" is no source: the text is empty and the answer 0.
//
// Threads: checkForNewVersion runs on the main thread during start-up and
// blocks it for at most the given wait; the transfer runs on the worker.

#include <chrono>
#include <string>

class WFTransferWorker;

// The number between the first "<version>" and the first "</version>"
// (searched from the start of the text; missing, or lying before the
// opening marker, the number reads to the end of the text): blanks
// skipped, an optional sign, then decimal digits; no digits read 0, and so
// does a number beyond 32 bits.
long long versionNumberInText(const std::string& text);

// The newer version the text names for a build: its number when that is
// greater than the build number, else 0. No "<version>" answers 0.
int newVersionFromText(const std::string& text, int buildNumber);

// True when the check may fetch the version text from the address with
// that public key setting; false with the printable reason.
bool versionSourceAllowed(const std::string& address, const std::string& publicKey, std::string* reason);

// The whole check: libcurl's process-wide initialisation, the "DevBuilds"
// preference (read; the answer does not depend on it), the settings, the
// version text fetched on the worker (waiting at most `wait`), and the
// comparison with the build number.
int checkForNewVersion(WFTransferWorker& worker, std::chrono::milliseconds wait, int buildNumber);
