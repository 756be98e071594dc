/*
 * Fetches a short version text and turns it into the number of an update to offer, or 0 for none.
 * checkForNewVersion has versionSourceAllowed judge the configured address and key, then posts the
 * transfer to the worker and waits on a FetchState that both threads share. Only a transfer that
 * finished in time and succeeded reaches newVersionFromText, which has versionNumberInText read
 * the number. The paths that give up earlier return 0, so no update is offered.
 */
#include "NewVersionCheck.h"

#include "WFLessonSite.h"
#include "WFPrefs.h"
#include "WFTransfer.h"
#include "WFTransferWorker.h"
#include "WFUrl.h"

#include <cctype>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>

namespace {

const char kOpenMarker[] = "<version>";
const char kCloseMarker[] = "</version>";

// A version text is a few dozen bytes; anything far larger is no version
// text.
constexpr size_t kLongestVersionText = 64 * 1024;

// What the transfer hands back to the waiting start-up.
struct FetchState {
    // Guards the fields below: the worker fills them while holding it, and the waiting thread
    // reads them under it.
    std::mutex lock;
    std::condition_variable changed;
    bool done = false;
    bool succeeded = false;
    std::string text;
    std::string error;
};

} // namespace

long long versionNumberInText(const std::string& text)
{
    const size_t open = text.find(kOpenMarker);
    if (open == std::string::npos)
        return 0;
    // sizeof counts the terminating null, hence the -1: the marker has 9 characters, so found at 0
    // it puts begin at 9.
    const size_t begin = open + sizeof(kOpenMarker) - 1;
    size_t end = text.find(kCloseMarker);
    if (end == std::string::npos || end < begin)
        end = text.size();

    size_t pos = begin;
    while (pos < end && std::isspace(static_cast<unsigned char>(text[pos])))
        ++pos;
    bool negative = false;
    if (pos < end && (text[pos] == '+' || text[pos] == '-')) {
        negative = text[pos] == '-';
        ++pos;
    }
    // The value is bounded as it grows: past 32 bits it has no meaning.
    long long value = 0;
    for (; pos < end && std::isdigit(static_cast<unsigned char>(text[pos])); ++pos) {
        value = value * 10 + (text[pos] - '0');
        // One above INT32_MAX passes here so that -2147483648 can be read; an unsigned 2147483648
        // is turned down after the loop. Returning here also keeps value from overflowing, however
        // many digits follow.
        if (value > INT32_MAX + 1LL)
            return 0;
    }
    value = negative ? -value : value;
    if (value > INT32_MAX || value < INT32_MIN)
        return 0;
    return value;
}

int newVersionFromText(const std::string& text, int buildNumber)
{
    const long long number = versionNumberInText(text);
    // The cast loses nothing, as the number is already within 32 bits. For build 120, a text
    // naming 121 gives 121; 120 or less gives 0.
    return number > buildNumber ? static_cast<int>(number) : 0;
}

bool versionSourceAllowed(const std::string& address, const std::string& publicKey, std::string* reason)
{
    WFUrlParts parts;
    std::string error;
    if (!parseHttpUrl(address, parts, &error)) {
        if (reason)
            *reason = "\"UpdateVersionUrl\" is not an http(s) address (" + error + ")";
        return false;
    }
    if (!isSecureOrLoopback(address)) {
        if (reason)
            *reason = "\"UpdateVersionUrl\" is neither https nor a loopback address";
        return false;
    }
    if (publicKey.empty()) {
        if (reason)
            *reason = "no \"UpdatePublicKey\" is configured, so no update could be verified";
        return false;
    }
    return true;
}

int checkForNewVersion(WFTransferWorker& worker, std::chrono::milliseconds wait, int buildNumber)
{
    wfTransferGlobalInit();
    bool devBuilds = false;
    // Read as the application always has; the answer does not depend on it.
    prefsGetBool(L"DevBuilds", devBuilds);

    const std::string address = siteSetting(WFSiteSetting::UpdateVersionUrl);
    if (address.empty())
        return newVersionFromText("", buildNumber);
    std::string reason;
    if (!versionSourceAllowed(address, siteSetting(WFSiteSetting::UpdatePublicKey), &reason)) {
        std::printf("version check: %s; no update is offered\n", reason.c_str());
        return 0;
    }

    // Held jointly with the task: when the wait runs out this function returns, and a transfer
    // still running needs somewhere to write its result.
    auto state = std::make_shared<FetchState>();
    const bool posted = worker.post([state, address] {
        WFTransfer transfer;
        WFTransferRequest request;
        request.address = address;
        std::string body;
        request.onData = [&body](const char* data, size_t size) {
            // A block that would take the text past 64 KiB is refused whole, so body never grows
            // beyond the limit.
            if (body.size() + size > kLongestVersionText)
                return false;
            body.append(data, size);
            return true;
        };
        WFTransferResult result;
        if (transfer.valid())
            result = transfer.perform(request);
        else
            result.error = "no transfer handle";
        std::lock_guard<std::mutex> guard(state->lock);
        state->succeeded = result.succeeded();
        state->text = std::move(body);
        state->error = result.error.empty() ? "status " + std::to_string(result.httpStatus) : result.error;
        state->done = true;
        state->changed.notify_all();
    });

    std::unique_lock<std::mutex> guard(state->lock);
    // A task that was not posted is not waited for. The predicate covers a transfer that finished
    // before the wait began, and spurious wake-ups.
    if (!posted || !state->changed.wait_for(guard, wait, [&state] { return state->done; })) {
        std::printf("version check: no version text from %s within %lld ms; no update is offered\n",
                    addressForLog(address).c_str(), static_cast<long long>(wait.count()));
        return 0;
    }
    if (!state->succeeded) {
        std::printf("version check: no version text from %s (%s); no update is offered\n",
                    addressForLog(address).c_str(), state->error.c_str());
        return 0;
    }
    return newVersionFromText(state->text, buildNumber);
}
