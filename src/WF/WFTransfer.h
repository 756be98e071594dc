#pragma once
// One HTTP(S) GET through libcurl, with one transfer handle per request.
//
// Every transfer:
// - speaks only http and https, redirects included (a redirect to file://,
//   ftp:// and the like fails the transfer);
// - keeps TLS verification on against the system's CA store (no option
//   turns it off);
// - has a connect time-out; a small request also has a total time-out, a
//   file download a low-speed limit instead (slower than the limit for the
//   given time ends it), so a stalled server never blocks for ever;
// - is refused, unsent, when its address carries the account's password
//   hash (a "passwordhash" query parameter) and is neither https nor to a
//   loopback host;
// - is aborted from its progress callback when the transfer worker it runs
//   on is told to stop (WFTransferWorker).
//
// Nothing here prints an address; callers print addressForLog (WFUrl.h).
//
// Threads: a WFTransfer is used by one thread at a time. wfTransferGlobalInit
// must run before any other thread uses libcurl (the transfer worker calls
// it before its thread starts).

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

// libcurl's process-wide initialisation, done once; later calls do nothing.
void wfTransferGlobalInit();

struct WFTransferLimits {
    long connectTimeoutMs = 10000;
    // Small requests (name queries, time tracking, version texts).
    long totalTimeoutMs = 15000;
    // File downloads: fewer than lowSpeedBytesPerSecond for lowSpeedSeconds
    // ends the transfer.
    long lowSpeedBytesPerSecond = 1;
    long lowSpeedSeconds = 30;
};

// The limits every transfer started from now on uses (tests shorten them).
void wfSetTransferLimits(const WFTransferLimits& limits);
WFTransferLimits wfTransferLimits();

enum class WFTransferKind {
    Small,         // total time-out
    FileDownload,  // low-speed limit, no total time-out
};

struct WFTransferRequest {
    std::string address;
    WFTransferKind kind = WFTransferKind::Small;
    bool followRedirects = true;
    // Statuses of 400 and above fail the transfer.
    bool failOnHttpError = true;
    // Receives the body block by block; answering false fails the transfer
    // (a short file write, a full buffer). Without it the body is dropped.
    std::function<bool(const char* data, size_t size)> onData;
    // Called during the transfer with the bytes received so far and the
    // expected total (0 while unknown), on the transferring thread.
    std::function<void(int64_t received, int64_t total)> onProgress;
};

// How a transfer that brought no whole answer ended, as a person would tell
// it apart.
enum class WFTransferFailure {
    None,        // it completed (whatever its status)
    HttpStatus,  // the server answered with an error status (400 and above)
    NotReached,  // no connection: refused, the name not found, no route, TLS refused
    Broken,      // the connection ended before the whole answer came
    TimedOut,    // no answer, or nothing more of it, within the time allowed
    NotStored,   // the received data could not be stored (onData answered false)
    Stopped,     // the transfers were told to stop
    NotSent,     // refused before sending (see WFTransferResult::refused)
    Other,       // anything else
};

struct WFTransferResult {
    // libcurl finished the transfer without an error (its code 0).
    bool complete = false;
    // Not sent: the address is not an allowed http(s) address, or carries a
    // password hash to a host that is neither https nor loopback.
    bool refused = false;
    // Ended because the worker was told to stop.
    bool aborted = false;
    // The last response's status (0 when none arrived).
    long httpStatus = 0;
    // libcurl's result code (0 when complete; -1 when not sent).
    int code = -1;
    // A printable reason when not complete.
    std::string error;

    // Complete with a success status (200 to 299).
    bool succeeded() const { return complete && httpStatus >= 200 && httpStatus < 300; }
    // The transfer failed because of an HTTP error status.
    bool failedWithHttpStatus() const;
    // How it ended, when it did not complete.
    WFTransferFailure failure() const;
};

class WFTransfer {
public:
    // Creates the transfer handle; valid() tells whether that worked.
    WFTransfer();
    ~WFTransfer();
    WFTransfer(const WFTransfer&) = delete;
    WFTransfer& operator=(const WFTransfer&) = delete;

    bool valid() const { return m_handle != nullptr; }
    // Runs the request to its end (blocking). One request per handle.
    WFTransferResult perform(const WFTransferRequest& request);

private:
    void* m_handle = nullptr;
};

// The stop flag of the calling thread's transfers (the worker installs its
// own); null removes it.
void wfSetThreadStopFlag(const std::atomic<bool>* flag);
// True when the calling thread's transfers are to stop: the thread's stop
// flag, or the flag of a job's scope (WFTransferStopScope), is set.
bool wfStopRequested();

// For as long as it lives, the calling thread's transfers also stop once
// `flag` is set: a job that may be called off on its own (a lesson's
// downloads left by the player) while the worker goes on. Scopes do not
// nest: the inner one's flag replaces the outer's until it ends.
class WFTransferStopScope {
public:
    explicit WFTransferStopScope(const std::atomic<bool>* flag);
    ~WFTransferStopScope();
    WFTransferStopScope(const WFTransferStopScope&) = delete;
    WFTransferStopScope& operator=(const WFTransferStopScope&) = delete;

private:
    const std::atomic<bool>* m_outer;
};
