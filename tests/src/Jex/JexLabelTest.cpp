// Labels: the node made at construction, its place for each alignment, the
// opacity rules, host settings that last until the next layout, and a label
// made in one main-loop pass and attached in the next.
#include "JexBorderPanel.h"
#include "JexLabel.h"
#include "JexWidgetTestSupport.h"

#include "label_nodes/CCLabelTTF.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Exercises a label through the text node it owns: each test changes the label, then reads the
// result back from the node. The base fixture supplies the layer, and attach() gives a label its
// bounds there. The tests keep a bare node pointer, which stays good only while the label or the
// layer holds a reference. Alignment and opacity depend on order, because a layout recomputes
// position and opacity from the label's own state.
class JexLabelTest : public jextest::WidgetGLTest {};

TEST_F(JexLabelTest, TheNodeIsMadeByTheConstructorAndAddedAtAttachment)
{
    JexLabel label("Tempo");
    engine2d::CCLabelTTF* node = label.getLabel();
    ASSERT_NE(node, nullptr);
    EXPECT_STREQ(node->getString(), "Tempo");
    EXPECT_STREQ(node->getFontName(), "Helvetica");
    EXPECT_EQ(node->getFontSize(), 20.f);
    EXPECT_EQ(node->getDimensions().width, 0.f);
    EXPECT_EQ(node->getHorizontalAlignment(), engine2d::kCCTextAlignmentLeft);
    EXPECT_EQ(node->getAnchorPoint().x, 0.f);
    EXPECT_EQ(node->getAnchorPoint().y, 0.5f);
    EXPECT_EQ(node->getOpacity(), 255);
    EXPECT_EQ(node->getParent(), nullptr);
    attach(&label, 10, 20, 100, 30);
    EXPECT_EQ(node->getParent(), layer);
    EXPECT_EQ(node->getZOrder(), 1000);

    label.setText("Tempo 80");
    EXPECT_EQ(label.getText(), "Tempo 80");
    EXPECT_STREQ(node->getString(), "Tempo 80");
    label.setFontSize(12);
    EXPECT_EQ(node->getFontSize(), 12.f);
    EXPECT_EQ(label.getFontSize(), 20) << "the stored size stays";
    label.setColor(engine2d::ccColor3B{10, 20, 30});
    EXPECT_EQ(node->getColor().g, 20);
}

// With bounds (10, 20, 100, 30) the anchor x lands on 10, 10 + 100 / 2 = 60 or 10 + 100 = 110. The
// middle is 35 below the top and the expected node y is 565, so y is flipped within a height of
// 600.
TEST_F(JexLabelTest, EachAlignmentPlacesTheTextOnTheMiddleOfTheBounds)
{
    JexLabel label("Loop");
    attach(&label, 10, 20, 100, 30);
    engine2d::CCLabelTTF* node = label.getLabel();
    struct Case {
        const char* what;
        void (JexLabel::*align)();
        int alignment;
        float anchorX, x;
    };
    // The last case returns to the left from the right, so it also shows that no anchor or
    // position is left over.
    const Case cases[] = {
        {"left", &JexLabel::alignLeft, 0, 0.f, 10.f},
        {"centre", &JexLabel::alignCenter, 1, 0.5f, 60.f},
        {"right", &JexLabel::alignRight, 2, 1.f, 110.f},
        {"left again", &JexLabel::alignLeft, 0, 0.f, 10.f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const engine2d::CCPoint before = node->getPosition();
        (label.*c.align)();
        EXPECT_EQ(label.getAlignment(), c.alignment);
        EXPECT_EQ(node->getAnchorPoint().x, c.anchorX);
        EXPECT_EQ(node->getAnchorPoint().y, 0.5f);
        EXPECT_EQ(node->getPosition().x, before.x) << "placed at the next layout";
        label.layout();
        EXPECT_EQ(node->getPosition().x, c.x);
        EXPECT_EQ(node->getPosition().y, 565.f);
    }
}

TEST_F(JexLabelTest, OpacityLastsUntilTheNextLayoutAndHidingHidesAtOnce)
{
    JexLabel label("Accuracy");
    attach(&label, 10, 20, 100, 30);
    engine2d::CCLabelTTF* node = label.getLabel();
    label.setOpacity(128);
    EXPECT_EQ(node->getOpacity(), 128);
    label.layout();
    EXPECT_EQ(node->getOpacity(), 255);
    // 0x17F is 383; only 0x7F, 127, reaches the node.
    label.setOpacity(0x17F);
    EXPECT_EQ(node->getOpacity(), 0x7F) << "the low 8 bits";
    label.setVisible(false);
    EXPECT_EQ(node->getOpacity(), 0);
    // While the label is hidden the layout writes 0 over the 200, and showing it again gives 255,
    // not the 200 asked for.
    label.setOpacity(200);
    label.layout();
    EXPECT_EQ(node->getOpacity(), 0);
    label.setVisible(true);
    EXPECT_EQ(node->getOpacity(), 255);
}

TEST_F(JexLabelTest, ALabelMadeInOnePassIsIntactWhenAttachedInTheNext)
{
    // Held by pointer so that the label can be destroyed in mid-test while its node lives on in
    // the layer.
    auto label = std::make_unique<JexLabel>("Later");
    engine2d::CCLabelTTF* node = label->getLabel();
    endOfFrame();
    // The node has no parent yet, so the one reference left after the pass is the label's own.
    EXPECT_EQ(node->retainCount(), 1u);
    JexBorderPanel root;
    layer->setRootPanel(&root);
    label->setPreferredSize(60, 20);
    root.addComponent(label.get(), JexBorderPanel::kPlaceTop);
    EXPECT_STREQ(node->getString(), "Later");
    EXPECT_EQ(node->getParent(), layer);
    layer->visit();
    label.reset();
    EXPECT_EQ(node->retainCount(), 1u) << "the layer's";
    // The layer outlives this local root panel, so it has to let go of it before the scope ends.
    layer->setRootPanel(nullptr);
}

} // namespace
