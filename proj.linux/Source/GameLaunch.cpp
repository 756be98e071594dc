/*
 * Turns a page's launch call into a plan and then fetches the lesson files that plan lacks.
 * planGameLaunch checks the content name before anything else, fills the record through
 * fillLaunchRecord and derives every address and local name from it. downloadLessonFiles later
 * works from that finished plan and reaches the disk, the network and the waiting window only
 * through its hooks. Its outcome carries a DownloadFailure, which fetchFailureWords turns into
 * text for the user.
 */
#include "GameLaunch.h"

#include "WFFileUtils.h"
#include "MusicUtils.h"

#include <cctype>
#include <cstdio>
#include <utility>

namespace {

// The longest suffix a lesson file adds to the content name ("98.png").
const char kLongestSuffix[] = "98.png";

void takeText(const ScriptArguments& arguments, int index, std::string& field)
{
    if (arguments.at(index))
        field = arguments.text(index);
}

void takeInteger(const ScriptArguments& arguments, int index, int32_t& field)
{
    if (arguments.at(index))
        field = arguments.integer(index);
}

// A name from the page as a log line shows it: printable ASCII kept,
// anything else '?', at most 64 characters.
std::string shownName(const std::string& name)
{
    std::string shown;
    for (size_t i = 0; i < name.size() && shown.size() < 64; ++i) {
        const unsigned char c = static_cast<unsigned char>(name[i]);
        shown.push_back(c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '?');
    }
    return shown;
}

// The path in the Downloads folder of a lesson file name, narrow; false when
// the name is no safe file name.
bool downloadsPath(const std::string& name, std::string& path)
{
    std::wstring wide;
    return downloadFilePath(widenPath(name), wide) && narrowPath(wide, path);
}

} // namespace

void fillLaunchRecord(const ScriptArguments& arguments, bool zml, SCRLGameInfo& record)
{
    const int count = arguments.count();
    takeText(arguments, 0, record.userId);
    takeText(arguments, 1, record.songId);
    takeText(arguments, 2, record.contentName);
    // Only the local name gets the prefix here; the URL stem stays as given. For a zml launch of
    // "song" the pages are therefore fetched as "song1.png" but stored as "zmlsong1.png", while
    // scoreAddressBase puts the prefix into the score's address.
    if (zml)
        record.contentName = "zml" + record.contentName;

    // A call with exactly 7 arguments has no index 7 or 8; takeInteger then leaves staff and voice
    // alone.
    if (count >= 7) {
        takeInteger(arguments, 6, record.part);
        takeInteger(arguments, 7, record.staff);
        takeInteger(arguments, 8, record.voice);
        std::printf("[arguments count] >= 7\n");
    }
    if (count >= 10) {
        std::printf("[arguments count] >= 10\n");
        // The order of this list is the mapping: its 14 entries take the arguments 9 to 22 one
        // after the other. An entry moved or inserted shifts the values of those behind it.
        int32_t* const forced[] = {
            &record.forceModeAssessment,   &record.firstMeasure,         &record.lastMeasure,
            &record.forceTempo,            &record.forceMuteReference,   &record.forceMuteAccompaniment,
            &record.forceHideCursor,       &record.forceHideFrameIndicator, &record.forceMuteMetronome,
            &record.forceLimitOfAttempts,  &record.forceAudioRecording,  &record.forceCameraSnapShots,
            &record.forceVideoRecording,   &record.autoSubmit,
        };
        int index = 9;
        for (int32_t* field : forced)
            takeInteger(arguments, index++, *field);
        if (count >= 24)
            takeInteger(arguments, 23, record.assignmentId);
        if (count >= 25)
            takeInteger(arguments, 24, record.forceOctaveTolerance);
        if (count >= 26)
            takeInteger(arguments, 25, record.countdown);
        std::printf("26 launchGame values\n");
    }

    takeText(arguments, 3, record.urlStem);
    takeInteger(arguments, 4, record.options);
    takeInteger(arguments, 5, record.kind);
    record.zmlScore = zml;
    record.touchYOffset = kLaunchTouchYOffset;
}

std::string scoreAddressBase(const std::string& stem, bool zml)
{
    if (!zml)
        return stem;
    const size_t slash = stem.rfind('/');
    if (slash == std::string::npos)
        return "zml" + stem;
    return stem.substr(0, slash + 1) + "zml" + stem.substr(slash + 1);
}

bool isDownloadableStem(const std::string& stem)
{
    // The scheme: letters, digits, '+', '-' and '.' before the first ':',
    // starting with a letter; compared without case.
    const size_t colon = stem.find(':');
    if (colon == std::string::npos || colon == 0)
        return false;
    std::string scheme;
    for (size_t i = 0; i < colon; ++i) {
        // The cast matters because isalpha and its kin are undefined for negative values, which a
        // plain char above 0x7F may have.
        const unsigned char c = static_cast<unsigned char>(stem[i]);
        if (!(std::isalpha(c) || (i > 0 && (std::isdigit(c) || c == '+' || c == '-' || c == '.'))))
            return false;
        scheme.push_back(static_cast<char>(std::tolower(c)));
    }
    return scheme == "http" || scheme == "https";
}

bool isLaunchableContentName(const std::string& name, std::string* reason)
{
    std::string why;
    if (!isSafeFileName(widenPath(name), &why)) {
        // The reason quotes the name: one line, whatever the name holds.
        for (char& c : why)
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
                c = '?';
        if (reason)
            *reason = why;
        return false;
    }
    if (!SCRLGameInfo::isPlainContentName(name)) {
        if (reason)
            *reason = "the name holds \"..\"";
        return false;
    }
    // A name may pass by itself and still be too long once a page number and ".png" follow.
    // Testing the longest suffix here refuses it at launch rather than at some later page; ".xml"
    // is shorter and so covered too.
    if (!isSafeFileName(widenPath(name + kLongestSuffix))) {
        if (reason)
            *reason = "the name is too long for its page images";
        return false;
    }
    return true;
}

bool planGameLaunch(const ScriptArguments& arguments, bool zml, GameLaunchPlan& plan, std::string* refusal)
{
    const std::string given = arguments.text(2);
    std::string reason;
    // For zml both forms are tested, since three more characters can push a name over the length
    // limit. The first failing test stops the chain, so the reason belongs to that one.
    const bool launchable = isLaunchableContentName(given, &reason) &&
                            (!zml || isLaunchableContentName("zml" + given, &reason));
    if (!launchable) {
        if (refusal)
            *refusal = "LaunchGame: refused the content name \"" + shownName(given) + "\" (" + reason +
                       "); nothing is downloaded or launched";
        return false;
    }

    // The plan is reset only after the name has passed: a refused launch leaves the caller's plan
    // as it was, and an accepted one keeps no pages from an earlier use.
    plan = GameLaunchPlan();
    fillLaunchRecord(arguments, zml, plan.record);
    SCRLGameInfo& record = plan.record;

    plan.scoreAddress = scoreAddressBase(record.urlStem, zml) + ".xml";
    plan.scoreName = record.contentName + ".xml";
    plan.download = isDownloadableStem(record.urlStem);
    for (int page = 1; page <= kMaxLessonPages; ++page) {
        const std::string number = intToText(page);
        // Page addresses use the plain stem even for zml. The list is filled whether or not the
        // stem can be downloaded from; downloadLessonFiles tests plan.download itself.
        plan.pages.push_back({record.urlStem + number + ".png", record.contentName + number + ".png"});
    }

    std::string folder;
    narrowPath(getDownloadFolderPath(), folder);
    std::printf("Game name is %s\n", record.contentName.c_str());
    if (!downloadsPath(record.contentName, record.bundleBase))
        record.bundleBase = folder + record.contentName;
    std::printf("WRITE TO: %s\n", record.bundleBase.c_str());
    return true;
}

bool isMissingFileStatus(long status)
{
    return status == 403 || status == 404 || status == 410;
}

std::string fetchFailureWords(const DownloadFailure& failure, const std::string& file)
{
    switch (failure.kind) {
    case WFTransferFailure::HttpStatus: {
        // The status itself only in brackets: a guitarist reads what the
        // site meant by it.
        const std::string answered = " (it answered " + std::to_string(failure.status) + ")";
        if (failure.status == 404 || failure.status == 410 || failure.status == 403)
            return "the lesson site does not have " + file + answered;
        if (failure.status >= 500 && failure.status <= 599)
            return "the lesson site had a fault and could not send it" + answered;
        return "the lesson site refused to send it" + answered;
    }
    case WFTransferFailure::NotReached: return "the lesson site could not be reached";
    case WFTransferFailure::Broken: return "the lesson site stopped sending it";
    case WFTransferFailure::TimedOut: return "the lesson site took too long to send it";
    case WFTransferFailure::NotStored:
        return "it could not be saved in the Downloads folder" +
               (failure.detail.empty() ? std::string() : " (" + failure.detail + ")");
    case WFTransferFailure::NotSent: return "its address is not one the application fetches from";
    // These kinds have no wording of their own and share the general sentence below, with the
    // detail in brackets when there is one.
    case WFTransferFailure::None:
    case WFTransferFailure::Stopped:
    case WFTransferFailure::Other: break;
    }
    return "its download failed" + (failure.detail.empty() ? std::string() : " (" + failure.detail + ")");
}

LessonFetchOutcome downloadLessonFiles(const GameLaunchPlan& plan, const LessonDownloadHooks& hooks)
{
    LessonFetchOutcome outcome;
    if (!plan.download)
        return outcome;
    const auto abandoned = [&hooks] { return hooks.abandoned && hooks.abandoned(); };
    if (abandoned())
        return outcome;
    // A reference into the outcome, so each return, early or late, carries the count reached so
    // far.
    int& tried = outcome.tried;
    // What the score says of itself, once it is in: its title, and the
    // pages that make the count of files to fetch.
    LessonGlance glance;
    const auto glanceAtScore = [&] {
        if (hooks.glance)
            glance = hooks.glance(plan.scoreName);
    };
    int files = 0;
    // The total is the score, if just fetched, plus the pages not yet in the folder. With 3 pages
    // of which page 2 is present, a freshly fetched score gives 1 + 2 = 3 and a score already in
    // place gives 2. Pages past the end of the plan are not counted, and an unknown page count
    // leaves 0.
    const auto countFiles = [&](int fetched) {
        files = 0;
        if (glance.pages <= 0)
            return;
        files = fetched;
        for (int page = 1; page <= glance.pages && page <= static_cast<int>(plan.pages.size()); ++page)
            files += hooks.present(plan.pages[static_cast<size_t>(page) - 1].name) ? 0 : 1;
    };
    // The score is page 0 and never counts as beyond; nor does any page while the score's page
    // count is unknown.
    const auto beyondPages = [&](int page) { return page > 0 && glance.pages > 0 && page > glance.pages; };
    const auto tell = [&](int page) {
        if (!hooks.step)
            return;
        LessonFetchStep step;
        step.file = tried;
        step.files = files;
        step.page = page;
        step.beyondPages = beyondPages(page);
        step.title = glance.title;
        hooks.step(step);
    };
    const auto fail = [&outcome](const std::string& address, int page, const DownloadFailure& why) {
        outcome.failed = true;
        outcome.address = address;
        outcome.page = page;
        outcome.why = why;
        return outcome;
    };
    // A transfer stopped because the launch left is no failure of the site's.
    const auto stopped = [&](const FileFetch& fetch) {
        return fetch.failure.kind == WFTransferFailure::Stopped || abandoned();
    };
    // Without its score the lesson cannot be played: nothing more is fetched.
    if (!hooks.present(plan.scoreName)) {
        // Counted before the step is told, so the first file is reported as 1. The score has not
        // been read at this point, so this step has no title and no total.
        ++tried;
        tell(0);
        const FileFetch score = hooks.fetch(plan.scoreAddress, plan.scoreName);
        if (!score.arrived)
            return stopped(score) ? outcome : fail(plan.scoreAddress, 0, score.failure);
        // The glance must come before the count, which reads the number of pages from it.
        glanceAtScore();
        countFiles(1);
    } else {
        glanceAtScore();
        countFiles(0);
    }
    // The first page the server has not ends the sequence.
    int page = 0;
    DownloadFailure ended;
    std::string endedAt;
    for (const GameLaunchPlan::Page& image : plan.pages) {
        // Advanced before the test for a present image, so that the number stays that of the image
        // even when earlier ones are skipped.
        ++page;
        if (hooks.present(image.name))
            continue;
        if (abandoned())
            return outcome;
        ++tried;
        tell(page);
        const FileFetch fetch = hooks.fetch(image.address, image.name);
        if (fetch.arrived)
            continue;
        if (stopped(fetch))
            return outcome;
        const WFTransferFailure kind = fetch.failure.kind;
        const bool missing = kind == WFTransferFailure::HttpStatus && isMissingFileStatus(fetch.failure.status);
        // A lesson in place, played away from the site: when its score does
        // not say how many pages it has, the site out of reach after its
        // pages in place cannot tell a page lost from one that never was.
        const bool offline = kind == WFTransferFailure::NotReached && glance.pages <= 0 && page > 1;
        // For a score with 3 pages, a timeout on page 2 fails the lesson, while the same timeout
        // on page 4 merely ends the loop. A 404 ends it at any page, and the check after the loop
        // decides whether page 1 is there.
        if (!missing && !beyondPages(page) && !offline)
            return fail(image.address, page, fetch.failure);
        ended = fetch.failure;
        endedAt = image.address;
        break;
    }
    // A lesson is its pages: without a single one it cannot be played.
    if (!plan.pages.empty() && !hooks.present(plan.pages.front().name)) {
        outcome.noPages = true;
        // endedAt is empty when the loop ran through without a break, though page 1 is still not
        // in the folder; page 1's own address is then reported.
        return fail(endedAt.empty() ? plan.pages.front().address : endedAt, 1, ended);
    }
    return outcome;
}
