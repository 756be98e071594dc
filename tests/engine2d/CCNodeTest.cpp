// CCNode: transforms to and from the parent and the world, the child list,
// z-ordered visiting and the conversions.
#include "NodeTestSupport.h"

#include "cocoa/CCArray.h"
#include "cocoa/CCString.h"
#include "math/kmGLStack.h"
#include "math/kmMat4.h"
#include "touch_dispatcher/CCTouch.h"

#include <cmath>
#include <ostream>

namespace engine2d::test {
namespace {

struct TransformCase {
    const char* name;
    CCPoint position;
    CCSize size;
    CCPoint anchor;
    float scaleX, scaleY;
    float skewX, skewY;
    // Two angles, one for each axis. Equal values give a plain rotation; different ones shear, as
    // in the row with 30 and 0, where (1, 1) goes to (1 + sin 30, cos 30) = (1.5, 0.866).
    float rotationX, rotationY;
    bool ignoreAnchor;
    CCPoint nodePoint;
    // Traced for the last row: the anchor is (1, 1) in points, so (1, 2) becomes (0, 1). The skew
    // makes it (1, 1), the scale (2, 1) and the quarter turn clockwise (1, -2). Adding the
    // position (5, 5) and the ignored anchor (1, 1) gives (7, 4).
    CCPoint expected; // in the parent's space
};

// GoogleTest finds this overload by the type's namespace and prints the case name where it would
// otherwise dump the bytes of the struct.
void PrintTo(const TransformCase& c, std::ostream* os)
{
    *os << c.name;
}

// Hand-computed: position (+ anchor in points when ignored for position)
// + rotation(scale(skew(point - anchor in points))), positive angles clockwise.
const TransformCase kTransformCases[] = {
    {"defaults", {0, 0}, {0, 0}, {0, 0}, 1, 1, 0, 0, 0, 0, false, {3, 4}, {3, 4}},
    {"position", {10, 20}, {0, 0}, {0, 0}, 1, 1, 0, 0, 0, 0, false, {1, 2}, {11, 22}},
    {"rotation 90 turns clockwise", {0, 0}, {0, 0}, {0, 0}, 1, 1, 0, 0, 90, 90, false, {1, 0}, {0, -1}},
    {"anchor centre", {200, 100}, {100, 50}, {0.5f, 0.5f}, 1, 1, 0, 0, 0, 0, false, {0, 0}, {150, 75}},
    {"anchor ignored for position", {200, 100}, {100, 50}, {0.5f, 0.5f}, 1, 1, 0, 0, 0, 0, true, {0, 0},
     {200, 100}},
    {"scale around the anchor", {0, 0}, {10, 10}, {0.5f, 0.5f}, 2, 3, 0, 0, 0, 0, false, {10, 10}, {10, 15}},
    {"skew x", {0, 0}, {0, 0}, {0, 0}, 1, 1, 45, 0, 0, 0, false, {0, 1}, {1, 1}},
    {"skew y around the anchor", {10, 10}, {2, 2}, {0.5f, 0.5f}, 1, 1, 0, 45, 0, 0, false, {2, 1}, {11, 11}},
    {"scale then rotation around the anchor", {0, 0}, {4, 2}, {0.5f, 0.5f}, 2, 2, 0, 0, 90, 90, false, {4, 1},
     {0, -4}},
    {"rotation x alone shears", {0, 0}, {0, 0}, {0, 0}, 1, 1, 0, 0, 30, 0, false, {1, 1}, {1.5f, 0.8660254f}},
    {"skew, scale, rotation and ignored anchor", {5, 5}, {2, 2}, {0.5f, 0.5f}, 2, 1, 45, 0, 90, 90, true,
     {1, 2}, {7, 4}},
};

class NodeTransformTest : public NodeTest, public ::testing::WithParamInterface<TransformCase> {
protected:
    // Carries a table row over to a node. The anchor is given as a fraction, and its value in
    // points follows from the content size, so both have to be set before a transform is read.
    CCNode* makeNode(const TransformCase& c)
    {
        CCNode* node = CCNode::create();
        node->setContentSize(c.size);
        node->setAnchorPoint(c.anchor);
        node->setPosition(c.position);
        node->setScaleX(c.scaleX);
        node->setScaleY(c.scaleY);
        node->setSkewX(c.skewX);
        node->setSkewY(c.skewY);
        node->setRotationX(c.rotationX);
        node->setRotationY(c.rotationY);
        node->setIgnoreAnchorPointForPosition(c.ignoreAnchor);
        return node;
    }
};

// Enough for a single mapping with the small numbers of the table. The world checks allow more,
// because their coordinates run into the hundreds and pass through several matrices.
constexpr float kEps = 1e-4f;

TEST_P(NodeTransformTest, NodeToParentMapsThePoint)
{
    const TransformCase& c = GetParam();
    CCNode* node = makeNode(c);
    const CCPoint p = CCPointApplyAffineTransform(c.nodePoint, node->nodeToParentTransform());
    EXPECT_NEAR(p.x, c.expected.x, kEps) << c.name;
    EXPECT_NEAR(p.y, c.expected.y, kEps) << c.name;
}

TEST_P(NodeTransformTest, ParentToNodeIsTheInverse)
{
    const TransformCase& c = GetParam();
    CCNode* node = makeNode(c);
    // Reads the table backwards, which needs an invertible transform in every row. A new row with
    // a scale of 0 could pass the forward test but not this one.
    const CCPoint p = CCPointApplyAffineTransform(c.expected, node->parentToNodeTransform());
    EXPECT_NEAR(p.x, c.nodePoint.x, kEps) << c.name;
    EXPECT_NEAR(p.y, c.nodePoint.y, kEps) << c.name;
}

// Under a parent at (100, 0) scaled by 2 (anchor at its origin), the world
// point is the parent's mapping of the point in the parent.
TEST_P(NodeTransformTest, WorldGoesThroughTheAncestors)
{
    const TransformCase& c = GetParam();
    CCNode* root = CCNode::create();
    root->setPosition(CCPoint(100, 0));
    root->setScale(2.0f);
    CCNode* node = makeNode(c);
    root->addChild(node);

    // For the "position" row the point in the parent is (11, 22), which gives (100 + 22, 44) =
    // (122, 44). root has no content size, so its anchor adds nothing.
    const CCPoint world(100 + 2 * c.expected.x, 2 * c.expected.y);
    const CCPoint w = node->convertToWorldSpace(c.nodePoint);
    EXPECT_NEAR(w.x, world.x, 1e-3f) << c.name;
    EXPECT_NEAR(w.y, world.y, 1e-3f) << c.name;
    const CCPoint back = node->convertToNodeSpace(world);
    EXPECT_NEAR(back.x, c.nodePoint.x, 1e-3f) << c.name;
    EXPECT_NEAR(back.y, c.nodePoint.y, 1e-3f) << c.name;

    // The AR forms count from the anchor in points.
    const CCPoint ar = node->convertToNodeSpaceAR(world);
    EXPECT_NEAR(ar.x, c.nodePoint.x - node->getAnchorPointInPoints().x, 1e-3f);
    EXPECT_NEAR(ar.y, c.nodePoint.y - node->getAnchorPointInPoints().y, 1e-3f);
    // Takes the anchor-relative result back and must end at the same world point, so the two AR
    // forms are checked against each other.
    const CCPoint war = node->convertToWorldSpaceAR(ar);
    EXPECT_NEAR(war.x, world.x, 1e-3f);
    EXPECT_NEAR(war.y, world.y, 1e-3f);

    // A touch at that point of a 480 x 320 window (view coordinates from
    // the top left) reaches the node at the same node point; the director
    // turns the view point into GL coordinates.
    kmGLFreeAll();
    ASSERT_TRUE(director->getWinSize().equals(CCSize(480, 320)));
    kmMat4 ortho;
    // Maps 0 to 480 and 0 to 320 onto the window one to one. With the identity as modelview,
    // undoing the projection gives back plain points.
    kmMat4OrthographicProjection(&ortho, 0, 480, 0, 320, -1024, 1024);
    kmGLMatrixMode(KM_GL_PROJECTION);
    kmGLLoadMatrix(&ortho);
    kmGLMatrixMode(KM_GL_MODELVIEW);
    kmGLLoadIdentity();
    CCTouch* touch = new CCTouch();
    // View coordinates count y downwards, so the world's y is mirrored: a world y of 44 is passed
    // as 276, and the director turns it back into 44.
    touch->setTouchInfo(0, world.x, 320 - world.y);
    const CCPoint t = node->convertTouchToNodeSpace(touch);
    EXPECT_NEAR(t.x, c.nodePoint.x, 2e-3f) << c.name;
    EXPECT_NEAR(t.y, c.nodePoint.y, 2e-3f) << c.name;
    const CCPoint tar = node->convertTouchToNodeSpaceAR(touch);
    EXPECT_NEAR(tar.x, c.nodePoint.x - node->getAnchorPointInPoints().x, 2e-3f) << c.name;
    EXPECT_NEAR(tar.y, c.nodePoint.y - node->getAnchorPointInPoints().y, 2e-3f) << c.name;
    touch->release();
    kmGLFreeAll();
}

INSTANTIATE_TEST_SUITE_P(Cases, NodeTransformTest, ::testing::ValuesIn(kTransformCases),
                         [](const ::testing::TestParamInfo<TransformCase>& info) {
                             // GoogleTest accepts only letters, digits and underscores here, so
                             // "skew x" becomes "skew_x". Two names must not become equal through
                             // this.
                             std::string name = info.param.name;
                             for (char& ch : name) {
                                 // The cast is needed because isalnum is undefined for negative
                                 // values, which a plain char can have.
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) {
                                     ch = '_';
                                 }
                             }
                             return name;
                         });

TEST_F(NodeTest, AnchorAndSizeChangesBelowEpsilonKeepTheCachedTransform)
{
    auto* node = ProbeNode::create(&log, "n");
    node->setContentSize(CCSize(100, 50));
    node->setAnchorPoint(CCPoint(0.5f, 0.5f));
    // Called for its side effect: it builds the transform and clears the dirty flag that the
    // following checks watch.
    node->nodeToParentTransform();
    ASSERT_FALSE(node->transformDirty());

    node->setAnchorPoint(CCPoint(0.5f, 0.5f));
    node->setAnchorPoint(CCPoint(0.5f + 1e-8f, 0.5f));
    node->setContentSize(CCSize(100, 50));
    EXPECT_FALSE(node->transformDirty()) << "no change, no rebuild";
    node->setVertexZ(3.0f);
    EXPECT_FALSE(node->transformDirty()) << "vertex Z is applied when drawing";

    node->setAnchorPoint(CCPoint(0.0f, 0.0f));
    EXPECT_TRUE(node->transformDirty());
    EXPECT_TRUE(node->getAnchorPointInPoints().equals(CCPointZero));
    node->setAnchorPoint(CCPoint(1.0f, 1.0f));
    EXPECT_TRUE(node->getAnchorPointInPoints().equals(CCPoint(100, 50)));
    // The anchor in points has to follow the size as well: the fraction (1, 1) is unchanged, yet
    // the result moves from (100, 50) to (10, 20).
    node->setContentSize(CCSize(10, 20));
    EXPECT_TRUE(node->getAnchorPointInPoints().equals(CCPoint(10, 20)));
}

TEST_F(NodeTest, WorldTransformFollowsAnAncestorsMove)
{
    CCNode* root = CCNode::create();
    CCNode* mid = CCNode::create();
    CCNode* leaf = CCNode::create();
    root->addChild(mid);
    mid->addChild(leaf);
    leaf->setPosition(CCPoint(1, 1));
    EXPECT_TRUE(leaf->convertToWorldSpace(CCPointZero).equals(CCPoint(1, 1)));
    // Only the topmost node is touched. leaf has to pick the move up through mid, so a world
    // transform stored in leaf without regard to its ancestors would fail here.
    root->setPosition(CCPoint(10, 20));
    EXPECT_TRUE(leaf->convertToWorldSpace(CCPointZero).equals(CCPoint(11, 21)));
    EXPECT_TRUE(leaf->convertToNodeSpace(CCPoint(11, 21)).equals(CCPointZero));
}

TEST_F(NodeTest, AdditionalTransformIsAppliedAfterTheNodesOwn)
{
    CCNode* node = CCNode::create();
    node->setScale(2.0f);
    node->setAdditionalTransform(CCAffineTransformMake(1, 0, 0, 1, 5, 0));
    // (1, 1) is scaled to (2, 2) and then moved to (7, 2). In the other order the 5 would be
    // scaled too and x would be 12.
    const CCPoint p = CCPointApplyAffineTransform(CCPoint(1, 1), node->nodeToParentTransform());
    EXPECT_NEAR(p.x, 7.0f, kEps) << "scaled first, then moved";
    EXPECT_NEAR(p.y, 2.0f, kEps);
}

TEST_F(NodeTest, BoundingBoxIsTheTransformedContent)
{
    CCNode* node = CCNode::create();
    node->setContentSize(CCSize(100, 50));
    node->setAnchorPoint(CCPoint(0.5f, 0.5f));
    node->setPosition(CCPoint(200, 100));
    node->setRotation(90);
    // The quarter turn about the centre (200, 100) swaps the sides of 100 x 50. The box is then 50
    // wide and 100 high and starts at (200 - 25, 100 - 50) = (175, 50).
    const CCRect box = node->boundingBox();
    EXPECT_NEAR(box.origin.x, 175, 1e-3f);
    EXPECT_NEAR(box.origin.y, 50, 1e-3f);
    EXPECT_NEAR(box.size.width, 50, 1e-3f);
    EXPECT_NEAR(box.size.height, 100, 1e-3f);
}

TEST_F(NodeTest, PositionSettersAllReachTheVirtualPointSetter)
{
    // Overriding one setPosition hides the other overloads of the base class, so the using
    // declaration brings them back for the two-argument call below.
    struct Counting : CCNode {
        int calls = 0;
        void setPosition(const CCPoint& p) override
        {
            ++calls;
            CCNode::setPosition(p);
        }
        using CCNode::setPosition;
    };
    auto* node = new Counting();
    node->setPosition(1.0f, 2.0f);
    // Changes x and keeps y, so the position goes from (1, 2) to (5, 2) and then to (5, 7). Each
    // of the three setters passes through the override exactly once.
    node->setPositionX(5.0f);
    node->setPositionY(7.0f);
    EXPECT_EQ(node->calls, 3);
    EXPECT_TRUE(node->getPosition().equals(CCPoint(5, 7)));
    node->release();
}

TEST_F(NodeTest, ChildrenByTagAndRemoval)
{
    CCNode* parent = CCNode::create();
    // The children array does not exist until the first child is added, so callers must be ready
    // for null here.
    EXPECT_EQ(parent->getChildren(), nullptr);
    EXPECT_EQ(parent->getChildrenCount(), 0u);

    CCNode* a = CCNode::create();
    CCNode* b = CCNode::create();
    parent->addChild(a, 0, 7);
    parent->addChild(b, 0, 7);
    EXPECT_EQ(parent->getChildByTag(7), a) << "the first with the tag";
    EXPECT_EQ(a->getParent(), parent);
    // The array is made with room for four, and two children have not made it grow.
    EXPECT_EQ(parent->getChildren()->capacity(), 4u);

    CCNode* stranger = CCNode::create();
    parent->removeChild(stranger);
    parent->removeChildByTag(99);
    EXPECT_EQ(parent->getChildrenCount(), 2u) << "strangers and unknown tags change nothing";

    // Two children carry the tag 7; only the first of them is removed, and the lookup afterwards
    // finds the second.
    parent->removeChildByTag(7);
    EXPECT_EQ(parent->getChildrenCount(), 1u);
    EXPECT_EQ(a->getParent(), nullptr);
    EXPECT_EQ(parent->getChildByTag(7), b);

    b->removeFromParent();
    EXPECT_EQ(parent->getChildrenCount(), 0u);
    EXPECT_NE(parent->getChildren(), nullptr) << "the array stays";
}

TEST_F(NodeTest, AChildOutlivingItsParentLosesTheLink)
{
    CCNode* parent = new CCNode();
    CCNode* child = new CCNode();
    parent->addChild(child);
    // The last reference to the parent goes, and its destructor clears the child's link and drops
    // the array's reference. What remains is the one reference from new, which the test releases
    // itself.
    parent->release();
    EXPECT_EQ(child->getParent(), nullptr);
    EXPECT_EQ(child->retainCount(), 1u);
    child->release();
}

TEST_F(NodeTest, AddChildTakesTheChildsOwnZAndTagByDefault)
{
    CCNode* parent = CCNode::create();
    CCNode* child = CCNode::create();
    child->setZOrder(3);
    child->setTag(5);
    parent->addChild(child);
    EXPECT_EQ(child->getZOrder(), 3);
    EXPECT_EQ(parent->getChildByTag(5), child);
    // After adding, the new z goes through the parent so that its drawing order can follow.
    child->setZOrder(-2);
    EXPECT_EQ(child->getZOrder(), -2) << "a child asks its parent to reorder it";
}

TEST_F(NodeTest, DescriptionNamesTheTag)
{
    CCNode* node = CCNode::create();
    node->setTag(42);
    EXPECT_STREQ(node->description()->getCString(), "<CCNode | Tag = 42>");
}

using NodeDeathTest = NodeTest;

TEST_F(NodeDeathTest, AddingANullChildOrAChildWithAParentStops)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    CCNode* parent = CCNode::create();
    EXPECT_DEATH(parent->addChild(nullptr), "child is null");
    CCNode* child = CCNode::create();
    parent->addChild(child);
    // The child still belongs to the first parent, so a second one must refuse it instead of
    // leaving it in two lists.
    CCNode* other = CCNode::create();
    EXPECT_DEATH(other->addChild(child), "already has a parent");
}

// --- visiting ---------------------------------------------------------------

class VisitTest : public NodeTest {
protected:
    ProbeNode* add(ProbeNode* parent, const std::string& name, int z)
    {
        ProbeNode* child = ProbeNode::create(&log, name);
        parent->addChild(child, z);
        return child;
    }
    // Picks out the draw entries and cuts off the five characters of "draw:". The whole log is
    // cleared, other entries included, so each call reports only the visits since the last.
    Log draws()
    {
        Log out;
        for (const std::string& entry : log) {
            if (entry.rfind("draw:", 0) == 0) {
                out.push_back(entry.substr(5));
            }
        }
        log.clear();
        return out;
    }
};

TEST_F(VisitTest, ChildrenAreDrawnByZOrderEqualZInArrivalOrder)
{
    ProbeNode* parent = ProbeNode::create(&log, "P");
    ProbeNode* a = add(parent, "A", 0);
    add(parent, "B", -1);
    add(parent, "C", 1);
    add(parent, "D", 0);
    parent->visit();
    // Children with a negative z are drawn before the parent itself, those with 0 or more after
    // it. A comes before D because it was added first.
    EXPECT_EQ(draws(), (Log{"B", "P", "A", "D", "C"}));

    // After a frame every child holds order of arrival 0; a reordered child
    // gets the next counter value and goes after its equals.
    parent->reorderChild(a, 0);
    parent->visit();
    EXPECT_EQ(draws(), (Log{"B", "P", "D", "A", "C"}));
}

TEST_F(VisitTest, ManyEqualZChildrenKeepTheirArrivalOrder)
{
    ProbeNode* parent = ProbeNode::create(&log, "P");
    Log expected{"P"};
    // i % 3 - 1 runs through -1, 0 and 1, so each z gets four children and their arrivals are
    // interleaved. A sort that does not keep equal elements in order would be noticed.
    for (int i = 0; i < 12; ++i) {
        add(parent, std::string("n").append(std::to_string(i)), i % 3 - 1);
    }
    for (int z = -1; z <= 1; ++z) {
        for (int i = 0; i < 12; ++i) {
            if (i % 3 - 1 == z) {
                // While z is -1, "P" is the last entry, and inserting before it puts the names
                // ahead of the parent; later names go to the end. The result is n0, n3, n6, n9, P,
                // n1, n4 and so on.
                expected.insert(z < 0 ? expected.end() - 1 : expected.end(), std::string("n").append(std::to_string(i)));
            }
        }
    }
    parent->visit();
    EXPECT_EQ(draws(), expected);
}

TEST_F(VisitTest, AnInvisibleNodeHidesItsSubtreeAndKeepsItsArrival)
{
    ProbeNode* parent = ProbeNode::create(&log, "P");
    ProbeNode* hidden = add(parent, "H", 0);
    add(hidden, "child", 0);
    add(parent, "V", 0);
    hidden->setVisible(false);
    const unsigned int arrival = hidden->getOrderOfArrival();
    // The final check means something only if the value is not 0 to begin with, as 0 is what a
    // drawn child ends up with.
    ASSERT_GT(arrival, 0u);
    parent->visit();
    EXPECT_EQ(draws(), (Log{"P", "V"}));
    // The visit of an invisible node ends before the point where the order of arrival is reset.
    EXPECT_EQ(hidden->getOrderOfArrival(), arrival);
}

TEST_F(VisitTest, ADrawThatRemovesItsOwnNodeOrASiblingKeepsTheWalkSound)
{
    ProbeNode* parent = ProbeNode::create(&log, "P");
    // Held by the children array alone, so a removal frees them at once.
    auto* a = new ProbeNode(&log, "A");
    auto* b = new ProbeNode(&log, "B");
    auto* c = new ProbeNode(&log, "C");
    auto* d = new ProbeNode(&log, "D");
    for (ProbeNode* n : {a, b, c, d}) {
        parent->addChild(n);
        n->release();
    }
    // b leaves the array, and loses its last reference, during its own draw. The walk still has to
    // reach c and d.
    b->drawHook = [](ProbeNode* self) { self->removeFromParent(); };
    // a has been drawn by now, so its removal shifts the later children without taking any from
    // the walk. With a and b gone, c and d make up the final count of two.
    c->drawHook = [parent, a](ProbeNode*) { parent->removeChild(a); };
    parent->visit();
    EXPECT_EQ(draws(), (Log{"P", "A", "B", "C", "D"}));
    EXPECT_EQ(parent->getChildrenCount(), 2u);
}

} // namespace
} // namespace engine2d::test
