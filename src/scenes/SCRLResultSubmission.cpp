#include "SCRLResultSubmission.h"

#include "LayoutNote.h"
#include "WFBase64.h"
#include "WFFileUtils.h"

#include <charconv>
#include <cstdio>
#include <system_error>

namespace scrl {

namespace {

// The geometry of the records: a page of 10000 x 10000, given in fractions.
constexpr int32_t kRecordPage = 10000;
constexpr double kRecordScale = 10000.0;

// Fixed-point text with the given decimals and "." as the separator,
// whatever the locale (printf would follow LC_NUMERIC).
void appendFixed(std::string& out, double value, int decimals)
{
    char buffer[64];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    if (error != std::errc())
        out += "0";
    else
        out.append(buffer, end);
}

void appendInt(std::string& out, long long value)
{
    char buffer[32];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    (void)error;  // a long long always fits
    out.append(buffer, end);
}

void appendKind1(std::string& out, const LayoutNote& note, double value)
{
    const LayoutRect head = note.localHeadRect(kRecordPage, kRecordPage);
    const LayoutRect system = note.systemRect(kRecordPage, kRecordPage);
    out += "1_";
    appendInt(out, note.pageIndex());
    out += "_";
    appendFixed(out, head.x / kRecordScale, 4);
    out += "_";
    appendFixed(out, system.y / kRecordScale, 4);
    out += "_";
    appendFixed(out, note.start, 3);
    out += "_";
    appendFixed(out, value, 1);
}

void appendKind0(std::string& out, const LayoutNote& note, bool hit, double extra2)
{
    const LayoutRect head = note.localHeadRect(kRecordPage, kRecordPage);
    out += "0_";
    appendInt(out, note.pageIndex());
    for (int32_t v : {head.x, head.y, head.w, head.h}) {
        out += "_";
        appendFixed(out, v / kRecordScale, 4);
    }
    out += "_0.00_";
    appendInt(out, hit ? 1 : 0);
    out += "_";
    appendFixed(out, note.start, 3);
    out += "_";
    appendInt(out, note.pitch);
    out += "_";
    appendFixed(out, extra2, 2);
}

bool unreserved(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~' || c == ':';
}

} // namespace

std::vector<NoteRecordInput> recordInputsOf(const std::vector<NoteResult>& results)
{
    std::vector<NoteRecordInput> out;
    out.reserve(results.size());
    for (const NoteResult& r : results)
        out.push_back({r.noteId, r.hit, 0.0, 0.0});
    return out;
}

std::string writeNoteRecords(const std::vector<LayoutNote*>& notes, const std::vector<NoteRecordInput>& results)
{
    std::string out;
    size_t j = 0;
    double lastExtra1 = 0.0;
    double lastExtra2 = 0.0;
    for (const NoteRecordInput& result : results) {
        size_t k = j;
        while (k < notes.size() && notes[k]->id != result.noteId)
            ++k;
        if (k >= notes.size())
            continue;  // not in the layout: no record, the search stays where it stood
        j = k;
        const LayoutNote& note = *notes[j];
        if (result.extra1 != lastExtra1) {
            if (!out.empty())
                out += ":";
            appendKind1(out, note, result.extra1);
            lastExtra1 = result.extra1;
        }
        if (result.extra2 != lastExtra2)
            lastExtra2 = result.extra2;
        if (!out.empty())
            out += ":";
        appendKind0(out, note, result.hit, lastExtra2);
    }
    return out;
}

int scorePercent(int hits, int count)
{
    if (count <= 0)
        return 0;
    return static_cast<int>(static_cast<long long>(hits) * 100 / count);
}

std::string percentEncode(const std::string& value)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(value.size());
    for (unsigned char c : value) {
        if (unreserved(c)) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

std::string urlSafeBase64(const std::string& base64)
{
    std::string out = base64;
    for (char& c : out) {
        if (c == '+')
            c = '-';
        else if (c == '/')
            c = '_';
        else if (c == '=')
            c = '.';
    }
    return out;
}

std::string buildResultParameters(const ResultParameters& p)
{
    std::string out;
    out += "userid=" + percentEncode(p.userId);
    out += "&songid=" + percentEncode(p.songId);
    out += "&score=";
    appendInt(out, p.score);
    out += p.assessment ? "&assessment=1" : "&assessment=0";
    out += "&part=";
    appendInt(out, p.part);
    out += "&staff=";
    appendInt(out, p.staff);
    out += "&voice=";
    appendInt(out, p.voice);
    out += "&assignmentId=";
    appendInt(out, p.assignmentId);
    out += "&notebynote=" + percentEncode(p.records);
    if (p.withRecording)
        out += "&format=opus&recording=" + percentEncode(p.recording);
    if (p.serverSwitch == 1)
        out += "&devserver=1";
    return out;
}

namespace {

// The submissions whose recording is being made (main thread only).
std::vector<std::weak_ptr<SubmissionTicket>>& ticketsInFlight()
{
    static std::vector<std::weak_ptr<SubmissionTicket>> tickets;
    return tickets;
}

void track(const std::shared_ptr<SubmissionTicket>& ticket)
{
    std::vector<std::weak_ptr<SubmissionTicket>>& tickets = ticketsInFlight();
    std::erase_if(tickets, [](const std::weak_ptr<SubmissionTicket>& t) {
        const std::shared_ptr<SubmissionTicket> held = t.lock();
        return !held || held->ended() || held->cancelled();
    });
    tickets.push_back(ticket);
}

// The wait between making the recording and reading it back; none unless
// set (see setSubmissionHold). Constant-initialised, so a hold set while
// the program's statics are made is kept.
std::atomic<SubmissionHold> submissionHold{nullptr};

// The parameters as the log shows them: the recording by the length of its
// value, not its content. The take is the player's playing; the log keeps
// none of it once the take has been posted and its file removed. Values are
// percent-encoded, so "&" only ever starts a key.
std::string parametersForLog(const std::string& parameters)
{
    static const std::string kKey = "&recording=";
    const size_t key = parameters.find(kKey);
    if (key == std::string::npos)
        return parameters;
    const size_t from = key + kKey.size();
    size_t to = parameters.find('&', from);
    if (to == std::string::npos)
        to = parameters.size();
    // Appended piece by piece: a temporary from "<" + string would be made
    // by inserting at its front, which GCC 12's -Wrestrict takes, once
    // inlined at -O3, for a copy onto itself.
    std::string out = parameters.substr(0, from);
    out += '<';
    out += std::to_string(to - from);
    out += " base64 characters>";
    out.append(parameters, to, std::string::npos);
    return out;
}

// The size given is that of the whole parameter string as posted.
void printSending(const std::string& parameters, bool withRecording)
{
    std::printf(withRecording ? "Sending recorded media with these parameters: [param.string.size=(%lu)], %s\n"
                              : "Sending these result parameters: [param.string.size=(%lu)], %s\n",
                static_cast<unsigned long>(parameters.size()),
                (withRecording ? parametersForLog(parameters) : parameters).c_str());
    std::fflush(stdout);
}

} // namespace

SubmissionHold setSubmissionHold(SubmissionHold hold)
{
    return submissionHold.exchange(hold);
}

bool SubmissionTicket::cancel(const char* why)
{
    if (ended_ || cancelled_.exchange(true))
        return false;
    if (path_.empty()) {
        std::printf("Submission cancelled (%s): nothing is posted\n", why);
        std::fflush(stdout);
        return true;
    }
    // A recording already made goes now; one still being made is not
    // written, or is removed by its job once written.
    std::remove(path_.c_str());
    std::printf("Submission cancelled (%s): nothing is posted and no recording is kept at %s\n", why,
                path_.c_str());
    std::fflush(stdout);
    return true;
}

int cancelSubmissions(const char* why)
{
    int cancelled = 0;
    for (const std::weak_ptr<SubmissionTicket>& t : ticketsInFlight()) {
        if (const std::shared_ptr<SubmissionTicket> ticket = t.lock())
            cancelled += ticket->cancel(why) ? 1 : 0;
    }
    ticketsInFlight().clear();
    return cancelled;
}

bool submitTake(const SubmissionInput& input, const std::shared_ptr<SubmissionOutlet>& outlet)
{
    static const std::vector<LayoutNote*> kNoNotes;
    static const std::vector<NoteResult> kNoResults;
    const std::vector<LayoutNote*>& notes = input.notes ? *input.notes : kNoNotes;
    const std::vector<NoteResult>& results = input.results ? *input.results : kNoResults;

    outlet->reportGameStop();
    if (!results.empty() && notes.empty())
        return false;

    int hits = 0;
    for (const NoteResult& r : results)
        hits += r.hit ? 1 : 0;

    ResultParameters p;
    p.userId = input.userId;
    p.songId = input.songId;
    p.score = scorePercent(hits, static_cast<int>(results.size()));
    p.assessment = input.mode == 0 || input.mode == 2;
    p.part = input.part;
    p.staff = input.staff;
    p.voice = input.voice;
    p.assignmentId = input.assignmentId;
    p.records = writeNoteRecords(notes, recordInputsOf(results));
    std::printf("%s\n", buildResultParameters(p).c_str());
    outlet->unscheduleTick();
    p.serverSwitch = input.serverSwitch;

    if (!p.assessment) {
        const std::string parameters = buildResultParameters(p);
        printSending(parameters, false);
        // Nothing to make: the post waits only for the screen to show the
        // take being saved, and may be called off until then.
        auto ticket = std::make_shared<SubmissionTicket>(std::string());
        track(ticket);
        outlet->started(ticket);
        outlet->whenSavingShown([outlet, ticket, address = input.address, parameters] {
            ticket->end();
            if (ticket->cancelled()) {
                outlet->dropped();
                return;
            }
            outlet->post(address, parameters);
        });
        return true;
    }

    // Saving, reading back and encoding a long take take seconds: they run
    // off the main thread, which goes on drawing, and post when done.
    const std::string recordingPath = input.scorePath + ".opus";
    std::printf("Saving recording to file '%s'\n", recordingPath.c_str());
    auto ticket = std::make_shared<SubmissionTicket>(recordingPath);
    auto parameters = std::make_shared<std::string>();
    track(ticket);
    outlet->started(ticket);
    const bool queued = outlet->runInBackground(
        [saver = outlet->recordingSaver(), ticket, p, parameters]() mutable {
            const std::atomic<bool>& cancelled = ticket->cancelFlag();
            const std::string& path = ticket->recordingPath();
            std::string base64;
            // A take that cannot be written or read back goes out with an
            // empty recording; the results still do.
            if (!cancelled.load() && saver && saver(path, cancelled)) {
                if (const SubmissionHold hold = submissionHold.load())
                    hold(cancelled);
                if (!cancelled.load())
                    base64EncodeFile(path, base64);
            }
            if (cancelled.load()) {
                // Called off while the file was made: it goes again.
                std::remove(path.c_str());
                return;
            }
            p.recording = urlSafeBase64(base64);
            std::printf("Base64 encoded string len = %lu\n", static_cast<unsigned long>(p.recording.size()));
            p.withRecording = true;
            *parameters = buildResultParameters(p);
            printSending(*parameters, true);
        },
        [outlet, ticket, address = input.address, parameters] {
            if (!ticket->cancelled() && !outlet->mayPost())
                ticket->cancel("its lesson is no longer shown");
            if (ticket->cancelled()) {
                ticket->end();
                outlet->dropped();
                return;
            }
            // The recording is made; the post goes once the screen shows the
            // take being saved (frames were drawn meanwhile, unless the
            // recording was made within one).
            outlet->whenSavingShown([outlet, ticket, address, parameters] {
                ticket->end();
                if (ticket->cancelled()) {
                    outlet->dropped();
                    return;
                }
                outlet->post(address, *parameters);
                std::printf("Deleting temporary audio recording file: %s\n", ticket->recordingPath().c_str());
                removeFile(ticket->recordingPath());
            });
        });
    if (!queued) {
        ticket->end();
        outlet->dropped();
        return false;
    }
    return true;
}

} // namespace scrl
