// Shared helpers of the engine tests.
#pragma once

#include "VLTestSupport.h"
#include "engine2d.h"

#include <gtest/gtest.h>

namespace engine2d::test {

// Every test starts with one pool pushed, as the director does at start-up,
// and ends by purging the pool manager, which releases whatever the test
// left autoreleased (so LeakSanitizer sees only real leaks).
class EngineTest : public ::testing::Test {
protected:
    void SetUp() override { CCPoolManager::sharedPoolManager()->push(); }
    void TearDown() override
    {
        CCPoolManager::purgePoolManager();
        CCScriptEngineManager::purgeSharedManager();
    }

    // The end of a main-loop pass.
    static void endOfFrame() { CCPoolManager::sharedPoolManager()->pop(); }
};

// Seed of a randomised test: the one every test program shares
// (VL_TEST_SEED replays a failure).
using vltest::testSeed;
using vltest::SharedCount;

// An object that records its destruction in a count it shares with the test
// (it may be released after the test's body has returned).
class Tracked : public CCObject {
public:
    explicit Tracked(const SharedCount& destroyed, int tag = 0) : m_destroyed(destroyed), m_tag(tag) {}
    ~Tracked() override { ++m_destroyed; }

    static Tracked* create(const SharedCount& destroyed, int tag = 0)
    {
        Tracked* p = new Tracked(destroyed, tag);
        p->autorelease();
        return p;
    }

    CCObject* copyWithZone(CCZone*) override { return new Tracked(m_destroyed, m_tag); }
    bool isEqual(const CCObject* other) override
    {
        const Tracked* t = dynamic_cast<const Tracked*>(other);
        return t && t->m_tag == m_tag;
    }

    int tag() const { return m_tag; }

private:
    SharedCount m_destroyed;
    int m_tag;
};

} // namespace engine2d::test
