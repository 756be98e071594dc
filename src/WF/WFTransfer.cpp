/*
 * Runs one request through libcurl on the calling thread and turns its end into a result. The
 * address and the stop flags are checked before anything is sent; then the handle is set up from a
 * copy of the shared limits and driven by a polling loop. During that loop libcurl calls
 * receiveBody and reportProgress, which leave their verdicts in a context on perform's stack.
 * Those verdicts and libcurl's code decide the error text, and failure() later sorts the result
 * into a category.
 */
#include "WFTransfer.h"

#include "WFUrl.h"

#include <curl/curl.h>

#include <mutex>

namespace {

std::mutex limitsLock;
WFTransferLimits currentLimits;

// Only the pointers are per thread; the flags belong to whoever installed them and must outlive
// their installation.
thread_local const std::atomic<bool>* threadStopFlag = nullptr;
thread_local const std::atomic<bool>* jobStopFlag = nullptr;

// How long the transfer loop waits for the sockets before it looks at the
// stop flag again.
constexpr int kPollMs = 100;

// Remembers why a callback ended the transfer, so that perform can give that reason instead of
// libcurl's general text.
struct TransferContext {
    const WFTransferRequest* request = nullptr;
    bool dataRefused = false;
    bool stopped = false;
};

size_t receiveBody(char* data, size_t size, size_t count, void* user)
{
    auto* context = static_cast<TransferContext*>(user);
    const size_t bytes = size * count;
    if (context->request->onData && !context->request->onData(data, bytes)) {
        context->dataRefused = true;
        // Taking fewer bytes than were offered makes libcurl end the transfer with
        // CURLE_WRITE_ERROR, which failure() reports as NotStored.
        return 0;
    }
    return bytes;
}

int reportProgress(void* user, curl_off_t downloadTotal, curl_off_t downloaded, curl_off_t, curl_off_t)
{
    auto* context = static_cast<TransferContext*>(user);
    // The stop test comes first, so onProgress is not called once a stop is seen. The non-zero
    // answer makes libcurl abort the transfer.
    if (wfStopRequested()) {
        context->stopped = true;
        return 1;
    }
    if (context->request->onProgress)
        context->request->onProgress(static_cast<int64_t>(downloaded), static_cast<int64_t>(downloadTotal));
    return 0;
}

// Leaves code at -1 and the status at 0, the defaults of a request that was never sent.
WFTransferResult refuse(const std::string& reason)
{
    WFTransferResult result;
    result.refused = true;
    result.error = reason;
    return result;
}

} // namespace

void wfTransferGlobalInit()
{
    static std::once_flag once;
    // A second thread arriving during the initialisation waits until it has finished.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_ALL); });
}

void wfSetTransferLimits(const WFTransferLimits& limits)
{
    std::lock_guard<std::mutex> guard(limitsLock);
    currentLimits = limits;
}

WFTransferLimits wfTransferLimits()
{
    // The limits are copied whole under the lock, so a reader never sees half of an update.
    std::lock_guard<std::mutex> guard(limitsLock);
    return currentLimits;
}

void wfSetThreadStopFlag(const std::atomic<bool>* flag) { threadStopFlag = flag; }

bool wfStopRequested()
{
    return (threadStopFlag && threadStopFlag->load()) || (jobStopFlag && jobStopFlag->load());
}

// Keeps the previous flag for the destructor to put back. As the pointer is thread-local, a scope
// must end on the thread that began it, inner scopes first.
WFTransferStopScope::WFTransferStopScope(const std::atomic<bool>* flag) : m_outer(jobStopFlag) { jobStopFlag = flag; }

WFTransferStopScope::~WFTransferStopScope() { jobStopFlag = m_outer; }

bool WFTransferResult::failedWithHttpStatus() const { return code == CURLE_HTTP_RETURNED_ERROR; }

WFTransferFailure WFTransferResult::failure() const
{
    // The order matters: a refusal, or a stop seen before sending, leaves code at -1, which the
    // switch would report as Other.
    if (complete)
        return WFTransferFailure::None;
    if (refused)
        return WFTransferFailure::NotSent;
    if (aborted)
        return WFTransferFailure::Stopped;
    switch (static_cast<CURLcode>(code)) {
    case CURLE_HTTP_RETURNED_ERROR: return WFTransferFailure::HttpStatus;
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_UNSUPPORTED_PROTOCOL:
        return WFTransferFailure::NotReached;
    case CURLE_PARTIAL_FILE:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
        return WFTransferFailure::Broken;
    case CURLE_OPERATION_TIMEDOUT: return WFTransferFailure::TimedOut;
    case CURLE_WRITE_ERROR: return WFTransferFailure::NotStored;
    case CURLE_ABORTED_BY_CALLBACK: return WFTransferFailure::Stopped;
    default: return WFTransferFailure::Other;
    }
}

WFTransfer::WFTransfer()
{
    wfTransferGlobalInit();
    m_handle = curl_easy_init();
}

WFTransfer::~WFTransfer()
{
    if (m_handle)
        curl_easy_cleanup(static_cast<CURL*>(m_handle));
}

WFTransferResult WFTransfer::perform(const WFTransferRequest& request)
{
    if (!m_handle)
        return refuse("no transfer handle");
    WFUrlParts parts;
    std::string why;
    if (!parseHttpUrl(request.address, parts, &why))
        return refuse(why);
    // The account's password hash travels only encrypted, or stays on this
    // machine.
    if (queryHasKey(request.address, "passwordhash") && parts.scheme != "https" && !isLoopbackHost(parts.host))
        return refuse("the address carries the account's password hash over plain http to another machine");
    // A stop that is already set ends the request before the handle is touched; code stays -1 and
    // only aborted marks the cause.
    if (wfStopRequested()) {
        WFTransferResult result;
        result.aborted = true;
        result.error = "the transfers were told to stop";
        return result;
    }

    CURL* curl = static_cast<CURL*>(m_handle);
    // One copy serves the whole setup, so limits changed meanwhile apply to later transfers only.
    const WFTransferLimits limits = wfTransferLimits();
    TransferContext context;
    context.request = &request;

    curl_easy_setopt(curl, CURLOPT_URL, request.address.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, request.followRedirects ? 1L : 0L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 10L);
    // When on, a 404 ends as CURLE_HTTP_RETURNED_ERROR; when off, the same answer counts as
    // complete with httpStatus 404.
    curl_easy_setopt(curl, CURLOPT_FAILONERROR, request.failOnHttpError ? 1L : 0L);
    // Several threads may transfer; no signals for time-outs.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, limits.connectTimeoutMs);
    if (request.kind == WFTransferKind::Small) {
        curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, limits.totalTimeoutMs);
    } else {
        curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, limits.lowSpeedBytesPerSecond);
        curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, limits.lowSpeedSeconds);
    }
    // A loopback address is never sent through a proxy from the environment.
    if (isLoopbackHost(parts.host))
        curl_easy_setopt(curl, CURLOPT_NOPROXY, "*");
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, receiveBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &context);
    // libcurl calls the progress function only when this option is 0, and the stop check inside it
    // depends on that.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, reportProgress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &context);
    char errorText[CURL_ERROR_SIZE] = {0};
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorText);

    // The transfer runs in a loop of our own rather than curl_easy_perform,
    // so a stop request is seen within a poll interval even while the
    // server says nothing.
    CURLcode code = CURLE_OK;
    CURLM* multi = curl_multi_init();
    if (!multi) {
        // Without a multi handle the transfer still runs, but a stop is then noticed only through
        // reportProgress.
        code = curl_easy_perform(curl);
    } else {
        curl_multi_add_handle(multi, curl);
        int running = 1;
        bool finished = false;
        while (!finished) {
            if (curl_multi_perform(multi, &running) != CURLM_OK) {
                code = CURLE_FAILED_INIT;
                break;
            }
            int left = 0;
            // The transfer's own result arrives only in this message; the return value of
            // curl_multi_perform covers just the multi handle. It is copied at once because the
            // message does not outlive the handle's removal.
            while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
                if (message->msg == CURLMSG_DONE) {
                    code = message->data.result;
                    finished = true;
                }
            }
            if (finished || running == 0)
                break;
            if (wfStopRequested()) {
                context.stopped = true;
                // No callback failed here, so the code is set by hand to match a stop seen in
                // reportProgress.
                code = CURLE_ABORTED_BY_CALLBACK;
                break;
            }
            // Returns early when a socket has something to do, so kPollMs delays only the stop
            // check and not the data.
            curl_multi_poll(multi, nullptr, 0, kPollMs, nullptr);
        }
        // The easy handle is detached before the multi handle is destroyed, and stays usable for
        // the status query below.
        curl_multi_remove_handle(multi, curl);
        curl_multi_cleanup(multi);
    }
    // errorText ends with this call while the handle lives on, so libcurl must let go of the
    // buffer.
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, nullptr);

    WFTransferResult result;
    result.code = static_cast<int>(code);
    long status = 0;
    // Read after failures too, so a 404 that failed the transfer still shows in httpStatus and the
    // error text.
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    result.httpStatus = status;
    result.complete = code == CURLE_OK;
    result.aborted = context.stopped;
    if (!result.complete) {
        // The causes noted by the callbacks come before libcurl's own text, which would only say
        // that a callback ended the transfer.
        if (context.stopped)
            result.error = "the transfers were told to stop";
        else if (context.dataRefused)
            result.error = "the received data could not be stored";
        else if (code == CURLE_HTTP_RETURNED_ERROR)
            result.error = "HTTP status " + std::to_string(status);
        else
            result.error = errorText[0] ? errorText : curl_easy_strerror(code);
    }
    return result;
}
