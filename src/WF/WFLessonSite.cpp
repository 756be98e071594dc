/*
 * Turns the site settings into request addresses. A setting is looked up in one table, read from
 * the environment or the preferences, and checked as a root before an address function appends its
 * page and query. A missing or malformed root is reported where it is looked up, so the address
 * functions only pass that false on. Sending happens in sendTimeTrack alone, which forms the
 * address on the calling thread and leaves the transfer to the worker.
 */
#include "WFLessonSite.h"

#include "WFPrefs.h"
#include "WFTransfer.h"
#include "WFTransferWorker.h"
#include "WFUrl.h"

#include <cstdio>
#include <cstdlib>
#include <utility>

namespace {

struct SettingInfo {
    WFSiteSetting setting;
    const wchar_t* key;
    const char* variable;
    // True for the settings that addresses are built on; setSiteSetting runs isValidSiteRoot on
    // these alone before storing.
    bool isRoot;
};

const SettingInfo kSettings[] = {
    {WFSiteSetting::LessonSiteRoot, L"LessonSiteRoot", "VLONE_LESSON_SITE_ROOT", true},
    {WFSiteSetting::PreviewSiteRoot, L"PreviewSiteRoot", "VLONE_PREVIEW_SITE_ROOT", true},
    {WFSiteSetting::MediaServerRoot, L"MediaServerRoot", "VLONE_MEDIA_SERVER_ROOT", true},
    {WFSiteSetting::DownloadServiceRoot, L"DownloadServiceRoot", "VLONE_DOWNLOAD_SERVICE_ROOT", true},
    {WFSiteSetting::UpdateVersionUrl, L"UpdateVersionUrl", "VLONE_UPDATE_VERSION_URL", false},
    {WFSiteSetting::UpdatePublicKey, L"UpdatePublicKey", "VLONE_UPDATE_PUBLIC_KEY", false},
};

const SettingInfo& info(WFSiteSetting setting)
{
    for (const SettingInfo& entry : kSettings)
        if (entry.setting == setting)
            return entry;
    // A setting without a row would be read and written as the first row, LessonSiteRoot, so each
    // new enumerator needs its own row in kSettings.
    return kSettings[0];
}

std::string keyText(WFSiteSetting setting) { return wideToUtf8(info(setting).key); }

// The root in force for a setting; false with one printed line when it is
// missing or malformed.
bool rootFor(WFSiteSetting setting, const char* purpose, std::string& root)
{
    // Checked again on each use, since a value from the environment or an edited preferences file
    // never went through setSiteSetting.
    std::string value = siteSetting(setting);
    if (value.empty()) {
        std::printf("lesson site: no %s is configured (setting \"%s\" or %s); %s not sent\n", keyText(setting).c_str(),
                    keyText(setting).c_str(), info(setting).variable, purpose);
        return false;
    }
    std::string error;
    if (!isValidSiteRoot(value, &error)) {
        std::printf("lesson site: the %s is not a usable root (%s); %s not sent\n", keyText(setting).c_str(),
                    error.c_str(), purpose);
        return false;
    }
    root = value;
    return true;
}

// A service root that falls back to the lesson site's production root when
// it is not set.
bool serviceRoot(WFSiteSetting setting, const char* purpose, std::string& root)
{
    // Only an empty setting falls back. One that is set but malformed is refused by rootFor under
    // its own name, rather than quietly sending the request to the lesson site.
    if (siteSetting(setting).empty())
        return rootFor(WFSiteSetting::LessonSiteRoot, purpose, root);
    return rootFor(setting, purpose, root);
}

bool siteRoot(int serverSwitch, const char* purpose, std::string& root, std::string& prefix)
{
    if (serverSwitch == 0) {
        prefix = "vlone/";
        return rootFor(WFSiteSetting::LessonSiteRoot, purpose, root);
    }
    prefix = "preview/vlone/";
    return rootFor(WFSiteSetting::PreviewSiteRoot, purpose, root);
}

} // namespace

// The address functions take a parameter of the same name, which hides this variable: they work
// with the value the caller passes in, not with a later change here.
int serverSwitch = 0;

const wchar_t* siteSettingKey(WFSiteSetting setting) { return info(setting).key; }

const char* siteSettingVariable(WFSiteSetting setting) { return info(setting).variable; }

std::string siteSetting(WFSiteSetting setting)
{
    // getenv gives null only for an unset variable. One set to "" is returned as it is, which
    // switches a stored value off for the run.
    if (const char* fromEnvironment = std::getenv(info(setting).variable))
        return fromEnvironment;
    std::wstring stored;
    if (!prefsGetString(info(setting).key, stored))
        return std::string();
    return wideToUtf8(stored);
}

bool setSiteSetting(WFSiteSetting setting, const std::string& value, std::string* error)
{
    if (info(setting).isRoot && !value.empty() && !isValidSiteRoot(value, error))
        return false;
    // Clearing removes the key instead of storing an empty text. It comes after the root check,
    // which lets an empty value through for this reason.
    if (value.empty())
        return prefsRemove(info(setting).key);
    if (!prefsSetString(info(setting).key, utf8ToWide(value))) {
        if (error)
            *error = "the preferences could not be written";
        return false;
    }
    return true;
}

bool isValidSiteRoot(const std::string& root, std::string* error)
{
    WFUrlParts parts;
    if (!parseHttpUrl(root, parts, error))
        return false;
    if (root.find_first_of("?#") != std::string::npos) {
        if (error)
            *error = "a root holds no query or fragment";
        return false;
    }
    if (root.back() != '/') {
        if (error)
            *error = "a root ends with '/'";
        return false;
    }
    return true;
}

bool homePageAddress(int serverSwitch, std::string& address)
{
    std::string root, prefix;
    if (!siteRoot(serverSwitch, "home page", root, prefix))
        return false;
    address = root + prefix;
    return true;
}

bool timeTrackAddress(int serverSwitch, const std::string& action, const std::wstring& userId, std::string& address)
{
    std::string root, prefix;
    if (!siteRoot(serverSwitch, "time-tracking request", root, prefix))
        return false;
    // Both values are percent-encoded so that an '&' or '=' inside a user id cannot start another
    // query parameter.
    address = root + prefix + "ajax/timetrack.php?action=" + percentEncode(action) + "&userId=" + percentEncode(userId);
    return true;
}

bool resultPageAddress(std::string& address)
{
    std::string root;
    if (!serviceRoot(WFSiteSetting::MediaServerRoot, "result submission", root))
        return false;
    address = root + "result.php";
    return true;
}

bool downloadCrcAddress(const std::wstring& relativePath, std::string& address)
{
    std::string root;
    if (!serviceRoot(WFSiteSetting::DownloadServiceRoot, "cache name query", root))
        return false;
    address = root + "downloadcrc.aspx?filename=" + percentEncode(relativePath);
    return true;
}

bool downloadAddress(const std::wstring& relativePath, const std::wstring& username, const std::wstring& passHash,
                     std::string& address)
{
    std::string root;
    if (!serviceRoot(WFSiteSetting::DownloadServiceRoot, "file download", root))
        return false;
    // Tested on the root actually chosen, so a fallback to the lesson site root is held to the
    // same rule. The address is not formed before this passes, and the caller's text stays
    // untouched.
    if (!isSecureOrLoopback(root)) {
        std::printf("lesson site: the download service is not reached over https; the account's password hash is "
                    "not sent there, file download not sent\n");
        return false;
    }
    address = root + "download.aspx?filename=" + percentEncode(relativePath) + "&username=" + percentEncode(username) +
              "&passwordhash=" + percentEncode(passHash);
    return true;
}

bool installerAddress(int version, const std::wstring& username, const std::wstring& passHash, std::string& address)
{
    // Version 12 asks for "installers/12.tar.gz". Going through downloadAddress keeps the https
    // rule for the password hash in force here too.
    std::wstring name = L"installers/" + std::to_wstring(version) + L".tar.gz";
    return downloadAddress(name, username, passHash, address);
}

bool installerSignatureAddress(int version, const std::wstring& username, const std::wstring& passHash,
                               std::string& address)
{
    std::wstring name = L"installers/" + std::to_wstring(version) + L".tar.gz.sig";
    return downloadAddress(name, username, passHash, address);
}

void sendTimeTrack(WFTransferWorker& worker, int serverSwitch, const std::string& action, const std::wstring& userId,
                   std::function<void(bool)> done)
{
    std::string address;
    // No job exists yet at this point, so done runs directly on the calling thread, before
    // sendTimeTrack returns.
    if (!timeTrackAddress(serverSwitch, action, userId, address)) {
        if (done)
            done(false);
        return;
    }
    std::printf("curl = %s\n", addressForLog(address).c_str());

    // Holds its own copy of the address, because the job may run on the worker thread after this
    // function has returned. The transfer object is created inside the job and lives only as long
    // as it.
    auto job = [address]() -> bool {
        WFTransfer transfer;
        if (!transfer.valid())
            return false;
        WFTransferRequest request;
        request.address = address;
        request.kind = WFTransferKind::Small;
        request.followRedirects = false;
        request.failOnHttpError = false;
        return transfer.perform(request).complete;
    };
    // Captures a copy of done, so the original is still usable below when the worker refuses the
    // job and this wrapper is never called.
    auto finished = [done](bool carriedOut) {
        if (done)
            done(carriedOut);
    };
    if (!worker.post<bool>(std::move(job), std::move(finished)) && done)
        done(false);
}
