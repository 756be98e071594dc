// The actions that act on sprites, on real sprites (which need GL for their
// program): the flips and their reverses, and the frame animation (frames by
// split time, loops, a late first update, the restore flag, reverse and
// copy).
#include "gl/SpriteTestSupport.h"

#include "actions/CCActionAppearance.h"
#include "actions/CCActionInstant.h"
#include "actions/CCActionInterval.h"
#include "actions/CCActionManager.h"
#include "cocoa/CCArray.h"
#include "sprite_nodes/CCAnimation.h"
#include "sprite_nodes/CCSpriteFrame.h"

#include <functional>
#include <vector>

namespace engine2d::test {
namespace {

// A sprite that logs every frame it is given: the frame's number in the
// test's animation (its rect's x / 4 - 1), -1 for any other.
class RecordingSprite : public CCSprite {
public:
    // The log is borrowed: the sprite keeps the bare pointer, so the vector must outlive every
    // call that can log. The sprite comes back autoreleased, and a caller that wants it beyond the
    // pool has to retain it.
    static RecordingSprite* create(CCTexture2D* texture, const CCRect& rect, std::vector<int>* log)
    {
        auto* sprite = new RecordingSprite();
        sprite->m_log = log;
        sprite->initWithTextureRect(texture, rect);
        sprite->autorelease();
        return sprite;
    }

    // Logs before handing on to CCSprite, so the order of the log is the order of the calls,
    // including a frame set twice. Without a log or a frame nothing is recorded, but the call is
    // still forwarded.
    void setDisplayFrame(CCSpriteFrame* frame) override
    {
        if (m_log && frame) {
            m_log->push_back(frameNumber(frame->getRect()));
        }
        CCSprite::setDisplayFrame(frame);
    }

    // The number of the frame shown now.
    int shown() const { return frameNumber(getTextureRect()); }

    // Works from the rect alone, not the texture. x = 4, 8 and 12 give 0, 1 and 2; x = 0 gives 0 /
    // 4 - 1 = -1, so a sprite showing the whole of its texture doesn't pass for frame 0. The
    // height isn't looked at.
    static int frameNumber(const CCRect& rect)
    {
        const int n = static_cast<int>(rect.origin.x) / 4 - 1;
        return (rect.origin.y == 0 && rect.size.width == 4 && n >= 0 && n <= 2) ? n : -1;
    }

private:
    std::vector<int>* m_log = nullptr;
};

using Frames = std::vector<int>;

// Holds the two textures and the log that the sprites of one test share. Actions are driven either
// directly through update(t), for exact progress values, or through the scheduler with frame(dt).
class SpriteActionsTest : public SpriteGLTest {
protected:
    void SetUp() override
    {
        SpriteGLTest::SetUp();
        // A failed ASSERT in the base SetUp only returns from that function, so it has to be asked
        // for here before any texture is made without a working context.
        if (HasFatalFailure()) {
            return;
        }
        // Four cells of 4 x 4. The animation uses the last three, which leaves the cell at x = 0
        // free to mean "no frame of the animation".
        sheet = makeSolidTexture(16, 4, {255, 255, 255, 255});
        other = makeSolidTexture(4, 4, {0, 0, 255, 255});
        ASSERT_NE(sheet, nullptr);
        ASSERT_NE(other, nullptr);
    }
    // gtest calls TearDown even after a fatal failure in SetUp, hence the null checks. The
    // textures go before the base class tears down its part.
    void TearDown() override
    {
        if (sheet) {
            sheet->release();
        }
        if (other) {
            other->release();
        }
        SpriteGLTest::TearDown();
    }

    // Three frames of the sheet at x = 4, 8 and 12 with delay units 1, 1
    // and 2, 0.1 s a unit (autoreleased).
    CCAnimation* threeFrames(unsigned int loops, bool restore = false)
    {
        CCArray* steps = CCArray::create();
        // Four units in all, so a loop lasts 0.4 s and the frames begin at 0, 1/4 and 2/4 of it.
        // The expected values in the tests below rest on these split times.
        const float kUnits[] = {1, 1, 2};
        for (int i = 0; i < 3; ++i) {
            auto* step = new CCAnimationFrame();
            step->initWithSpriteFrame(CCSpriteFrame::createWithTexture(sheet, CCRect(4.0f * (i + 1), 0, 4, 4)),
                                      kUnits[i], nullptr);
            steps->addObject(step);
            // The array holds its own reference after addObject, so the one from new is given up
            // here.
            step->release();
        }
        CCAnimation* animation = CCAnimation::createWithAnimationFrames(steps, 0.1f, loops);
        animation->setRestoreOriginalFrame(restore);
        return animation;
    }

    // A sprite showing the whole of the other texture, logging its frames.
    RecordingSprite* sprite() { return RecordingSprite::create(other, CCRect(0, 0, 4, 4), &log); }

    // One frame of the action manager.
    void frame(float dt) { director->getScheduler()->update(dt); }

    // Both textures are owned references, given back in TearDown.
    CCTexture2D* sheet = nullptr;
    CCTexture2D* other = nullptr;
    // Shared by every sprite that sprite() makes and not emptied between steps: a test that checks
    // single updates clears it before each one.
    Frames log;
};

// ---- Flips ----

TEST_F(SpriteActionsTest, FlipsSetTheSpritesFlagWhateverItWas)
{
    const struct {
        const char* name;
        bool before;
        // A factory rather than an action, so that each action is made inside the loop, just
        // before it runs. The reverse cases show that a reverse sets the opposite value and
        // doesn't toggle: reversing "flip x true" on an unflipped sprite leaves it unflipped.
        std::function<CCFiniteTimeAction*()> make;
        bool x; // a horizontal flip, else vertical
        bool after;
    } kCases[] = {
        {"flip x true", false, [] { return CCFlipX::create(true); }, true, true},
        {"flip x true on a flipped sprite", true, [] { return CCFlipX::create(true); }, true, true},
        {"flip x false", true, [] { return CCFlipX::create(false); }, true, false},
        {"reverse of flip x true, unflipped", false, [] { return CCFlipX::create(true)->reverse(); }, true, false},
        {"reverse of flip x true, flipped", true, [] { return CCFlipX::create(true)->reverse(); }, true, false},
        {"reverse of flip x false", false, [] { return CCFlipX::create(false)->reverse(); }, true, true},
        {"flip y true", false, [] { return CCFlipY::create(true); }, false, true},
        {"flip y false", true, [] { return CCFlipY::create(false); }, false, false},
        {"reverse of flip y true, flipped", true, [] { return CCFlipY::create(true)->reverse(); }, false, false},
        {"reverse of flip y false", false, [] { return CCFlipY::create(false)->reverse(); }, false, true},
        {"copy of flip y true", false,
         [] { return static_cast<CCFiniteTimeAction*>(CCFlipY::create(true)->copy()->autorelease()); }, false, true},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        RecordingSprite* s = sprite();
        // A node that isn't running has its actions added paused, so without onEnter the step
        // below would not reach the action. onExit at the end of the loop balances it.
        s->onEnter();
        if (c.x) {
            s->setFlipX(c.before);
        } else {
            s->setFlipY(c.before);
        }
        // Read before the action runs, so that the check below compares with the sprite's own
        // earlier state.
        const bool otherBefore = c.x ? s->isFlipY() : s->isFlipX();
        s->runAction(c.make());
        frame(1.0f / 60.0f);
        EXPECT_EQ(c.x ? s->isFlipX() : s->isFlipY(), c.after);
        EXPECT_EQ(c.x ? s->isFlipY() : s->isFlipX(), otherBefore) << "the other flag untouched";
        EXPECT_EQ(s->numberOfRunningActions(), 0u) << "done after one step";
        // The quad's texture coordinates follow: flipped, the left corners
        // take the right edge's u (the top corners the bottom edge's v).
        const ccV3F_C4B_T2F_Quad& q = s->getQuad();
        if (c.x) {
            // Compared as two booleans so that both directions are tested: unflipped, the left u
            // is the smaller one and the comparison has to be false.
            EXPECT_EQ(q.tl.texCoords.u > q.tr.texCoords.u, c.after);
        } else {
            EXPECT_EQ(q.tl.texCoords.v > q.bl.texCoords.v, c.after);
        }
        s->onExit();
    }
}

TEST_F(SpriteActionsTest, FlipThenItsReverseInASequenceLeavesTheSpriteUnflipped)
{
    RecordingSprite* s = sprite();
    s->onEnter();
    CCFlipX* flip = CCFlipX::create(true);
    // The reverse is created from the flip before either has run, so it depends on the flip's
    // value and not on the sprite. The nullptr ends the argument list.
    s->runAction(CCSequence::create(flip, CCDelayTime::create(0.5f), flip->reverse(), nullptr));
    // The first step only starts the clock. The next two bring it to 0.25 s, inside the delay, and
    // to 0.55 s, past the 0.5 s at which the reverse flip is due.
    frame(0.0f);
    frame(0.25f);
    EXPECT_TRUE(s->isFlipX());
    frame(0.3f);
    EXPECT_FALSE(s->isFlipX());
    EXPECT_EQ(s->numberOfRunningActions(), 0u);
    s->onExit();
}

// ---- Animate ----

TEST_F(SpriteActionsTest, AnimateShowsEachFrameFromItsSplitTime)
{
    // Progress after the start, and the frames set by that update, in order.
    struct Update {
        // A fraction of the whole action, all loops together, not seconds. With two loops 0.7 is
        // 1.4 loops, thus 0.4 into the second, past the split at 0.25, and frame 1 is set.
        float t;
        Frames set;
    };
    // An update sets each frame of the current loop that has come due and wasn't set yet. Frames
    // of a loop jumped over are dropped: a first update at 0.9 of two loops stands at 1.8 loops
    // and sets three frames, not six. Progress 1.0 ends the last loop and doesn't begin another.
    const struct {
        const char* name;
        unsigned int loops;
        std::vector<Update> updates;
    } kCases[] = {
        {"one loop", 1, {{0.0f, {0}}, {0.1f, {}}, {0.3f, {1}}, {0.45f, {}}, {0.6f, {2}}, {0.9f, {}}, {1.0f, {}}}},
        {"two loops: the second begins at 0.5",
         2,
         {{0.0f, {0}},
          {0.2f, {1}},
          {0.3f, {2}},
          {0.5f, {0}},
          {0.6f, {}},
          {0.7f, {1}},
          {0.9f, {2}},
          {1.0f, {}}}},
        {"a first update at 0.9 sets all three in order", 1, {{0.9f, {0, 1, 2}}, {1.0f, {}}}},
        {"a first update at 0.9 of two loops: the second loop's three", 2, {{0.9f, {0, 1, 2}}, {1.0f, {}}}},
        {"a first update at the end sets all three", 1, {{1.0f, {0, 1, 2}}}},
        {"a long frame is set once", 1, {{0.5f, {0, 1, 2}}, {0.7f, {}}, {0.99f, {}}}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        RecordingSprite* s = sprite();
        CCAnimate* animate = CCAnimate::create(threeFrames(c.loops));
        ASSERT_NE(animate, nullptr);
        // An exact float comparison: 0.1 s times 4 units times the loops, 0.4 s for one and 0.8 s
        // for two.
        EXPECT_EQ(animate->getDuration(), 0.1f * 4.0f * static_cast<float>(c.loops));
        // Started by hand, without the manager, so that update gets exactly the progress in the
        // table and no rounded clock.
        animate->startWithTarget(s);
        for (const Update& u : c.updates) {
            log.clear();
            animate->update(u.t);
            EXPECT_EQ(log, u.set) << "at " << u.t;
        }
        animate->stop();
        EXPECT_EQ(s->shown(), 2) << "without the restore flag the last frame stays";
        EXPECT_EQ(s->getTexture(), sheet);
    }
}

TEST_F(SpriteActionsTest, AnimateRunsThroughTheActionManager)
{
    // Two loops of 0.4 s, stepped by a manual clock (the first step counts
    // no time).
    const struct {
        float dt;
        Frames set;
    } kFrames[] = {{0.25f, {0}}, {0.1f, {1}}, {0.1f, {2}}, {0.1f, {}}, {0.15f, {0}}, {0.2f, {1, 2}}, {0.3f, {}}};
    RecordingSprite* s = sprite();
    s->onEnter();
    s->runAction(CCAnimate::create(threeFrames(2)));
    // The clock stands at 0, 0.1, 0.2, 0.3, 0.45, 0.65 and 0.95 s after the steps. The second loop
    // starts at 0.4 s, so 0.45 sets frame 0 again, and 0.65 is 0.25 s into that loop, past both
    // 0.1 and 0.2, which sets two frames in one step.
    for (const auto& f : kFrames) {
        log.clear();
        frame(f.dt);
        EXPECT_EQ(log, f.set);
    }
    EXPECT_EQ(s->numberOfRunningActions(), 0u) << "done after 0.8 s";
    EXPECT_EQ(s->shown(), 2);
    s->onExit();
}

TEST_F(SpriteActionsTest, AnimatePutsBackTheFrameOfTheStartOnlyWhenAsked)
{
    for (bool restore : {false, true}) {
        SCOPED_TRACE(restore ? "restore" : "keep");
        RecordingSprite* s = sprite();
        // A rect that is neither the whole texture nor a frame of the animation, so putting back a
        // default rect would not pass for a restore.
        s->setDisplayFrame(CCSpriteFrame::createWithTexture(other, CCRect(1, 1, 3, 2)));
        CCSpriteFrame* before = s->displayFrame();
        s->onEnter();
        s->runAction(CCAnimate::create(threeFrames(1, restore)));
        frame(0.0f);
        EXPECT_EQ(s->shown(), 0);
        EXPECT_EQ(s->getTexture(), sheet);
        frame(0.5f); // past the end
        EXPECT_EQ(s->numberOfRunningActions(), 0u);
        if (restore) {
            EXPECT_TRUE(s->isFrameDisplayed(before)) << "the frame of the start again";
            EXPECT_EQ(s->getTexture(), other);
            EXPECT_TRUE(s->getTextureRect().equals(CCRect(1, 1, 3, 2)));
        } else {
            EXPECT_EQ(s->shown(), 2);
            EXPECT_EQ(s->getTexture(), sheet);
        }
        s->onExit();
    }
}

TEST_F(SpriteActionsTest, AnimateStartedAgainBeginsAfreshOnTheNewSprite)
{
    CCAnimate* animate = CCAnimate::create(threeFrames(2, true));
    RecordingSprite* first = sprite();
    // Another rect than the first sprite's, so that an original frame left over from the first run
    // would show in the checks.
    RecordingSprite* second = RecordingSprite::create(other, CCRect(0, 2, 2, 2), &log);
    animate->startWithTarget(first);
    // 0.9 of two loops is 1.8 loops: one loop is complete, and all three frames of the second are
    // set, which leaves the next frame at 3, one past the last index.
    animate->update(0.9f);
    EXPECT_EQ(animate->getExecutedLoops(), 1u);
    EXPECT_EQ(animate->getNextFrame(), 3);
    animate->stop();
    EXPECT_EQ(first->getTexture(), other) << "restored";

    // The same action object is used again, so starting has to reset the loop count and next frame
    // and take the original frame from the new target.
    animate->startWithTarget(second);
    EXPECT_EQ(animate->getExecutedLoops(), 0u);
    EXPECT_EQ(animate->getNextFrame(), 0);
    ASSERT_NE(animate->getOriginalFrame(), nullptr);
    EXPECT_TRUE(animate->getOriginalFrame()->getRect().equals(CCRect(0, 2, 2, 2))) << "the new sprite's frame";
    log.clear();
    animate->update(0.0f);
    EXPECT_EQ(log, (Frames{0}));
    animate->stop();
    EXPECT_TRUE(second->getTextureRect().equals(CCRect(0, 2, 2, 2)));
}

TEST_F(SpriteActionsTest, AnimateReverseAndCopyRunOnASprite)
{
    CCAnimate* animate = CCAnimate::create(threeFrames(1));
    RecordingSprite* s = sprite();

    // Reversed: frames 2, 1, 0 with delay units 2, 1, 1.
    CCAnimate* reversed = animate->reverse();
    ASSERT_NE(reversed, nullptr);
    reversed->startWithTarget(s);
    // With the long frame first the splits lie at 0, 2/4 and 3/4: 0.45 is still inside frame 2,
    // 0.6 reaches frame 1 and 0.8 frame 0.
    const struct {
        float t;
        Frames set;
    } kReverse[] = {{0.0f, {2}}, {0.45f, {}}, {0.6f, {1}}, {0.8f, {0}}, {1.0f, {}}};
    for (const auto& u : kReverse) {
        log.clear();
        reversed->update(u.t);
        EXPECT_EQ(log, u.set) << "reverse at " << u.t;
    }
    reversed->stop();

    // copy() hands over an owned reference, released at the end of the test. Its frames come in
    // the forward order, so making the reverse left the original's animation as it was.
    auto* copy = static_cast<CCAnimate*>(animate->copy());
    copy->startWithTarget(s);
    log.clear();
    copy->update(0.9f);
    EXPECT_EQ(log, (Frames{0, 1, 2})) << "the copy";
    copy->stop();
    copy->release();
}

TEST_F(SpriteActionsTest, AnimateOfAnEmptyAnimationShowsNothing)
{
    RecordingSprite* s = sprite();
    s->onEnter();
    // No frames means no delay units and a length of zero. The action still has to finish and
    // leave the manager without touching the sprite's rect.
    s->runAction(CCAnimate::create(CCAnimation::createWithAnimationFrames(CCArray::create(), 0.1f, 1)));
    frame(0.0f);
    frame(0.1f);
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(s->numberOfRunningActions(), 0u);
    EXPECT_TRUE(s->getTextureRect().equals(CCRect(0, 0, 4, 4)));
    s->onExit();
}

} // namespace
} // namespace engine2d::test
