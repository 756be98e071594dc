// The take hand-over's verdicts: the end of a take keeps a hit only for a
// note judged by that take or by the takes it played on from (a pause
// played on), never one the evaluator kept from a take before it.
#include "SCRLTakeHandOver.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Judged {
    int take;    // which take of the case judged the note (its index)
    int noteId;
};

TEST(SCRLTakeHandOverTest, ATakeKeepsOnlyTheVerdictsOfItsOwnRun)
{
    struct Case {
        const char* name;
        std::vector<bool> playsOn;    // per take of the case: played on from the one before
        std::vector<Judged> judged;   // the notes each take reached
        std::vector<int> hitsKept;    // note ids handed over as hit by the last take's end
    };
    // Notes 10, 11, 12 and 13 of the lesson; 99 is no note of it. The
    // evaluator reports every one of them as hit at every end.
    const std::vector<Case> cases = {
        {"one take, every note reached", {false}, {{0, 10}, {0, 11}, {0, 12}, {0, 13}}, {10, 11, 12, 13, 99}},
        {"a new take reaching the last two only", {false, false}, {{0, 10}, {0, 11}, {0, 12}, {0, 13}, {1, 12}, {1, 13}},
         {12, 13, 99}},
        {"played on after a pause: the first part's verdicts stay", {false, true},
         {{0, 10}, {0, 11}, {1, 12}, {1, 13}}, {10, 11, 12, 13, 99}},
        {"a new take after a take played on", {false, true, false},
         {{0, 10}, {1, 11}, {1, 12}, {2, 13}}, {13, 99}},
        {"a new take that reaches nothing", {false, false}, {{0, 10}, {0, 11}}, {99}},
    };
    const std::vector<int> ids = {13, 11, 10, 12};  // any order
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        scrl::TakeHandOver handOver;
        handOver.newLesson(5, ids);
        std::vector<uint32_t> numbers;
        for (bool playsOn : c.playsOn) {
            numbers.push_back(handOver.startTake(playsOn));
            for (const Judged& j : c.judged) {
                if (j.take == static_cast<int>(numbers.size()) - 1)
                    handOver.noteStarted(j.noteId, 60, numbers.back());
            }
        }
        const std::vector<NoteResult> all = {{10, true, 0.1}, {11, true, 0.1}, {12, true, 0.1}, {13, true, 0.1},
                                             {99, true, 0.1}};
        handOver.endOfTake(all.data(), all.size(), numbers.back());
        std::vector<NoteResult> results;
        scrl::TakeEnd end;
        ASSERT_TRUE(handOver.takeEnd(results, end));
        ASSERT_EQ(results.size(), all.size());
        std::vector<int> kept;
        for (const NoteResult& r : results) {
            if (r.hit)
                kept.push_back(r.noteId);
            else
                EXPECT_EQ(r.onsetDeviation, 0.0) << "note " << r.noteId;
        }
        EXPECT_EQ(kept, c.hitsKept);
        EXPECT_EQ(end.hitCount, static_cast<int>(c.hitsKept.size()));
    }
}

} // namespace
