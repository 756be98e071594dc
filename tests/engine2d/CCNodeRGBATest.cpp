// Cascading colour and opacity of CCNodeRGBA.
#include "NodeTestSupport.h"

#include "base_nodes/CCNodeRGBA.h"

namespace engine2d::test {
namespace {

class NodeRGBATest : public NodeTest {
protected:
    // Sets both cascade flags alike. A node's flag governs what it passes on to its children, not
    // what it takes from its own parent.
    CCNodeRGBA* rgba(bool cascade)
    {
        CCNodeRGBA* node = CCNodeRGBA::create();
        node->setCascadeOpacityEnabled(cascade);
        node->setCascadeColorEnabled(cascade);
        return node;
    }
};

::testing::AssertionResult sameColor(const ccColor3B& got, const ccColor3B& want)
{
    if (ccc3BEqual(got, want)) {
        return ::testing::AssertionSuccess();
    }
    // The channels are bytes, which a stream would print as characters; the casts make them
    // readable numbers.
    return ::testing::AssertionFailure() << "(" << int(got.r) << ", " << int(got.g) << ", " << int(got.b)
                                         << ") instead of (" << int(want.r) << ", " << int(want.g) << ", "
                                         << int(want.b) << ")";
}

TEST_F(NodeRGBATest, StartsWhiteAndOpaqueWithoutCascading)
{
    CCNodeRGBA* node = CCNodeRGBA::create();
    EXPECT_EQ(node->getOpacity(), 255);
    EXPECT_EQ(node->getDisplayedOpacity(), 255);
    EXPECT_TRUE(sameColor(node->getColor(), ccWHITE));
    EXPECT_FALSE(node->isCascadeOpacityEnabled());
    EXPECT_FALSE(node->isCascadeColorEnabled());
    // The setter is accepted without effect at this level, so the getter still answers false.
    node->setOpacityModifyRGB(true);
    EXPECT_FALSE(node->isOpacityModifyRGB());
    // Going through CCNode* makes this a real run-time cast, the way code that knows only the base
    // class looks for the protocol.
    CCNode* asNode = node;
    EXPECT_NE(dynamic_cast<CCRGBAProtocol*>(asNode), nullptr);
}

TEST_F(NodeRGBATest, CascadingMultipliesByTheParentsDisplayedValueTruncated)
{
    CCNodeRGBA* parent = rgba(true);
    CCNodeRGBA* child = rgba(true);
    parent->addChild(child);
    child->setOpacity(128);
    child->setColor(ccc3(255, 128, 0));
    // The child's values are set first, so it is the parent's setters that push the new values
    // down to it.
    parent->setOpacity(128);
    parent->setColor(ccc3(128, 128, 128));
    EXPECT_EQ(child->getDisplayedOpacity(), 64) << "128 x 128 / 255 = 64.25";
    EXPECT_EQ(child->getOpacity(), 128) << "the real value stays";
    // Per channel: 255 x 128 / 255 = 128, 128 x 128 / 255 = 64.25 cut to 64, and 0 stays 0.
    EXPECT_TRUE(sameColor(child->getDisplayedColor(), ccc3(128, 64, 0)));

    // The child's own setter takes the cascading parent's value again.
    child->setOpacity(255);
    EXPECT_EQ(child->getDisplayedOpacity(), 128);
}

TEST_F(NodeRGBATest, ParentsThatDoNotCascadeAreIgnored)
{
    CCNode* plainParent = CCNode::create();
    CCNodeRGBA* child = rgba(true);
    plainParent->addChild(child);
    child->setOpacity(100);
    EXPECT_EQ(child->getDisplayedOpacity(), 100) << "a plain node as parent";

    CCNodeRGBA* quietParent = rgba(false);
    // Were this 50 passed on, the child below would show 100 x 50 / 255 = 19 instead of its own
    // 100.
    quietParent->setOpacity(50);
    CCNodeRGBA* other = rgba(true);
    quietParent->addChild(other);
    other->setOpacity(100);
    EXPECT_EQ(other->getDisplayedOpacity(), 100) << "a parent that does not cascade";
}

TEST_F(NodeRGBATest, TheCascadeStopsAtPlainNodesAndAtNonCascadingChildren)
{
    CCNodeRGBA* parent = rgba(true);
    CCNode* plain = CCNode::create();
    CCNodeRGBA* grandchild = rgba(true);
    parent->addChild(plain);
    plain->addChild(grandchild);

    CCNodeRGBA* quiet = rgba(false);
    CCNodeRGBA* belowQuiet = rgba(true);
    parent->addChild(quiet);
    quiet->addChild(belowQuiet);

    // The cascade goes from parent to direct child and ends at a child without the protocol, so
    // grandchild keeps 255 although both it and parent cascade. quiet shows 255 x 51 / 255 = 51.
    parent->setOpacity(51);
    parent->setColor(ccc3(0, 0, 0));
    EXPECT_EQ(grandchild->getDisplayedOpacity(), 255);
    EXPECT_TRUE(sameColor(grandchild->getDisplayedColor(), ccWHITE));
    EXPECT_EQ(quiet->getDisplayedOpacity(), 51) << "takes the value from its cascading parent";
    EXPECT_TRUE(sameColor(quiet->getDisplayedColor(), ccBLACK));
    EXPECT_EQ(belowQuiet->getDisplayedOpacity(), 255) << "but passes nothing on";
}

TEST_F(NodeRGBATest, NothingIsRecomputedByAddingOrByTurningCascadingOn)
{
    CCNodeRGBA* parent = rgba(true);
    parent->setOpacity(100);
    CCNodeRGBA* child = rgba(false);
    child->setOpacity(200);
    parent->addChild(child);
    EXPECT_EQ(child->getDisplayedOpacity(), 200) << "adding recomputes nothing";
    child->setCascadeOpacityEnabled(true);
    EXPECT_EQ(child->getDisplayedOpacity(), 200) << "nor does turning cascading on";
    // The same value as before, yet the setter recomputes: it is the setter call that takes in the
    // parent's 100, not the change of value.
    child->setOpacity(200);
    EXPECT_EQ(child->getDisplayedOpacity(), 78) << "200 x 100 / 255 = 78.4";
}

TEST_F(NodeRGBATest, OverridingTheNodeOperationOverridesTheProtocols)
{
    struct Half : CCNodeRGBA {
        void updateDisplayedOpacity(std::uint8_t parentOpacity) override
        {
            // Halves what arrives from the parent: 200 becomes 100, and the child's own 255 gives
            // 255 x 100 / 255 = 100. An update that bypassed the override would show 200.
            CCNodeRGBA::updateDisplayedOpacity(parentOpacity / 2);
        }
    };
    CCNodeRGBA* parent = rgba(true);
    auto* child = new Half();
    // The object comes from new rather than create(), so init() has to be called by hand before it
    // is used.
    child->init();
    parent->addChild(child);
    // The parent's children array now holds the only reference, and the child lives as long as it
    // stays there.
    child->release();
    parent->setOpacity(200);
    EXPECT_EQ(child->getDisplayedOpacity(), 100);
}

} // namespace
} // namespace engine2d::test
