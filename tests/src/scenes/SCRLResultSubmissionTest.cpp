/*
 * Follows a finished take from its results to the posted parameter string. writeNoteRecords()
 * turns results and layout notes into text records, buildResultParameters() joins them with the
 * ids, and submitTake() runs the whole sequence through an outlet: the stop report, the recording
 * made in a background job, then the post from the job's completion. Fake outlets let a test hold
 * the job and the completion apart and cancel between them. cancelSubmissions() reaches whatever
 * is in flight, so a test has to bring the submissions it starts to an end.
 */
#include "SCRLResultSubmission.h"

#include "SceneTestLayouts.h"
#include "WFBackgroundWorker.h"
#include "WFBase64.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <clocale>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <functional>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

using namespace scrl;

namespace {

// Three square pages of one system each; one note on each page, the last
// with its head at the top left of its page, 100 x 80 units of a
// 10000-unit page.
struct ThreeNoteLesson {
    ScoreLayout layout;

    ThreeNoteLesson()
    {
        const int32_t pitches[] = {57, 59, 60};
        const float starts[] = {0.0f, 1.5f, 3.25f};
        for (int i = 0; i < 3; ++i) {
            LayoutPage* page = scenestest::addPage(layout, 1.0f);
            page->staffSpace = 1.0f / 150.0f;  // head 100 wide
            page->staffSpaceV = 0.00795f;      // head 80 high
            LayoutSystem* system = scenestest::addSystem(page, 0.004f + 0.1f * static_cast<float>(2 - i), 0.1f);
            system->x = 0.0f;
            system->w = 1.0f;
            // The small offsets cancel out in the records. Note 13, at x 0.0034 in a system at y
            // 0.004, is recorded with its head at 0.0000 and 0.0000; note 11, at 0.5034 and 0.204,
            // gives 0.5000 and 0.2000.
            LayoutNote* note = scenestest::addNote(system, 11 + i, 0.0034f + 0.25f * static_cast<float>(2 - i),
                                                   starts[i], 1.0f, pitches[i]);
            note->staffPosition = 4.0f;
            note->y = 0.0f;
        }
    }
};

std::vector<NoteResult> resultsFor(std::vector<std::pair<int, bool>> list)
{
    std::vector<NoteResult> out;
    for (auto [id, hit] : list)
        out.push_back({id, hit, 0.0});
    return out;
}

// The three-note lesson's records.
const std::string kNote11 = "0_0_0.5000_0.2000_0.0100_0.0080_0.00_1_0.000_57_0.00";
const std::string kNote12 = "0_1_0.2500_0.1000_0.0100_0.0080_0.00_0_1.500_59_0.00";
const std::string kNote13 = "0_2_0.0000_0.0000_0.0100_0.0080_0.00_1_3.250_60_0.00";

TEST(SCRLResultSubmissionTest, RecordsOfTheThreeNoteLesson)
{
    ThreeNoteLesson lesson;
    const std::string records =
        writeNoteRecords(lesson.layout.notes, recordInputsOf(resultsFor({{11, true}, {12, false}, {13, true}})));
    EXPECT_EQ(records, kNote11 + ":" + kNote12 + ":" + kNote13);
    // The note at the top left of page 2.
    EXPECT_EQ(records.rfind("0_2_0.0000_0.0000_0.0100_0.0080_0.00_", std::string::npos), kNote11.size() + kNote12.size() + 2)
        << records;
}

TEST(SCRLResultSubmissionTest, ResultsWhoseNoteIsMissingAreSkipped)
{
    ThreeNoteLesson lesson;
    struct Case {
        const char* name;
        std::vector<std::pair<int, bool>> results;
        std::string records;
    };
    const std::vector<Case> cases = {
        {"every note", {{11, true}, {12, false}, {13, true}}, kNote11 + ":" + kNote12 + ":" + kNote13},
        {"missing in the middle", {{11, true}, {99, true}, {12, false}, {13, true}},
         kNote11 + ":" + kNote12 + ":" + kNote13},
        {"missing at the end", {{11, true}, {12, false}, {13, true}, {99, true}},
         kNote11 + ":" + kNote12 + ":" + kNote13},
        {"only missing ones", {{98, true}, {99, true}}, ""},
        {"missing first", {{99, true}, {13, true}}, kNote13},
        // The search runs forward: a note already passed is not found again.
        {"out of layout order", {{13, true}, {11, true}}, kNote13},
        {"no results", {}, ""},
    };
    // A result without a note costs nothing but itself: after the failed search for 99, the next
    // search still starts behind note 11 and finds 12. Only a match moves the start on, which is
    // why 11 is lost after 13.
    for (const Case& c : cases) {
        const std::string records = writeNoteRecords(lesson.layout.notes, recordInputsOf(resultsFor(c.results)));
        EXPECT_EQ(records, c.records) << c.name;
        EXPECT_NE(records.back(), ':') << c.name;
    }
}

TEST(SCRLResultSubmissionTest, ExtraValuesWriteKindOneRecordsAndCarryTheSecond)
{
    ThreeNoteLesson lesson;
    // A kind 1 record goes in front of a note whose first extra value differs from the one before
    // it, counting from 0.0. The values 0.0, 2.5, 2.5 therefore give just one, before note 12.
    const std::vector<NoteRecordInput> inputs = {
        {11, true, 0.0, 0.25},  // first extra unchanged: no kind 1
        {12, false, 2.5, 0.25},
        {13, true, 2.5, 1.5},   // same first extra: no kind 1
    };
    const std::string records = writeNoteRecords(lesson.layout.notes, inputs);
    // In the kind 1 record, 1.1040 is the page index 1 plus the top of the system at 0.104; the
    // start and the new value follow.
    EXPECT_EQ(records, "0_0_0.5000_0.2000_0.0100_0.0080_0.00_1_0.000_57_0.25:"
                       "1_1_0.2500_1.1040_1.500_2.5:"
                       "0_1_0.2500_0.1000_0.0100_0.0080_0.00_0_1.500_59_0.25:"
                       "0_2_0.0000_0.0000_0.0100_0.0080_0.00_1_3.250_60_1.50");
}

TEST(SCRLResultSubmissionTest, ScoreTable)
{
    struct Case {
        int hits;
        int count;
        int score;
    };
    // 29 and 57 of 100 guard the arithmetic: in doubles 0.29 x 100 falls just under 29, so
    // dividing first and then cutting off would give 28. No notes at all score 0.
    const std::vector<Case> cases = {{4, 10, 40}, {1, 2, 50}, {1, 3, 33}, {29, 100, 29}, {0, 0, 0},
                                     {0, 5, 0},   {7, 7, 100}, {57, 100, 57}, {2, 3, 66}};
    for (const Case& c : cases)
        EXPECT_EQ(scorePercent(c.hits, c.count), c.score) << c.hits << " of " << c.count;
}

// The pairs of a parameter string, each value percent-decoded, as the shell
// posts them.
std::map<std::string, std::string> decodePairs(const std::string& text)
{
    std::map<std::string, std::string> out;
    size_t at = 0;
    // The <= lets the loop also read an empty last pair, for example after a closing '&'. For
    // "a=1&b=2" the ends are 3 and 7, and at = 8 then stops it.
    while (at <= text.size()) {
        size_t end = text.find('&', at);
        if (end == std::string::npos)
            end = text.size();
        const std::string pair = text.substr(at, end - at);
        const size_t eq = pair.find('=');
        std::string value;
        const std::string raw = eq == std::string::npos ? "" : pair.substr(eq + 1);
        for (size_t i = 0; i < raw.size(); ++i) {
            // An escape needs two more characters after the '%'; one too near the end is taken as
            // it stands, and a '+' is not turned into a space.
            if (raw[i] == '%' && i + 2 < raw.size()) {
                value += static_cast<char>(std::stoi(raw.substr(i + 1, 2), nullptr, 16));
                i += 2;
            } else {
                value += raw[i];
            }
        }
        // The assignment below would silently replace an earlier value, so a repeated key is
        // reported first.
        EXPECT_EQ(out.count(pair.substr(0, eq)), 0u) << "key twice: " << pair;
        out[pair.substr(0, eq)] = value;
        at = end + 1;
    }
    return out;
}

ResultParameters threeNoteParameters()
{
    // The lesson can go when this returns, as the records are by then text of their own.
    ThreeNoteLesson lesson;
    ResultParameters p;
    p.userId = "u17";
    p.songId = "song-4";
    p.score = scorePercent(2, 3);
    p.assessment = true;
    p.part = 0;
    p.staff = -1;
    p.voice = 1;
    p.assignmentId = 301;
    p.records = writeNoteRecords(lesson.layout.notes, recordInputsOf(resultsFor({{11, true}, {12, false}, {13, true}})));
    return p;
}

TEST(SCRLResultSubmissionTest, ParameterStringOfTheThreeNoteLesson)
{
    // Without a recording neither format nor recording is written, and a staff of -1 goes out as
    // it is.
    EXPECT_EQ(buildResultParameters(threeNoteParameters()),
              "userid=u17&songid=song-4&score=66&assessment=1&part=0&staff=-1&voice=1&assignmentId=301&notebynote=" +
                  kNote11 + ":" + kNote12 + ":" + kNote13);

    ResultParameters p = threeNoteParameters();
    p.withRecording = true;
    p.recording = "AAEC-_.";
    struct Case {
        int serverSwitch;
        bool devserver;
    };
    // Only the value 1 adds devserver; 2 and -1 show that the switch is not simply tested for
    // being non-zero.
    for (Case c : std::vector<Case>{{0, false}, {1, true}, {2, false}, {-1, false}}) {
        p.serverSwitch = c.serverSwitch;
        const std::string text = buildResultParameters(p);
        const std::string tail = std::string("&format=opus&recording=AAEC-_.") + (c.devserver ? "&devserver=1" : "");
        ASSERT_GE(text.size(), tail.size());
        EXPECT_EQ(text.substr(text.size() - tail.size()), tail) << "switch " << c.serverSwitch;
    }
}

TEST(SCRLResultSubmissionTest, ValuesArriveWholeWhateverTheyHold)
{
    ResultParameters p = threeNoteParameters();
    p.userId = "a&b=c";
    p.songId = "x y/z%+é";
    const std::map<std::string, std::string> pairs = decodePairs(buildResultParameters(p));
    // Were the '&' in the user id not encoded, it would split the string into a tenth pair and cut
    // the id short at "a".
    ASSERT_EQ(pairs.size(), 9u);
    EXPECT_EQ(pairs.at("userid"), "a&b=c");
    EXPECT_EQ(pairs.at("songid"), "x y/z%+é");
    EXPECT_EQ(pairs.at("score"), "66");
    EXPECT_EQ(pairs.at("notebynote"), kNote11 + ":" + kNote12 + ":" + kNote13);
    EXPECT_EQ(percentEncode("a&b=c"), "a%26b%3Dc");
    // The colon stays plain, so the separators between the note records remain readable in the
    // posted string.
    EXPECT_EQ(percentEncode("AZaz09-._~:"), "AZaz09-._~:");
}

TEST(SCRLResultSubmissionTest, ACommaDecimalLocaleStillWritesPoints)
{
    // A German locale made for the test in a scratch folder.
    const std::filesystem::path scratch =
        std::filesystem::temp_directory_path() / ("scrl-locale-" + std::to_string(::getpid()));
    std::filesystem::create_directories(scratch);
    const std::string command = "localedef -i de_DE -f UTF-8 '" + (scratch / "de_DE.UTF-8").string() + "' >/dev/null 2>&1";
    // localedef runs as a separate program; where it fails there is no comma locale to try, so the
    // test skips.
    if (std::system(command.c_str()) != 0) {
        std::filesystem::remove_all(scratch);
        GTEST_SKIP() << "localedef could not make de_DE.UTF-8 (Debian package locales)";
    }
    const char* oldPath = std::getenv("LOCPATH");
    // The old settings are copied as strings, because later setenv() and setlocale() calls may
    // change the memory behind the pointers handed out here.
    const std::string saved = oldPath ? oldPath : "";
    setenv("LOCPATH", scratch.c_str(), 1);
    const std::string before = std::setlocale(LC_NUMERIC, nullptr);
    // The C library looks in LOCPATH when it loads a locale, so the variable has to be set before
    // this call.
    const char* set = std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    ASSERT_NE(set, nullptr) << "the scratch locale did not load";
    char probe[16];
    std::snprintf(probe, sizeof probe, "%.2f", 1.5);
    EXPECT_STREQ(probe, "1,50") << "the locale writes commas";

    ThreeNoteLesson lesson;
    const std::string records = writeNoteRecords(lesson.layout.notes, {{11, true, 0.0, 0.25}, {12, false, 2.5, 0.0}});
    // The locale, the variable and the folder are put back as soon as the text is made; the
    // comparison below needs only the string.
    std::setlocale(LC_NUMERIC, before.c_str());
    if (oldPath)
        setenv("LOCPATH", saved.c_str(), 1);
    else
        unsetenv("LOCPATH");
    std::filesystem::remove_all(scratch);

    EXPECT_EQ(records, "0_0_0.5000_0.2000_0.0100_0.0080_0.00_1_0.000_57_0.25:"
                       "1_1_0.2500_1.1040_1.500_2.5:"
                       "0_1_0.2500_0.1000_0.0100_0.0080_0.00_0_1.500_59_0.00");
}

// Records what the submission hands out; the recording is a small file of
// known bytes.
class FakeOutlet : public SubmissionOutlet {
public:
    int stops = 0;
    int unschedules = 0;
    std::vector<std::string> saved;
    std::vector<std::pair<std::string, std::string>> posts;
    bool recordingExistedAtPost = false;
    bool saveSucceeds = true;
    // The length is given because the bytes hold a zero, at which a plain C string would stop. It
    // counts the literal's closing zero too, and as 13 = 4 x 3 + 1 is no multiple of 3, the base64
    // text needs padding.
    std::string bytes = std::string("\xfb\xff\x00opus take", 13);

    // Background work waits here until the test runs it (the main thread's
    // frames go on meanwhile).
    std::vector<std::pair<std::function<void()>, std::function<void()>>> pending;
    bool runAtOnce = true;
    bool takesJobs = true;
    bool stillShown = true;
    int drops = 0;
    std::shared_ptr<SubmissionTicket> ticket;

    void reportGameStop() override { ++stops; }
    void unscheduleTick() override { ++unschedules; }
    RecordingSaver recordingSaver() override
    {
        // The lambda keeps this, so the outlet must outlive the job. It runs on the job's thread,
        // and the join makes its writes visible before the test reads them.
        return [this](const std::string& path, const std::atomic<bool>&) {
            saved.push_back(path);
            if (!saveSucceeds)
                return false;
            std::ofstream(path, std::ios::binary) << bytes;
            return true;
        };
    }
    bool runInBackground(std::function<void()> job, std::function<void()> done) override
    {
        if (!takesJobs)
            return false;
        // Jobs go through the list even when they run at once, so both settings take the same
        // path. A refused job leaves nothing behind in it.
        pending.emplace_back(std::move(job), std::move(done));
        if (runAtOnce)
            runPending();
        return true;
    }
    void started(const std::shared_ptr<SubmissionTicket>& started) override { ticket = started; }
    bool mayPost() override { return stillShown; }
    void dropped() override { ++drops; }
    void runPending()
    {
        // The list is moved out first: work queued by a completion lands in the emptied list and
        // not in the one being walked, and a second call finds nothing to repeat.
        auto work = std::move(pending);
        pending.clear();
        for (auto& [job, done] : work) {
            // The job gets a thread of its own while the completion runs on the caller, so the two
            // sides are split as with a background worker.
            std::thread(job).join();
            done();
        }
    }
    void post(const std::string& address, const std::string& parameters) override
    {
        posts.emplace_back(address, parameters);
        // Looked up at the moment of the post, because the file is expected to be gone once the
        // submission is over.
        recordingExistedAtPost = !saved.empty() && std::filesystem::exists(saved.back());
    }
};

// The input only points at the lesson's notes and at the results, so both are members and live for
// the whole test. The process id in the folder name keeps test programs running side by side
// apart. lesson.xml is not created here; its path gives the recording its name.
class SCRLSubmitTakeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir_ = std::filesystem::temp_directory_path() / ("scrl-submit-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_);
        input.notes = &lesson.layout.notes;
        input.results = &results;
        input.userId = "u1";
        input.songId = "s1";
        input.scorePath = (dir_ / "lesson.xml").string();
        input.address = "https://media.example/result.php";
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    ThreeNoteLesson lesson;
    std::vector<NoteResult> results = resultsFor({{11, true}, {12, false}, {13, true}});
    SubmissionInput input;
    std::filesystem::path dir_;
};

TEST_F(SCRLSubmitTakeTest, RecordingOnlyInAssessmentAndReplay)
{
    // Modes 0 and 2 are posted as assessment=1 and carry a recording; mode 1 is posted as
    // assessment=0 without one.
    for (int mode : {0, 1, 2}) {
        auto outlet = std::make_shared<FakeOutlet>();
        input.mode = mode;
        ASSERT_TRUE(submitTake(input, outlet)) << "mode " << mode;
        EXPECT_EQ(outlet->stops, 1);
        EXPECT_EQ(outlet->unschedules, 1);
        ASSERT_EQ(outlet->posts.size(), 1u);
        EXPECT_EQ(outlet->posts[0].first, input.address);
        const std::map<std::string, std::string> pairs = decodePairs(outlet->posts[0].second);
        EXPECT_EQ(pairs.at("assessment"), mode == 1 ? "0" : "1") << "mode " << mode;
        EXPECT_EQ(pairs.at("score"), "66");
        if (mode == 1) {
            EXPECT_TRUE(outlet->saved.empty());
            EXPECT_EQ(pairs.count("format"), 0u);
            EXPECT_EQ(pairs.count("recording"), 0u);
            continue;
        }
        ASSERT_EQ(outlet->saved.size(), 1u);
        EXPECT_EQ(outlet->saved[0], input.scorePath + ".opus");
        EXPECT_TRUE(outlet->recordingExistedAtPost);
        EXPECT_FALSE(std::filesystem::exists(outlet->saved[0])) << "the recording file is left behind";
        EXPECT_EQ(pairs.at("format"), "opus");
        // Back from the URL-safe alphabet, the text decodes to the file's bytes.
        std::string text = pairs.at("recording");
        // The three replacement characters pass through percentEncode() unchanged, while a '='
        // would grow to %3D.
        for (char& c : text)
            c = c == '-' ? '+' : c == '_' ? '/' : c == '.' ? '=' : c;
        EXPECT_EQ(base64Decode(text), outlet->bytes);
        EXPECT_NE(pairs.at("recording").find_first_of("-_."), std::string::npos)
            << "the test bytes should exercise the mapping";
    }
}

TEST_F(SCRLSubmitTakeTest, TheRecordingIsMadeInTheBackgroundThenPostedOnceAndRemoved)
{
    auto outlet = std::make_shared<FakeOutlet>();
    // With this off the job waits in pending, so the state between the call and the recording can
    // be looked at.
    outlet->runAtOnce = false;
    testing::internal::CaptureStdout();
    ASSERT_TRUE(submitTake(input, outlet));
    EXPECT_EQ(outlet->unschedules, 1);
    EXPECT_TRUE(outlet->posts.empty()) << "posted before the recording was made";
    EXPECT_TRUE(outlet->saved.empty()) << "the recording is saved in the background, not in the call";
    ASSERT_EQ(outlet->pending.size(), 1u);
    outlet->runPending();
    outlet->runPending();
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_EQ(outlet->posts.size(), 1u) << out;
    EXPECT_TRUE(outlet->recordingExistedAtPost);
    EXPECT_FALSE(std::filesystem::exists(input.scorePath + ".opus")) << "the recording file is left behind";
    EXPECT_NE(out.find("Sending recorded media with these parameters"), std::string::npos) << out;
    EXPECT_LT(out.find("Sending recorded media"), out.find("Deleting temporary audio recording file")) << out;
}

// The log keeps no take: the line that says a take is being sent shows its
// recording by the length of the value posted, and nothing of the value
// itself; the size it gives and the rest of the line are the whole posted
// string's, and the post still carries the recording byte for byte. A take
// whose recording could not be made shows an empty one; a submission
// without a recording prints its parameters whole.
TEST_F(SCRLSubmitTakeTest, TheLogShowsTheRecordingByItsLengthOnly)
{
    // Three kilobytes of varied bytes: a base64 text of 4000 characters.
    std::string take(3000, '\0');
    // The first term alone would repeat every 256 bytes; the second shifts it from one block of 32
    // to the next, so the pattern is not the same after 256.
    for (size_t i = 0; i < take.size(); ++i)
        take[i] = static_cast<char>((i * 7919u + (i >> 5) * 131u) & 0xff);
    struct Case {
        const char* name;
        int mode;
        bool saves;
        int serverSwitch;
        size_t recordingLength;  // of the value posted; npos: no recording field
    };
    const Case cases[] = {
        {"an assessed take", 0, true, 0, 4000},
        {"a replayed take, to the development server", 2, true, 1, 4000},
        {"a take that could not be saved", 0, false, 0, 0},
        {"practice: no recording", 1, true, 0, std::string::npos},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto outlet = std::make_shared<FakeOutlet>();
        outlet->bytes = take;
        outlet->saveSucceeds = c.saves;
        input.mode = c.mode;
        input.serverSwitch = c.serverSwitch;
        testing::internal::CaptureStdout();
        ASSERT_TRUE(submitTake(input, outlet));
        const std::string out = testing::internal::GetCapturedStdout();
        ASSERT_EQ(outlet->posts.size(), 1u) << out;
        const std::string& body = outlet->posts[0].second;
        const bool withRecording = c.recordingLength != std::string::npos;
        const std::string prefix = withRecording ? "Sending recorded media with these parameters: "
                                                 : "Sending these result parameters: ";
        const size_t at = out.find(prefix);
        ASSERT_NE(at, std::string::npos) << out;
        const std::string line = out.substr(at, out.find('\n', at) - at);
        const std::string size = "[param.string.size=(" + std::to_string(body.size()) + ")], ";
        if (!withRecording) {
            EXPECT_EQ(line, prefix + size + body);
            EXPECT_EQ(body.find("recording"), std::string::npos);
            continue;
        }
        const std::string key = "&recording=";
        const size_t keyAt = body.find(key);
        ASSERT_NE(keyAt, std::string::npos) << "no recording posted: " << body;
        const size_t from = keyAt + key.size();
        // The value ends at the next '&' or, as the last field, at the end of the body: find()
        // then gives npos, and min() picks the size.
        const size_t to = std::min(body.find('&', from), body.size());
        const std::string value = body.substr(from, to - from);
        ASSERT_EQ(value.size(), c.recordingLength);
        EXPECT_EQ(line, prefix + size + body.substr(0, from) + "<" + std::to_string(value.size()) +
                            " base64 characters>" + body.substr(to));
        // Nothing of the recording's text anywhere in the output.
        for (size_t i = 0; i + 16 <= value.size(); ++i)
            ASSERT_EQ(out.find(value.substr(i, 16)), std::string::npos) << "the recording's text from " << i;
        // The post carries it whole.
        std::string text = value;
        for (char& ch : text)
            ch = ch == '-' ? '+' : ch == '_' ? '/' : ch == '.' ? '=' : ch;
        EXPECT_EQ(base64Decode(text), c.saves ? take : std::string());
        EXPECT_EQ(body.substr(to), c.serverSwitch == 1 ? "&devserver=1" : "");
    }
}

// A submission called off before its recording is made, or after it (its
// completion not yet run), or whose lesson is no longer shown when the
// recording is ready: nothing is posted, no recording file is left, and one
// line says so.
TEST_F(SCRLSubmitTakeTest, ASubmissionCalledOffPostsNothingAndLeavesNoFile)
{
    enum When { BeforeTheRecording, BeforeThePost, LessonNoLongerShown };
    const std::string path = input.scorePath + ".opus";
    for (When when : {BeforeTheRecording, BeforeThePost, LessonNoLongerShown}) {
        SCOPED_TRACE(when == BeforeTheRecording ? "before the recording"
                     : when == BeforeThePost    ? "before the post"
                                                : "lesson no longer shown");
        auto outlet = std::make_shared<FakeOutlet>();
        outlet->runAtOnce = false;
        testing::internal::CaptureStdout();
        ASSERT_TRUE(submitTake(input, outlet));
        ASSERT_EQ(outlet->pending.size(), 1u);
        ASSERT_TRUE(outlet->ticket);
        // Taken out of the list so that the test itself decides when the job and the completion
        // run, and can cancel in between.
        auto [job, done] = std::move(outlet->pending[0]);
        outlet->pending.clear();
        // Here the job still runs after the cancel but must not call the saver, so saved stays
        // empty for this case.
        if (when == BeforeTheRecording) {
            EXPECT_EQ(cancelSubmissions("the test called it off"), 1);
        }
        std::thread(job).join();
        if (when == BeforeThePost) {
            EXPECT_TRUE(std::filesystem::exists(path)) << "the recording was made";
            EXPECT_EQ(cancelSubmissions("the test called it off"), 1);
        }
        // Changed only after the job has run, so it is the completion that has to ask mayPost().
        if (when == LessonNoLongerShown)
            outlet->stillShown = false;
        done();
        // The submission must have left those in flight by now, so this call finds none and must
        // not add a second line to the log.
        const int again = cancelSubmissions("again");
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_TRUE(outlet->posts.empty());
        EXPECT_EQ(outlet->drops, 1);
        EXPECT_FALSE(std::filesystem::exists(path)) << "the recording file was left behind";
        EXPECT_EQ(outlet->saved.size(), when == BeforeTheRecording ? 0u : 1u);
        size_t lines = 0;
        for (size_t at = out.find("Submission cancelled ("); at != std::string::npos;
             at = out.find("Submission cancelled (", at + 1))
            ++lines;
        EXPECT_EQ(lines, 1u) << out;
        EXPECT_NE(out.find(when == LessonNoLongerShown ? "(its lesson is no longer shown)"
                                                       : "(the test called it off)"),
                  std::string::npos)
            << out;
        EXPECT_EQ(again, 0) << "nothing is left in flight";
    }
}

// A worker that takes no job: nothing will be posted, and the outlet hears
// that the submission was dropped.
TEST_F(SCRLSubmitTakeTest, NoWorkerNoSubmission)
{
    auto outlet = std::make_shared<FakeOutlet>();
    outlet->takesJobs = false;
    testing::internal::CaptureStdout();
    EXPECT_FALSE(submitTake(input, outlet));
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(outlet->posts.empty());
    EXPECT_EQ(outlet->drops, 1);
    // The refused submission must not stay registered as in flight, or this call would count it.
    EXPECT_EQ(cancelSubmissions("nothing should be in flight"), 0);
}

// The outlet of the application's kind: the job runs on a background
// worker, whose completions wait in a queue for the test's main loop, and
// the recording is saved slowly, a block at a time, watching the cancel flag
// as the encoder does.
class WorkerOutlet : public FakeOutlet {
public:
    WorkerOutlet()
        : worker([this](std::function<void()> done) {
              // The lock is needed because the worker may add here while the test's thread takes
              // completions out.
              std::lock_guard<std::mutex> guard(lock);
              completions.push_back(std::move(done));
          })
    {
    }
    RecordingSaver recordingSaver() override
    {
        return [this](const std::string& path, const std::atomic<bool>& cancelled) {
            std::ofstream out(path, std::ios::binary);
            // 2000 blocks with a pause of 1 ms each take at least 2 s, which leaves time for a
            // cancel to arrive midway.
            for (int block = 0; block < 2000; ++block) {
                if (cancelled.load())
                    break;
                out << bytes;
                blocks = block + 1;
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            out.close();
            // Asked again after the loop, so that a cancel during the last block also removes the
            // file, which is closed by then.
            if (cancelled.load()) {
                std::filesystem::remove(path);
                return false;
            }
            return true;
        };
    }
    bool runInBackground(std::function<void()> job, std::function<void()> done) override
    {
        return worker.post(std::move(job), std::move(done));
    }
    // Runs the completions handed back so far; how many.
    int runCompletions()
    {
        std::deque<std::function<void()>> ready;
        {
            std::lock_guard<std::mutex> guard(lock);
            // Swapped out under the lock but run without it: the mutex is not recursive, so a
            // completion that came back to it on this thread would hang, and the worker need not
            // wait meanwhile.
            ready.swap(completions);
        }
        for (auto& done : ready)
            done();
        return static_cast<int>(ready.size());
    }

    std::atomic<int> blocks{0};
    std::mutex lock;
    std::deque<std::function<void()>> completions;
    WFBackgroundWorker worker;  // last: stopped before the rest goes
};

// Called off from the main thread while another thread saves the take: the
// save stops, nothing is posted, no file is left, and the completion still
// tells the outlet.
TEST_F(SCRLSubmitTakeTest, CalledOffWhileAnotherThreadSavesTheTake)
{
    auto outlet = std::make_shared<WorkerOutlet>();
    testing::internal::CaptureStdout();
    ASSERT_TRUE(submitTake(input, outlet));
    // One deadline of 20 s serves both waits. The cancel comes only after the fifth block, so the
    // save is really under way by then.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (outlet->blocks.load() < 5 && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_GE(outlet->blocks.load(), 5) << "the take was never being saved";
    EXPECT_EQ(cancelSubmissions("the test called it off"), 1);
    int ran = 0;
    // The job needs a moment to notice the flag, so its completion is polled for until the
    // deadline.
    while (ran == 0 && std::chrono::steady_clock::now() < end) {
        ran = outlet->runCompletions();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(ran, 1);
    EXPECT_LT(outlet->blocks.load(), 2000) << "the save was not called off";
    EXPECT_TRUE(outlet->posts.empty());
    EXPECT_EQ(outlet->drops, 1);
    EXPECT_FALSE(std::filesystem::exists(input.scorePath + ".opus"));
    EXPECT_EQ(out.find("Sending recorded media"), std::string::npos) << out;
}

// A hold for the submissions (the test programs set one): it notes that it
// ran, overwrites the recording written before it, so that the post shows
// whether the recording was read back after it, and with `untilCancelled`
// waits until the submission is called off (20 s at most).
struct TestHold {
    // These are static because hold() has no object to keep them in. The first two are atomic, as
    // the test and the job's thread use them at the same time; path is set before that thread
    // starts.
    static inline std::atomic<int> runs{0};
    static inline std::atomic<bool> untilCancelled{false};
    static inline std::string path;
    static inline const std::string bytes = "held take";

    static void hold(const std::atomic<bool>& cancelled)
    {
        // The new bytes are written before runs goes up, so a test that sees the count at 1 knows
        // the file has already been overwritten.
        std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
        ++runs;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (untilCancelled.load() && !cancelled.load() && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
};

// A hold that is set runs in the job once the recording is written and
// before it is read back; a submission called off while it waits posts
// nothing and leaves no file.
TEST_F(SCRLSubmitTakeTest, ASetHoldWaitsBetweenWritingAndReadingTheRecording)
{
    struct Restore {
        // The destructor puts the earlier hold back, so this also happens when an ASSERT leaves
        // the test early.
        SubmissionHold previous = setSubmissionHold(&TestHold::hold);
        ~Restore() { setSubmissionHold(previous); }
    } restore;
    TestHold::path = input.scorePath + ".opus";
    for (bool calledOff : {false, true}) {
        SCOPED_TRACE(calledOff ? "called off while held" : "held, then posted");
        TestHold::runs = 0;
        TestHold::untilCancelled = calledOff;
        auto outlet = std::make_shared<FakeOutlet>();
        outlet->runAtOnce = false;
        testing::internal::CaptureStdout();
        ASSERT_TRUE(submitTake(input, outlet));
        ASSERT_EQ(outlet->pending.size(), 1u);
        auto [job, done] = std::move(outlet->pending[0]);
        outlet->pending.clear();
        // From here to the join only EXPECTs are used: an ASSERT returning in between would
        // destroy a joinable std::thread, which ends the program.
        std::thread saving(job);
        if (calledOff) {
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (TestHold::runs.load() == 0 && std::chrono::steady_clock::now() < end)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            EXPECT_EQ(TestHold::runs.load(), 1) << "the hold did not begin";
            EXPECT_EQ(cancelSubmissions("the test called it off"), 1);
        }
        saving.join();
        done();
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(TestHold::runs.load(), 1);
        EXPECT_FALSE(std::filesystem::exists(TestHold::path)) << "the recording file was left behind";
        if (calledOff) {
            EXPECT_TRUE(outlet->posts.empty()) << out;
            EXPECT_EQ(outlet->drops, 1);
            continue;
        }
        ASSERT_EQ(outlet->posts.size(), 1u) << out;
        std::string text = decodePairs(outlet->posts[0].second).at("recording");
        for (char& c : text)
            c = c == '-' ? '+' : c == '_' ? '/' : c == '.' ? '=' : c;
        // The saver wrote the outlet's own bytes, so getting the hold's text back means the file
        // was read after it.
        EXPECT_EQ(base64Decode(text), TestHold::bytes) << "the recording was read back before the hold";
    }
}

TEST_F(SCRLSubmitTakeTest, AnUnwrittenRecordingGoesOutEmpty)
{
    auto outlet = std::make_shared<FakeOutlet>();
    outlet->saveSucceeds = false;
    ASSERT_TRUE(submitTake(input, outlet));
    ASSERT_EQ(outlet->posts.size(), 1u);
    const std::map<std::string, std::string> pairs = decodePairs(outlet->posts[0].second);
    EXPECT_EQ(pairs.at("format"), "opus");
    // Both fields stay although the save failed, so an empty recording can be told from a take
    // sent without one.
    EXPECT_EQ(pairs.at("recording"), "");
    EXPECT_FALSE(std::filesystem::exists(input.scorePath + ".opus"));
}

TEST_F(SCRLSubmitTakeTest, ResultsWithoutNotesSubmitNothing)
{
    // The input still has its three results, so there is something to send but no note to place it
    // on.
    std::vector<LayoutNote*> none;
    input.notes = &none;
    auto outlet = std::make_shared<FakeOutlet>();
    EXPECT_FALSE(submitTake(input, outlet));
    EXPECT_EQ(outlet->stops, 1) << "the game-stop report goes out first";
    EXPECT_TRUE(outlet->posts.empty());
    EXPECT_TRUE(outlet->saved.empty());

    // No results at all: score 0 and no records, still submitted.
    std::vector<NoteResult> empty;
    // The notes stay empty here, but with no results either, no note is missed; 0 of 0 scores 0,
    // as in the score table.
    input.results = &empty;
    auto second = std::make_shared<FakeOutlet>();
    EXPECT_TRUE(submitTake(input, second));
    ASSERT_EQ(second->posts.size(), 1u);
    const std::map<std::string, std::string> pairs = decodePairs(second->posts[0].second);
    EXPECT_EQ(pairs.at("score"), "0");
    EXPECT_EQ(pairs.at("notebynote"), "");
}

} // namespace
