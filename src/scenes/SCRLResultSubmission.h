// The submission of a finished take to the web service: the score, the
// note-by-note records of where each note stands on its page and whether it
// was hit, the recorded take as URL-safe base64 text, and the parameter
// string that carries them. Numbers are written with "." whatever the
// locale, and every value is percent-encoded, so an id holding "&" or "="
// cannot add or change a parameter.
//
// Threads: submitTake, cancelSubmissions and the outlet's calls on the main
// thread, except the job the outlet runs in the background (saving the
// recording, reading it back as base64 and building the parameters), which
// runs off it and watches its ticket's cancel flag; the rest is plain
// functions of their arguments.
#pragma once

#include "TGX_Evaluator.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class LayoutNote;

namespace scrl {

// One result as the records take it. The two extra values are carried for
// the service; the evaluator has none, so the submission passes 0.
struct NoteRecordInput {
    int32_t noteId = 0;
    bool hit = false;
    double extra1 = 0.0;
    double extra2 = 0.0;
};

std::vector<NoteRecordInput> recordInputsOf(const std::vector<NoteResult>& results);

// The note records, joined by ":" (none trailing). For each result in
// order the search runs on through the notes from the note last found until
// one has the result's id; a result whose id is not found from there gets
// no record and the search for the next one starts where it stood.
// Kind 0 per found result: "0_page_left_top_width_height_0.00_hit_start_pitch_extra2",
// the head in fractions of its page; kind 1 just before it when extra1
// differs from the last one written (0 at first):
// "1_page_left_systemTop_start_extra1".
std::string writeNoteRecords(const std::vector<LayoutNote*>& notes, const std::vector<NoteRecordInput>& results);

// Percentage of hit notes, truncated: hits x 100 / count in integers
// (0 with no results).
int scorePercent(int hits, int count);

// Every byte but letters, digits and "-", ".", "_", "~", ":" as %XX.
std::string percentEncode(const std::string& value);

// Base64 text made URL-safe: '+' becomes '-', '/' '_' and '=' '.'.
std::string urlSafeBase64(const std::string& base64);

struct ResultParameters {
    std::string userId;
    std::string songId;
    int score = 0;
    bool assessment = false;  // assessment and replay modes
    int part = -1;
    int staff = -1;
    int voice = -1;
    int assignmentId = -1;
    std::string records;
    bool withRecording = false;  // "&format=opus&recording=" + recording
    std::string recording;       // URL-safe base64 text
    int serverSwitch = 0;        // exactly 1 adds "&devserver=1"
};

// "userid=…&songid=…&score=…&assessment=…&part=…&staff=…&voice=…&assignmentId=…&notebynote=…"
// then the recording and the server switch when given.
std::string buildResultParameters(const ResultParameters& parameters);

// Writes the recorded take as a file (whole or not at all); false when no
// file was written. Runs off the main thread; stops soon, writing nothing,
// once `cancelled` is raised.
using RecordingSaver = std::function<bool(const std::string& path, const std::atomic<bool>& cancelled)>;

// One submission whose recording is being made: where the recording goes,
// and whether the submission was called off. Shared by the main thread and
// the job that makes the recording.
class SubmissionTicket {
public:
    // An empty path: a submission without a recording.
    explicit SubmissionTicket(std::string recordingPath) : path_(std::move(recordingPath)) {}

    const std::string& recordingPath() const { return path_; }
    // Main thread: calls the submission off. Nothing is posted, the job
    // stops at its next check (the encoder's next block) and the recording
    // file is removed; one line says so, with why. False (nothing done) when
    // it was called off already or has ended.
    bool cancel(const char* why);
    // Any thread.
    bool cancelled() const { return cancelled_.load(); }
    const std::atomic<bool>& cancelFlag() const { return cancelled_; }
    // Main thread: posted or dropped; from then on cancel does nothing.
    bool ended() const { return ended_; }
    void end() { ended_ = true; }

private:
    const std::string path_;
    std::atomic<bool> cancelled_{false};
    bool ended_ = false;
};

// Main thread: calls off every submission still in flight (see
// SubmissionTicket::cancel); how many were.
int cancelSubmissions(const char* why);

// A wait the job makes once the recording is written and before it is read
// back, given the ticket's cancel flag (it returns soon once that is
// raised). The application sets none; the programs the tests build set one
// that keeps a submission in flight while a test acts on it. Set before any
// submission starts; called on the job's thread. Returns the hold it
// replaces.
using SubmissionHold = void (*)(const std::atomic<bool>& cancelled);
SubmissionHold setSubmissionHold(SubmissionHold hold);

// The whole submission of a take, with everything it calls out to (main
// thread).
class SubmissionOutlet {
public:
    virtual ~SubmissionOutlet() = default;
    // The game-stop time-tracking report.
    virtual void reportGameStop() = 0;
    virtual void unscheduleTick() = 0;
    // The finished take, handed out to be saved off the main thread.
    virtual RecordingSaver recordingSaver() = 0;
    // The submission whose recording is about to be made, before
    // runInBackground: the outlet may call it off.
    virtual void started(const std::shared_ptr<SubmissionTicket>& ticket) { (void)ticket; }
    // Runs job off the main thread, then done on the main thread; each once.
    // False when the job could not be queued (neither then runs).
    virtual bool runInBackground(std::function<void()> job, std::function<void()> done) = 0;
    // Main thread, when the recording is made: whether the submission's own
    // lesson is still the one shown, so that it may be posted.
    virtual bool mayPost() { return true; }
    // Main thread: runs then once the screen shows that the take is being
    // saved (started made it so), at once or after a frame is drawn. The
    // listener that receives the post may stop the frames at once and keep
    // the last picture, which must be that one.
    virtual void whenSavingShown(std::function<void()> then) { then(); }
    // Hands the address and parameters to the game listener.
    virtual void post(const std::string& address, const std::string& parameters) = 0;
    // Main thread: the submission was called off or could not run; nothing
    // is posted.
    virtual void dropped() {}
};

struct SubmissionInput {
    const std::vector<LayoutNote*>* notes = nullptr;
    const std::vector<NoteResult>* results = nullptr;
    int mode = 0;  // 0 assessment, 1 practice, 2 replay
    std::string userId;
    std::string songId;
    int part = -1;
    int staff = -1;
    int voice = -1;
    int assignmentId = -1;
    std::string scorePath;  // the recording goes beside it as "<score path>.opus"
    int serverSwitch = 0;
    std::string address;    // the result address
};

// Reports the game's end and builds the note records; without a recording
// posts once the screen shows the take being saved (the next frame). In assessment and replay mode the recording is attached:
// saved, read back as base64 and put into the parameters off the main
// thread, so the frames go on meanwhile; the parameters are then posted on
// the main thread, once, when the submission was not called off and the
// outlet still may post, and the recording file deleted. A submission
// called off posts nothing and leaves no file. The outlet is kept until
// then. Returns false when nothing will be posted (results but no notes, or
// no worker to make the recording).
bool submitTake(const SubmissionInput& input, const std::shared_ptr<SubmissionOutlet>& outlet);

} // namespace scrl
