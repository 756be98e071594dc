// Layer ids come from a process-wide counter that starts at 0: this program
// makes no other layer, so its first layer has id 0 and the second id 1,
// and a panel of the second layer prints 1 when a touch goes down.
#include "JexBorderPanel.h"
#include "JexLayer.h"
#include "JexTestSupport.h"

#include "NodeTestSupport.h"

#include <gtest/gtest.h>

namespace {

using JexLayerId = engine2d::test::NodeTest;

TEST_F(JexLayerId, TheFirstLayerIsZeroAndTheSecondOne)
{
    JexLayer* first = new JexLayer();
    JexLayer* second = new JexLayer(engine2d::CCSize(200, 100));
    EXPECT_EQ(first->getLayerId(), 0);
    EXPECT_EQ(second->getLayerId(), 1);

    ASSERT_TRUE(second->init());
    JexBorderPanel root;
    second->setRootPanel(&root);
    testing::internal::CaptureStdout();
    jextest::down(second, 12.4f, 30.6f);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "TOUCH DOWN LOCATION (12.4, 30.6)\n(12,31) -- ID.1\n");
    first->release();
    second->release();
}

} // namespace
