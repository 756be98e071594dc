#include "EngineTestSupport.h"

namespace engine2d::test {
namespace {

using ObjectTest = EngineTest;

TEST_F(ObjectTest, NewObjectHasOneReferenceAndTheNextId)
{
    CCObject* a = new CCObject();
    CCObject* b = new CCObject();
    EXPECT_EQ(a->retainCount(), 1u);
    EXPECT_EQ(a->autoreleaseCount(), 0u);
    EXPECT_TRUE(a->isSingleReference());
    EXPECT_EQ(b->m_uID, a->m_uID + 1);
    EXPECT_EQ(a->m_nScriptID, 0);
    a->release();
    b->release();
}

} // namespace
} // namespace engine2d::test
