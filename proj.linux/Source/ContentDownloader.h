#pragma once
// Fetches lesson files over HTTP(S) into the lesson Downloads folder
// ($XDG_CACHE_HOME/Velmora/VLOne/Downloads/), reports a download's progress
// to a listener, and keeps a content-addressed cache against the download
// service (files named by their CRC-32).
//
// A download is written into a temporary file beside its target and renamed
// into place only when the whole body arrived with a success status, so a
// failed or cut transfer never leaves a file that looks complete.
//
// Threads: the calls block until their transfers end, so the application
// makes them on the transfer worker (WFTransferWorker), never on the main
// thread; stopping that worker aborts a transfer in progress. The progress
// listener is called on the thread that runs the download. instance() is
// safe on any thread; the listener setters too.

#include "Crc32.h"
#include "VLCacheProgressListener.h"
#include "WFTransfer.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

// Why a download brought no file: how its transfer failed (NotStored too
// for a file that could not be written or put in place), the HTTP status
// of an error status, and the error's own words.
struct DownloadFailure {
    WFTransferFailure kind = WFTransferFailure::None;
    long status = 0;
    std::string detail;
};

class ContentDownloader {
public:
    // Told when the first-run copy has run; its answer is not used.
    class CopyListener {
    public:
        virtual ~CopyListener() = default;
        virtual bool contentCopied() = 0;
    };

    // The process's downloader, created on first use, never destroyed.
    static ContentDownloader* instance();

    // The listener (not owned) of the progress of later downloads and file
    // tests; null: none.
    void setProgressListener(VLCacheProgressListener* listener);
    // Stores a word that nothing reads (kept for the interface).
    void setUnusedWord(int32_t value);
    // The listener (not owned) of installBundledContent; null: none.
    void setCopyListener(CopyListener* listener);

    // Fetches the address into the Downloads folder under the relative path
    // (sub-folders must exist; no "..", no leading '/'). True exactly when
    // the whole file arrived with a success status and is now in place.
    // A 404 prints "FILE NOT FOUND" and removes the target; any other failure
    // leaves the target as it was. Prints its steps to standard output, the
    // address always without the account's password hash.
    bool startBlockingDownload(std::wstring address, std::wstring relativePath);
    // The same, saying in *failure (when given) why no file came.
    bool startBlockingDownload(std::wstring address, std::wstring relativePath, DownloadFailure* failure);

    // The local path of a file of the download service: asks the service
    // for its cache name, and fetches it (with the account's name and
    // password hash) unless an intact copy is already there. Answers the
    // Downloads folder followed by the name, whether or not the fetch worked.
    std::wstring cachedFilePath(std::wstring relativePath);
    // The service's cache name of a file: the text between "<crc>" and
    // "</crc>" of its answer, accepted only as a plain cache name (eight
    // lower-case hexadecimal digits, '.', an alphanumeric extension of at
    // most eight characters); "" on any failure or any other answer.
    std::string fetchCachedFileName(std::wstring relativePath);
    // Whether the Downloads folder holds a regular file of that name whose
    // CRC-32, as eight lower-case hexadecimal digits, is the name before its
    // last '.'. A name that is not a plain file name is never intact.
    bool isCachedFileIntact(std::wstring name);
    // First run: copies the application's resources
    // "VL/sqlite/downloadedContent.sqlite" and "offline.html" into the
    // Downloads folder unless the database is there; copy errors are ignored.
    void installBundledContent();

    // True for a plain cache file name as described above.
    static bool isPlainCacheName(const std::string& name);

private:
    ContentDownloader() = default;
    void reportProgress(float fraction);

    std::atomic<VLCacheProgressListener*> m_progressListener{nullptr};
    std::atomic<int32_t> m_unusedWord{0};
    std::atomic<CopyListener*> m_copyListener{nullptr};
    // One file test at a time uses the calculator.
    std::mutex m_crcLock;
    Crc32 m_crc;
};
