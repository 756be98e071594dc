#pragma once
// The score game's launch from the page ("LaunchGame", "LaunchZML") without
// the window: the launch record filled from the page's arguments, the
// addresses and local names of the lesson's files, and the downloads that
// fetch the missing ones. WebViewController runs the downloads on the
// transfer worker and then starts the game (WebViewLaunch.cpp).
//
// The page's arguments, by index (a missing argument leaves the record's
// default):
//   0 user id, 1 song id, 2 content name, 3 URL stem (texts);
//   4 option bits, 5 lesson kind;
//   6, 7, 8 part, staff, voice (read when the call has 7 or more);
//   9 forceModeAssessment, 10 and 11 first and last measure, 12 to 21 the
//   ten force values, 22 autoSubmit (read when the call has 10 or more);
//   23 assignmentId (24 or more), 24 forceOctaveTolerance (25 or more),
//   25 countdown (26 or more).
//
// The content name becomes part of file names in the Downloads folder, so
// a launch whose name (as given, or with "zml" in front) is not a plain
// file name is refused. Only http and https stems are downloaded from;
// with any other stem the launch uses the files already in the folder.
//
// Threads: planGameLaunch on the main thread (it prints); downloadLessonFiles
// on the transfer worker (its hooks decide what it touches).

#include "ContentDownloader.h"
#include "SCRLGameInfo.h"
#include "ScriptCall.h"

#include <functional>
#include <string>
#include <vector>

// Page images asked for at most.
constexpr int kMaxLessonPages = 98;
// The score game's touch offset for every launch from the page: none, the
// GL view lies exactly over the window's content and the engine maps
// touches through the same fit it draws with.
constexpr float kLaunchTouchYOffset = 0.0f;

struct GameLaunchPlan {
    SCRLGameInfo record;
    // The score file's address and its name in the Downloads folder.
    std::string scoreAddress;
    std::string scoreName;
    // Whether the stem may be downloaded from (http or https).
    bool download = false;
    // The page images' addresses (stem, number, ".png") and local names
    // (content name, number, ".png"), pages 1 to kMaxLessonPages in order.
    // Made on the main thread: the number's text comes from a shared buffer.
    struct Page {
        std::string address;
        std::string name;
    };
    std::vector<Page> pages;
};

// Fills the record from the page's arguments: ids, content name ("zml" in
// front for zml), URL stem, part, staff, voice, the forced values, options,
// kind, zml flag and touch offset. Prints the routine's count lines. The
// bundle base is left to planGameLaunch.
void fillLaunchRecord(const ScriptArguments& arguments, bool zml, SCRLGameInfo& record);

// The address of a lesson's score file without ".xml": the stem itself, or
// for zml the stem's folder part (up to and including its last '/'), "zml"
// and its name part ("zml" + stem when it holds no '/').
std::string scoreAddressBase(const std::string& stem, bool zml);

// Whether a stem is an http or https address (scheme compared without case).
bool isDownloadableStem(const std::string& stem);

// Whether a content name may name files in the Downloads folder: a safe
// file name (isSafeFileName) and a plain content name
// (SCRLGameInfo::isPlainContentName), also with the longest suffix a lesson
// file gets. False, with the reason, otherwise.
bool isLaunchableContentName(const std::string& name, std::string* reason = nullptr);

// The whole plan for the arguments: the record (bundle base = the Downloads
// folder followed by the content name), the score file's address and local
// name, and whether to download. Prints the routine's lines ("Game name
// is ...", "WRITE TO: ..."). False, with the one line to print in *refusal,
// when the content name is refused; nothing is then printed here.
bool planGameLaunch(const ScriptArguments& arguments, bool zml, GameLaunchPlan& plan, std::string* refusal);

// Where a lesson's downloads stand, for the window that waits on them:
// the file being fetched (1 for the first this launch fetches) and how many
// the launch fetches in all (0 while that cannot be told: the score is not
// in yet, or it says nothing of its pages); the page asked for (0 for the
// score); whether that page lies beyond the pages the score has (the
// sequence looks for one more page than it knows of), and the score's
// title ("" while unknown).
struct LessonFetchStep {
    int file = 0;
    int files = 0;
    int page = 0;
    bool beyondPages = false;
    std::string title;
};

// A lesson's score at a glance: its title and its number of pages (0 when
// unknown).
struct LessonGlance {
    std::string title;
    int pages = 0;
};

// What became of one file's download: it arrived, or why not.
struct FileFetch {
    bool arrived = false;
    DownloadFailure failure;

    static FileFetch fetched() { return {true, {}}; }
    static FileFetch failed(WFTransferFailure kind, long status = 0, std::string detail = {})
    {
        return {false, {kind, status, std::move(detail)}};
    }
};

// What the downloads may do. present: whether the Downloads folder holds a
// file of that name; fetch: downloads the address into that name, saying
// whether the file arrived and why not; abandoned: true once the launch no
// longer wants the files (checked before each download). glance (may be
// empty): the score of that name in the Downloads folder at a glance; step
// (may be empty): told before each download.
struct LessonDownloadHooks {
    std::function<bool(const std::string& name)> present;
    std::function<FileFetch(const std::string& address, const std::string& name)> fetch;
    std::function<bool()> abandoned;
    std::function<LessonGlance(const std::string& name)> glance;
    std::function<void(const LessonFetchStep& step)> step;
};

// What became of a lesson's downloads: how many were tried, and whether the
// lesson's files could not be had (failed), with the file that failed (its
// address, and `page`: 0 for the score) and why.
struct LessonFetchOutcome {
    int tried = 0;
    bool failed = false;
    std::string address;
    int page = 0;
    // No page image could be had at all (the first answered with a status
    // that says the server has none).
    bool noPages = false;
    DownloadFailure why;
};

// Whether an error status says that the media server has no such file (so
// a lesson's pages end before it): 404 and 410, and the 403 a file store
// gives for a file it lacks when it may not list its files.
bool isMissingFileStatus(long status);

// The score file when it is not present, then the plan's page images in
// order: a present image is skipped, a missing one downloaded. A page the
// server says it has not (isMissingFileStatus) ends the pages; so does any
// failure of a page beyond the pages the score says it has, and a site out
// of reach after the first page when the score does not say how many it
// has (a lesson in place, played away from the site). The lesson's
// files could not be had (`failed`) when the score did not arrive, when a
// page within the lesson's pages did not arrive for any other reason (an
// other error status, no connection, a connection closed or stalled, a file
// that could not be written), or when no page image is in place at the
// end. A transfer stopped because the launch no longer wants the files
// ends the downloads without a failure. Nothing is fetched unless
// plan.download.
LessonFetchOutcome downloadLessonFiles(const GameLaunchPlan& plan, const LessonDownloadHooks& hooks);

// Why a lesson's file could not be had, in a guitarist's words, an error
// status in brackets: "the lesson site does not have this lesson's score (it
// answered 404)" (404, 410, 403; `file` names what it does not have), "the
// lesson site had a fault and could not send it (it answered 500)" (5xx),
// "the lesson site refused to send it (it answered 401)" (any other status),
// "the lesson site could not be reached", "the lesson site stopped sending
// it", "the lesson site took too long to send it", "it could not be saved in
// the Downloads folder (No space left on device)".
std::string fetchFailureWords(const DownloadFailure& failure, const std::string& file);

// The hooks over the Downloads folder and the content downloader
// (WebViewLaunch.cpp), the score glanced at as the plan's record reads it.
LessonDownloadHooks contentDownloaderHooks(const GameLaunchPlan& plan, std::function<bool()> abandoned,
                                           std::function<void(const LessonFetchStep& step)> step = {});
