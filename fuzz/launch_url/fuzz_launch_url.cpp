// Feeds arbitrary bytes to the custom URL's handling and to the score
// game's launch from the page. The first byte chooses:
// - even: the rest is a URL; what it asks for must be a content number
//   other than 0, and its page call must read "browseContent(<number>)";
// - odd: the rest is the JSON argument list of a "LaunchGame" call (bit 1
//   of the first byte: "LaunchZML"); the record, the addresses and the local
//   names are made, and the downloads run against stand-ins. A name that is
//   accepted must stay inside the Downloads folder; every local file name the
//   downloads would write must be a safe file name there, and at most the score
//   and 98 pages are asked for.
// The sanitizers catch any read or write outside a buffer. The Downloads
// folder is a scratch folder under /tmp.

#include "CustomUrl.h"
#include "GameLaunch.h"
#include "ScriptCall.h"

#include "WFFileUtils.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

std::string s_downloads;

void checkUrl(const std::string& url)
{
    const std::optional<int> content = customUrlContent(url);
    if (!content)
        return;
    if (*content == 0)
        std::abort();
    if (browseContentCall(*content) != "browseContent(" + std::to_string(*content) + ")")
        std::abort();
    // The query began with "id=".
    const CustomUrlParts parts = splitCustomUrl(url);
    if (!parts.query || parts.query->rfind("id=", 0) != 0)
        std::abort();
}

void checkLaunch(const std::string& body, bool zml)
{
    ScriptCall call;
    if (!decodeScriptCall("LaunchGame", body, call))
        return;
    GameLaunchPlan plan;
    std::string refusal;
    if (!planGameLaunch(call.arguments, zml, plan, &refusal)) {
        if (refusal.empty() || refusal.find('\n') != std::string::npos)
            std::abort();
        return;
    }
    const SCRLGameInfo& record = plan.record;
    if (record.touchYOffset != 0.0f || record.zmlScore != zml || record.tag != SCRLGameInfo::kTag)
        std::abort();
    if (record.bundleBase != s_downloads + record.contentName)
        std::abort();
    if (!isSafeFileName(widenPath(plan.scoreName)) || plan.pages.size() != static_cast<size_t>(kMaxLessonPages))
        std::abort();
    // Every file the downloads would write is a safe name in the folder;
    // the server has every file, so all are asked for.
    int asked = 0;
    LessonDownloadHooks hooks;
    hooks.present = [](const std::string&) { return false; };
    hooks.fetch = [&asked](const std::string&, const std::string& name) {
        std::wstring path;
        if (!downloadFilePath(widenPath(name), path) || path.rfind(widenPath(s_downloads), 0) != 0)
            std::abort();
        ++asked;
        return FileFetch::fetched();
    };
    const LessonFetchOutcome outcome = downloadLessonFiles(plan, hooks);
    if (outcome.failed || outcome.tried != asked || asked != (plan.download ? kMaxLessonPages + 1 : 0))
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    char folder[] = "/tmp/fuzz-launch-XXXXXX";
    if (!mkdtemp(folder))
        std::abort();
    setenv("XDG_CACHE_HOME", folder, 1);
    narrowPath(getDownloadFolderPath(), s_downloads);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > 1 << 16)
        return 0;
    const std::string rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    if ((data[0] & 1) == 0)
        checkUrl(rest);
    else
        checkLaunch(rest, (data[0] & 2) != 0);
    return 0;
}
