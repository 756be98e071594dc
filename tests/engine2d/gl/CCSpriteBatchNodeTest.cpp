// Sprite batch nodes on the headless GL context: atlas order against
// drawing order (z orders before and after a visit, a sprite between its
// children, equal z orders, removals), growth, the quads written for
// sprites outside the tree, refusals, dirty marking of batched sprites,
// the assertions on wrong children, and the same sprites drawn batched and
// alone giving the same pixels.
#include "gl/SpriteTestSupport.h"

#include "cocoa/CCArray.h"
#include "sprite_nodes/CCSprite.h"
#include "sprite_nodes/CCSpriteBatchNode.h"
#include "textures/CCTexture2D.h"
#include "textures/CCTextureAtlas.h"

#include <cstring>
#include <string>
#include <vector>

namespace engine2d::test {
namespace {

// Each test gets a fresh batch node on one white 8 x 8 texture. The tests compare the batch's
// descendant list with the quads in its atlas, before and after visit(), which is where sorting
// and the writing of moved sprites take place.
class CCSpriteBatchNodeTest : public SpriteGLTest {
protected:
    void SetUp() override
    {
        SpriteGLTest::SetUp();
        // An ASSERT in the base SetUp leaves only that function, so its failure has to be checked
        // here.
        if (HasFatalFailure())
            return;
        // Straight alpha: vertex colours stay as set, so a sprite's red
        // channel names it in the atlas.
        texture = makeSolidTexture(8, 8, {255, 255, 255, 255});
        ASSERT_NE(texture, nullptr);
        batch = CCSpriteBatchNode::createWithTexture(texture);
        // createWithTexture returns an autoreleased node. This reference keeps it for the whole
        // test and is given back in TearDown.
        batch->retain();
    }
    // Runs after a failed SetUp too, when either pointer may still be null.
    void TearDown() override
    {
        if (batch)
            batch->release();
        if (texture)
            texture->release();
        SpriteGLTest::TearDown();
    }

    // A sprite on the batch texture whose quad colour is (name, 0, 0).
    CCSprite* sprite(int name)
    {
        // Without a rect the sprite covers the whole texture, 8 x 8, and is anchored at its
        // centre: at position (0, 0) its corners in the batch run from -4 to 4. The name has to
        // fit in a byte, since it is stored as the red channel.
        CCSprite* s = CCSprite::createWithTexture(texture);
        s->setColor({static_cast<std::uint8_t>(name), 0, 0});
        return s;
    }
    static int nameOf(CCSprite* s) { return s->getColor().r; }

    // The sprites' names in descendant order, checking on the way that
    // descendant i has atlas index i and slot i holds its quad.
    std::vector<int> atlasOrder()
    {
        // Doesn't visit, so a test can look at the order both before and after sorting. The checks
        // are EXPECTs, which lets the names come back for the caller's comparison even when an
        // index or a slot is wrong.
        std::vector<int> names;
        CCArray* descendants = batch->getDescendants();
        CCTextureAtlas* atlas = batch->getTextureAtlas();
        EXPECT_EQ(descendants->count(), atlas->getTotalQuads());
        for (unsigned int i = 0; i < descendants->count(); ++i) {
            auto* s = static_cast<CCSprite*>(descendants->objectAtIndex(i));
            EXPECT_EQ(s->getAtlasIndex(), i) << "descendant " << i;
            EXPECT_EQ(atlas->getQuads()[i].tl.colors.r, nameOf(s)) << "slot " << i;
            names.push_back(nameOf(s));
        }
        return names;
    }

    // Visits the batch node (sorts, writes dirty quads, draws).
    void visit() { drawNode(batch); }

    CCTexture2D* texture = nullptr;
    CCSpriteBatchNode* batch = nullptr;
};

TEST_F(CCSpriteBatchNodeTest, ZOrdersTwoOneThreeBeforeAndAfterAVisit)
{
    // Adding doesn't sort: each sprite takes the next slot whatever its z order, and the order is
    // put right in the next visit.
    batch->addChild(sprite(2), 2);
    batch->addChild(sprite(1), 1);
    batch->addChild(sprite(3), 3);
    EXPECT_EQ(atlasOrder(), (std::vector<int>{2, 1, 3})) << "arrival order until the visit";
    visit();
    EXPECT_EQ(atlasOrder(), (std::vector<int>{1, 2, 3}));
    visit();
    EXPECT_EQ(atlasOrder(), (std::vector<int>{1, 2, 3})) << "a second visit changes nothing";
}

TEST_F(CCSpriteBatchNodeTest, SpriteIsDrawnBetweenItsChildren)
{
    struct Case {
        const char* name;
        // Two ways into the batch: children joining one at a time through a parent already
        // batched, or a whole subtree joining with its root.
        bool childrenFirst; // the children added before the parent joins the batch
    };
    for (const Case& c : {Case{"children added while batched", false}, Case{"a subtree added whole", true}}) {
        SCOPED_TRACE(c.name);
        // Both cases share the fixture's batch, so the sprites of the one before have to go first.
        batch->removeAllChildrenWithCleanup(true);
        CCSprite* parent = sprite(10);
        if (!c.childrenFirst)
            batch->addChild(parent);
        parent->addChild(sprite(11), 1);
        // A negative z order puts a child before its parent in the atlas, so it is drawn
        // underneath; zero or more puts it after.
        parent->addChild(sprite(9), -1);
        if (c.childrenFirst) {
            batch->addChild(parent);
            EXPECT_EQ(atlasOrder(), (std::vector<int>{10, 11, 9})) << "pre-order until the visit";
        }
        visit();
        EXPECT_EQ(atlasOrder(), (std::vector<int>{9, 10, 11}));
    }
}

TEST_F(CCSpriteBatchNodeTest, RemovingASpriteWithTwoChildrenRemovesThreeQuads)
{
    batch->addChild(sprite(1), 0);
    CCSprite* parent = sprite(2);
    batch->addChild(parent, 1);
    CCSprite* a = sprite(3);
    CCSprite* b = sprite(4);
    // Children are ordered among themselves under their parent: z 0 and 1 here don't compete with
    // the z orders 0, 1 and 2 in the batch, and the subtree keeps the neighbouring slots 1, 2 and
    // 3.
    parent->addChild(a, 0);
    parent->addChild(b, 1);
    batch->addChild(sprite(5), 2);
    visit();
    ASSERT_EQ(atlasOrder(), (std::vector<int>{1, 2, 3, 4, 5}));

    // Removal gives up the batch's reference. Holding the parent also keeps its two children alive
    // for the checks that follow.
    parent->retain();
    batch->removeChild(parent, true);
    // Sprite 5 goes from slot 4 to slot 1, and atlasOrder checks that its stored index moved along
    // with its quad.
    EXPECT_EQ(atlasOrder(), (std::vector<int>{1, 5})) << "the last one moved down by three slots";
    for (CCSprite* s : {parent, a, b}) {
        EXPECT_EQ(s->getBatchNode(), nullptr);
        EXPECT_EQ(s->getAtlasIndex(), CC_INVALID_INDEX);
        EXPECT_EQ(s->getTextureAtlas(), nullptr);
    }
    // Node-space corners again: it can be drawn alone.
    EXPECT_FLOAT_EQ(parent->getQuad().tr.vertices.x, 8);
    EXPECT_FLOAT_EQ(parent->getQuad().tr.vertices.y, 8);
    parent->release();
}

TEST_F(CCSpriteBatchNodeTest, EqualZOrdersKeepTheirOrderAndALaterArrivalGoesAfter)
{
    batch->addChild(sprite(1), 5);
    batch->addChild(sprite(2), 5);
    visit();
    EXPECT_EQ(atlasOrder(), (std::vector<int>{1, 2}));
    visit();
    EXPECT_EQ(atlasOrder(), (std::vector<int>{1, 2}));
    // Sprite 3 joins its equals at the end, while sprite 0 with the lower z order goes in front,
    // though it was added last.
    batch->addChild(sprite(3), 5);
    batch->addChild(sprite(0), 4);
    visit();
    EXPECT_EQ(atlasOrder(), (std::vector<int>{0, 1, 2, 3}));
    // Reordering moves a sprite behind its new equals.
    auto* first = static_cast<CCSprite*>(batch->getDescendants()->objectAtIndex(1));
    // Index 1 holds sprite 1. Going from z 5 to z 4 it counts as newly arrived and lands behind
    // sprite 0, which here is the place it already had; the move to z 6 below then takes it to the
    // end.
    batch->reorderChild(first, 4);
    visit();
    EXPECT_EQ(atlasOrder(), (std::vector<int>{0, 1, 2, 3})) << "z 4 after the z 4 already there";
    batch->reorderChild(first, 6);
    visit();
    EXPECT_EQ(atlasOrder(), (std::vector<int>{0, 2, 3, 1}));
}

TEST_F(CCSpriteBatchNodeTest, GrowsFrom29To40)
{
    CCTextureAtlas* atlas = batch->getTextureAtlas();
    // The capacity of a batch node created without one. The atlas grows only when a sprite finds
    // it full: the 29th still fits and the 30th makes it grow.
    EXPECT_EQ(atlas->getCapacity(), 29u);
    for (int i = 0; i < 29; ++i)
        batch->addChild(sprite(i));
    EXPECT_EQ(atlas->getCapacity(), 29u);
    batch->addChild(sprite(29));
    EXPECT_EQ(atlas->getCapacity(), 40u);
    // Sprites 30 to 39 fill the 40 slots and the 41st forces the second growth. Both steps fit
    // (capacity + 1) * 4 / 3 in whole numbers: 30 * 4 / 3 = 40 and 41 * 4 / 3 = 54.
    for (int i = 30; i < 41; ++i)
        batch->addChild(sprite(i));
    EXPECT_EQ(atlas->getCapacity(), 54u);
    EXPECT_EQ(atlas->getTotalQuads(), 41u);
    visit();
    std::vector<int> expected;
    for (int i = 0; i < 41; ++i)
        expected.push_back(i);
    // All have z order 0, so after two growths and a sort they must still stand in the order of
    // their arrival, each with its own quad.
    EXPECT_EQ(atlasOrder(), expected);
}

TEST_F(CCSpriteBatchNodeTest, RemoveAllChildrenLeavesAnEmptyAtlasOfTheSameCapacity)
{
    std::vector<CCSprite*> sprites;
    // 31 sprites are more than the starting capacity of 29, so the atlas has grown and a fall back
    // to the starting size would be noticed.
    for (int i = 0; i < 31; ++i) {
        sprites.push_back(sprite(i));
        // Keeps the sprite alive once the batch lets go of it, so its state can be checked
        // afterwards.
        sprites.back()->retain();
        sprites.back()->setPosition(CCPoint(10, 10));
        batch->addChild(sprites.back());
    }
    visit();
    const unsigned int capacity = batch->getTextureAtlas()->getCapacity();
    batch->removeAllChildrenWithCleanup(true);
    EXPECT_EQ(batch->getTextureAtlas()->getTotalQuads(), 0u);
    EXPECT_EQ(batch->getTextureAtlas()->getCapacity(), capacity);
    EXPECT_EQ(batch->getDescendants()->count(), 0u);
    EXPECT_EQ(batch->getChildrenCount(), 0u);
    for (CCSprite* s : sprites) {
        EXPECT_EQ(s->getBatchNode(), nullptr);
        EXPECT_EQ(s->getAtlasIndex(), CC_INVALID_INDEX);
        // Node space again (in batch space they sat at 6 .. 14).
        EXPECT_FLOAT_EQ(s->getQuad().bl.vertices.x, 0);
        EXPECT_FLOAT_EQ(s->getQuad().tr.vertices.x, 8);
        s->release();
    }
    // The draw call counter runs on across draws, so only the difference over a visit says
    // anything.
    const unsigned int calls = ccDrawCallCount;
    visit();
    EXPECT_EQ(ccDrawCallCount, calls) << "an empty atlas draws nothing";
}

TEST_F(CCSpriteBatchNodeTest, QuadsOfSpritesOutsideTheTree)
{
    CCTextureAtlas* atlas = batch->getTextureAtlas();
    CCSprite* a = sprite(1);
    CCSprite* b = sprite(2);
    // Insertion: at most the quads in use.
    EXPECT_FALSE(batch->insertQuadFromSprite(a, 1)) << "beyond the quads in use";
    EXPECT_EQ(atlas->getTotalQuads(), 0u);
    EXPECT_EQ(a->getBatchNode(), nullptr);
    // An index equal to the number of quads appends. The second insertion at 0 pushes the first
    // quad up, so b is in slot 0 and a in slot 1.
    EXPECT_TRUE(batch->insertQuadFromSprite(a, 0));
    EXPECT_TRUE(batch->insertQuadFromSprite(b, 0));
    EXPECT_EQ(atlas->getTotalQuads(), 2u);
    EXPECT_EQ(atlas->getQuads()[0].tl.colors.r, 2);
    EXPECT_EQ(atlas->getQuads()[1].tl.colors.r, 1);

    // Updates grow the atlas to the slot.
    CCSprite* c = sprite(3);
    // Unlike an insertion, an update may name a slot beyond those in use: slot 40 takes the total
    // from 2 to 41 and the capacity past its starting 29.
    EXPECT_TRUE(batch->updateQuadFromSprite(c, 40));
    EXPECT_EQ(atlas->getTotalQuads(), 41u);
    EXPECT_GE(atlas->getCapacity(), 41u);
    EXPECT_EQ(atlas->getQuads()[40].tl.colors.r, 3);
    EXPECT_EQ(c->getAtlasIndex(), 40u);
    // The quad is in batch space at once: the sprite's corners from its
    // transform (centred on the origin, 8 x 8).
    EXPECT_FLOAT_EQ(atlas->getQuads()[40].bl.vertices.x, -4);
    EXPECT_FLOAT_EQ(atlas->getQuads()[40].tr.vertices.y, 4);

    // A slot no atlas can hold is refused before anything grows.
    const unsigned int capacity = atlas->getCapacity();
    CCSprite* d = sprite(4);
    EXPECT_FALSE(batch->updateQuadFromSprite(d, 0x7FFFFFFFu));
    // A refusal leaves no trace: capacity, total and the sprite's batch link are all as they were
    // before the call.
    EXPECT_EQ(atlas->getCapacity(), capacity);
    EXPECT_EQ(atlas->getTotalQuads(), 41u);
    EXPECT_EQ(d->getBatchNode(), nullptr);
}

TEST_F(CCSpriteBatchNodeTest, GeometrySettersMarkBatchedSpritesDirty)
{
    struct Case {
        const char* name;
        // A plain function pointer is enough, since none of the lambdas captures anything.
        void (*change)(CCSprite*);
    };
    // Every change has to give the parent a different quad as well as mark it, because the bytes
    // are compared at the end. Moving to (3, 4), for instance, takes the lower left corner from
    // (-4, -4) to (-1, 0).
    const Case cases[] = {
        {"setPosition", [](CCSprite* s) { s->setPosition(CCPoint(3, 4)); }},
        {"setPosition (x, y)", [](CCSprite* s) { s->setPosition(5, 6); }},
        {"setRotation", [](CCSprite* s) { s->setRotation(30); }},
        {"setScale", [](CCSprite* s) { s->setScale(2); }},
        {"setScale (x, y)", [](CCSprite* s) { s->setScale(2, 3); }},
        {"setScaleX", [](CCSprite* s) { s->setScaleX(2); }},
        {"setSkewY", [](CCSprite* s) { s->setSkewY(10); }},
        {"setAnchorPoint", [](CCSprite* s) { s->setAnchorPoint(CCPoint(0, 0)); }},
        {"setIgnoreAnchorPointForPosition", [](CCSprite* s) { s->setIgnoreAnchorPointForPosition(true); }},
        {"setVisible", [](CCSprite* s) { s->setVisible(false); }},
        {"setVertexZ", [](CCSprite* s) { s->setVertexZ(1); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        batch->removeAllChildrenWithCleanup(true);
        CCSprite* parent = sprite(1);
        CCSprite* child = sprite(2);
        batch->addChild(parent);
        parent->addChild(child);
        // Adding sprites leaves them to be written, so this visit brings both to a clean state.
        // The ASSERTs make sure of it; otherwise the dirty flags below would prove nothing.
        visit();
        ASSERT_FALSE(parent->isDirty());
        ASSERT_FALSE(child->isDirty());
        // A copy, not a reference: the second visit overwrites slot 0 in place. Slot 0 is the
        // parent's, as its child has z order 0 and comes after it.
        const ccV3F_C4B_T2F_Quad before = batch->getTextureAtlas()->getQuads()[0];
        c.change(parent);
        EXPECT_TRUE(parent->isDirty());
        EXPECT_TRUE(child->isDirty()) << "the sprite children too";
        visit();
        EXPECT_FALSE(parent->isDirty());
        const ccV3F_C4B_T2F_Quad after = batch->getTextureAtlas()->getQuads()[0];
        EXPECT_NE(std::memcmp(&before, &after, sizeof(before)), 0) << "the picture changed";
    }
}

TEST_F(CCSpriteBatchNodeTest, InvisibleSpriteAndItsChildrenCollapse)
{
    CCSprite* parent = sprite(1);
    CCSprite* child = sprite(2);
    batch->addChild(parent);
    parent->addChild(child);
    parent->setPosition(CCPoint(20, 20));
    child->setPosition(CCPoint(5, 5));
    // Only the parent is hidden. The child's own flag stays visible, so its quad collapses on
    // account of the parent alone.
    parent->setVisible(false);
    visit();
    // Hidden sprites keep their slots. All corners fall on one point, so nothing is drawn while
    // the indices of the other sprites stay valid.
    for (unsigned int i = 0; i < 2; ++i) {
        const ccV3F_C4B_T2F_Quad& q = batch->getTextureAtlas()->getQuads()[i];
        for (const ccQuadVertex* corner : {&q.bl, &q.br, &q.tl, &q.tr}) {
            EXPECT_EQ(corner->vertices.x, 0.0f) << "slot " << i;
            EXPECT_EQ(corner->vertices.y, 0.0f) << "slot " << i;
        }
    }
    parent->setVisible(true);
    visit();
    // Parent centred at (20, 20); the child at (5, 5) of the parent's
    // corner (16, 16), centred there.
    EXPECT_FLOAT_EQ(batch->getTextureAtlas()->getQuads()[0].bl.vertices.x, 16);
    // The child's centre is 16 + 5 = 21, and half its width less gives 17.
    EXPECT_FLOAT_EQ(batch->getTextureAtlas()->getQuads()[1].bl.vertices.x, 17);
}

TEST_F(CCSpriteBatchNodeTest, ColourChangesReachTheAtlasAtOnce)
{
    CCSprite* s = sprite(1);
    batch->addChild(s);
    visit();
    // No visit follows. A colour needs no transform, so it is written straight into the slot and
    // the sprite isn't marked dirty.
    s->setColor({77, 0, 0});
    EXPECT_EQ(batch->getTextureAtlas()->getQuads()[0].tl.colors.r, 77);
    EXPECT_FALSE(s->isDirty());
}

TEST_F(CCSpriteBatchNodeTest, InvisibleBatchNodeNeitherSortsNorDraws)
{
    batch->addChild(sprite(2), 2);
    batch->addChild(sprite(1), 1);
    batch->setVisible(false);
    const unsigned int calls = ccDrawCallCount;
    visit();
    EXPECT_EQ(ccDrawCallCount, calls);
    // The order of arrival is still there, so the visit returned before sorting. Once the node is
    // visible again, one visit both sorts and draws.
    EXPECT_EQ(atlasOrder(), (std::vector<int>{2, 1}));
    batch->setVisible(true);
    visit();
    EXPECT_EQ(ccDrawCallCount, calls + 1) << "one draw call for the whole atlas";
    EXPECT_EQ(atlasOrder(), (std::vector<int>{1, 2}));
}

TEST_F(CCSpriteBatchNodeTest, MissingImageGivesABatchNodeWithoutTexture)
{
    // A missing image still gives a node, only without a texture, and drawing it has to be
    // harmless and make no draw call.
    CCSpriteBatchNode* empty = CCSpriteBatchNode::create("missing.png");
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->getTexture(), nullptr);
    const unsigned int calls = ccDrawCallCount;
    drawNode(empty);
    EXPECT_EQ(ccDrawCallCount, calls);
}

using CCSpriteBatchNodeDeathTest = CCSpriteBatchNodeTest;

TEST_F(CCSpriteBatchNodeDeathTest, WrongChildrenStopAtTheAssertion)
{
    // In this style gtest runs the test afresh in a new process for each expected death. What dies
    // there leaves this process alone, so the batch and the sprites can go on being used from one
    // assertion to the next.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    CCTexture2D* other = makeSolidTexture(4, 4, {0, 0, 0, 255});
    ASSERT_NE(other, nullptr);
    CCSprite* stranger = CCSprite::createWithTexture(other);
    EXPECT_DEATH(batch->addChild(stranger), "not on the batch node's texture");
    EXPECT_DEATH(batch->addChild(CCNode::create()), "only CCSprite objects can be batched");
    // A proper member of the batch, to show that the rules hold for children added deeper in the
    // tree and not just for those of the batch node itself.
    CCSprite* member = sprite(1);
    batch->addChild(member);
    EXPECT_DEATH(member->addChild(stranger), "not on the batch node's texture");
    EXPECT_DEATH(member->addChild(CCNode::create()), "only CCSprite objects can be batched");
    // An alone sprite with a foreign child cannot join.
    CCSprite* holder = sprite(2);
    // Allowed while the holder is on its own, since a sprite outside a batch may have children on
    // other textures. Joining has to look through the whole subtree, not only at its root.
    holder->addChild(CCSprite::createWithTexture(other));
    EXPECT_DEATH(batch->addChild(holder), "not on the batch node's texture");
    // A batch without a texture matches no sprite that has one, so it can't take this sprite
    // either.
    EXPECT_DEATH(CCSpriteBatchNode::create("missing.png")->addChild(sprite(3)), "not on the batch node's texture");
    other->release();
}

// The same three sprites (rotated, scaled, tinted, half transparent, one a
// child of another) drawn through a batch node and alone under a plain
// node: the same pixels. An invisible parent with a visible child draws
// nothing in both.
TEST_F(CCSpriteBatchNodeTest, BatchedAndAloneGiveTheSamePixels)
{
    CCTexture2D* picture = makeTexture(2, 2, {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 128, 255, 255, 255, 255});
    ASSERT_NE(picture, nullptr);
    // Nearest sampling keeps the four texels as hard blocks when they are scaled up, with no
    // blending between neighbours.
    picture->setAliasTexParameters();
    // Takes a plain node so that the same code fills both trees. It makes new sprites on each
    // call, as a node can have only one parent.
    auto build = [&](CCNode* root) {
        CCSprite* a = CCSprite::createWithTexture(picture);
        a->setScale(8);
        a->setPosition(CCPoint(16, 16));
        a->setFlipX(true);
        CCSprite* b = CCSprite::createWithTexture(picture);
        b->setScale(6, 10);
        b->setRotation(90);
        b->setPosition(CCPoint(44, 20));
        b->setColor({255, 200, 50});
        b->setOpacity(160);
        CCSprite* c = CCSprite::createWithTexture(picture);
        // Scaled to 1 x 1 in its parent's space and set at (0, 2), just beyond the parent's 2 x 2
        // area, so it adds pixels of its own. It also takes on the parent's rotation and uneven
        // scale.
        c->setScale(0.5f);
        c->setPosition(CCPoint(0, 2));
        c->setAnchorPoint(CCPoint(0, 0));
        CCSprite* hidden = CCSprite::createWithTexture(picture);
        hidden->setScale(10);
        hidden->setPosition(CCPoint(40, 48));
        hidden->setVisible(false);
        CCSprite* underHidden = CCSprite::createWithTexture(picture);
        underHidden->setPosition(CCPoint(1, 1));
        // The z orders differ from the order of adding, so both ways of drawing have to sort
        // before the pictures can agree.
        root->addChild(a, 1);
        root->addChild(b, 0);
        b->addChild(c, -1);
        root->addChild(hidden);
        hidden->addChild(underHidden);
    };
    CCSpriteBatchNode* batched = CCSpriteBatchNode::createWithTexture(picture);
    build(batched);
    CCNode* alone = CCNode::create();
    build(alone);

    drawNode(batched, {20, 40, 60, 255});
    // Read before the second drawing, which replaces the frame.
    const std::vector<std::uint8_t> fromBatch = gl->readPixels();
    drawNode(alone, {20, 40, 60, 255});
    const std::vector<std::uint8_t> fromAlone = gl->readPixels();
    ASSERT_EQ(fromBatch.size(), fromAlone.size());
    int differing = 0;
    int drawn = 0;
    for (size_t i = 0; i < fromBatch.size(); i += 4) {
        // Four bytes a pixel, of which the three colour bytes are compared and alpha is left out.
        differing += std::memcmp(&fromBatch[i], &fromAlone[i], 3) != 0;
        drawn += fromAlone[i] != 20 || fromAlone[i + 1] != 40 || fromAlone[i + 2] != 60;
    }
    EXPECT_EQ(differing, 0);
    // Two blank frames would agree as well, so this makes sure something was drawn. The visible
    // sprites cover about 16 x 16 + 12 x 20 + 6 x 10 = 556 pixels.
    EXPECT_GT(drawn, 500) << "the sprites cover part of the frame";
    // The centre of the hidden sprite, and of its child too: the parent's corner (30, 38) plus the
    // child's (1, 1) scaled by 10. If either were drawn, the background colour would be gone here.
    EXPECT_EQ(gl->pixel(40, 48), rgbPixel(20, 40, 60)) << "the hidden parent";
    picture->release();
}

} // namespace
} // namespace engine2d::test
