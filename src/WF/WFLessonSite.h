#pragma once
// Where the lesson site and its services live, and the one place that forms
// every address the application sends to them.
//
// The roots are settings, texts in the preferences store under wide keys,
// each of which an environment variable overrides for one run without
// writing it (tests and ./run.sh point them at the fake site):
//
//   key                   environment variable          what
//   "LessonSiteRoot"      VLONE_LESSON_SITE_ROOT        production server (https)
//   "PreviewSiteRoot"     VLONE_PREVIEW_SITE_ROOT       preview server (http)
//   "MediaServerRoot"     VLONE_MEDIA_SERVER_ROOT       result page; empty: the lesson site root
//   "DownloadServiceRoot" VLONE_DOWNLOAD_SERVICE_ROOT   download pages; empty: the lesson site root
//   "UpdateVersionUrl"    VLONE_UPDATE_VERSION_URL      version text of the self-updater; empty: off
//   "UpdatePublicKey"     VLONE_UPDATE_PUBLIC_KEY       the updater's public key file; empty: off
//
// A root is "scheme://host[:port]/prefix/": http or https, no user
// information, no query, ending in '/'. All are empty on a fresh machine:
// then no lesson site is configured and no address is formed. A set
// environment variable wins even when empty.
//
// Each address function answers false when its root is missing or not a
// valid root, prints one line saying which setting is missing, and leaves
// the address untouched: the caller then sends nothing and counts the
// request as failed. Safe on any thread.

#include <functional>
#include <string>

class WFTransferWorker;

enum class WFSiteSetting {
    LessonSiteRoot,
    PreviewSiteRoot,
    MediaServerRoot,
    DownloadServiceRoot,
    UpdateVersionUrl,
    UpdatePublicKey,
};

// The preference key and the environment variable of a setting.
const wchar_t* siteSettingKey(WFSiteSetting setting);
const char* siteSettingVariable(WFSiteSetting setting);

// The value in force: the environment variable when set, else the stored
// text (UTF-8), else "".
std::string siteSetting(WFSiteSetting setting);
// Stores a value (an empty text clears the setting). The four roots must be
// valid roots or empty; false (nothing stored, the reason in *error) when not.
bool setSiteSetting(WFSiteSetting setting, const std::string& value, std::string* error = nullptr);

// True for "http(s)://host[:port]/prefix/" as above.
bool isValidSiteRoot(const std::string& root, std::string* error = nullptr);

// The server switch of the page: 0 selects the production server, any other
// value the preview server.

// The process's server switch: 0 when the process starts, set only by the
// page's "switchServer" call, never stored. Main thread only (the page's
// calls and the requests that read it are made there).
extern int serverSwitch;

// Home page: production root + "vlone/", or preview root + "preview/vlone/".
bool homePageAddress(int serverSwitch, std::string& address);
// Time tracking: root + "vlone/ajax/timetrack.php" (or the preview root +
// "preview/vlone/ajax/timetrack.php") + "?action=" + action + "&userId=" +
// the user id, both values percent-encoded (as UTF-8).
bool timeTrackAddress(int serverSwitch, const std::string& action, const std::wstring& userId,
                      std::string& address);
// Sends one time-tracking report on the worker: prints "curl = " and the
// address (shortened for the log), then asks for it without following
// redirects; an HTTP error status still counts as carried out. `done` (main
// thread, through the worker's hand-over) gets whether the transfer
// completed; at once false when no address can be formed or the worker
// takes no more jobs.
void sendTimeTrack(WFTransferWorker& worker, int serverSwitch, const std::string& action, const std::wstring& userId,
                   std::function<void(bool)> done);
// Result page: media server root (or the lesson site root) + "result.php".
bool resultPageAddress(std::string& address);
// Name query of the download service: root + "downloadcrc.aspx?filename=" +
// the relative path, percent-encoded.
bool downloadCrcAddress(const std::wstring& relativePath, std::string& address);
// File download: root + "download.aspx?filename=" + path + "&username=" +
// name + "&passwordhash=" + hash, each percent-encoded. The hash may only
// travel over https or to a loopback host: any other root is refused.
bool downloadAddress(const std::wstring& relativePath, const std::wstring& username,
                     const std::wstring& passHash, std::string& address);
// The installer of a version: the file download of
// "installers/<version>.tar.gz", and of its detached signature
// "installers/<version>.tar.gz.sig".
bool installerAddress(int version, const std::wstring& username, const std::wstring& passHash,
                      std::string& address);
bool installerSignatureAddress(int version, const std::wstring& username, const std::wstring& passHash,
                               std::string& address);
