// Layers and scenes: size and anchor, touch registration that follows the
// running state, touch delivery by priority with swallowing, colour layers
// and the multiplex.
#include "NodeTestSupport.h"

#include "cocoa/CCArray.h"
#include "cocoa/CCSet.h"
#include "layers_scenes/CCLayer.h"
#include "layers_scenes/CCScene.h"
#include "touch_dispatcher/CCTouch.h"
#include "touch_dispatcher/CCTouchDispatcher.h"
#include "touch_dispatcher/CCTouchHandler.h"

namespace engine2d::test {
namespace {

// A layer that logs the touches it receives.
class TouchLayer : public CCLayer {
public:
    TouchLayer(Log* log, std::string name) : m_log(log), m_name(std::move(name)) {}
    // The caller gets an autoreleased layer, so it has to be added to a parent or retained to
    // outlast the frame.
    static TouchLayer* create(Log* log, const std::string& name)
    {
        auto* layer = new TouchLayer(log, name);
        layer->init();
        layer->autorelease();
        return layer;
    }
    // Logs first, then lets the base class answer whether the touch is claimed.
    bool ccTouchBegan(CCTouch* t, CCEvent* e) override
    {
        m_log->push_back(m_name + ":began");
        return CCLayer::ccTouchBegan(t, e);
    }
    void ccTouchEnded(CCTouch*, CCEvent*) override { m_log->push_back(m_name + ":ended"); }
    // The capital letter in the entry tells set-wise delivery ("Began") from one-by-one delivery
    // ("began").
    void ccTouchesBegan(CCSet*, CCEvent*) override { m_log->push_back(m_name + ":Began"); }
    void ccTouchesEnded(CCSet*, CCEvent*) override { m_log->push_back(m_name + ":Ended"); }

private:
    Log* m_log;
    std::string m_name;
};

// Gives each test a scene that has already been entered, so a layer added to it starts running at
// once and can register for touches with the director's dispatcher.
class LayerTest : public NodeTest {
protected:
    void SetUp() override
    {
        NodeTest::SetUp();
        scene = CCScene::create();
        // Holds the scene until TearDown, beyond the life of the autoreleased reference that
        // create returns.
        scene->retain();
        scene->onEnter();
        dispatcher = director->getTouchDispatcher();
    }
    void TearDown() override
    {
        // Undoes SetUp in reverse: the scene exits and is cleaned up while still held, then is
        // released, and the base fixture goes last.
        scene->onExit();
        scene->cleanup();
        scene->release();
        NodeTest::TearDown();
    }

    // A one-touch press and release through the dispatcher.
    void tap()
    {
        CCTouch* touch = new CCTouch();
        touch->setTouchInfo(0, 5.f, 5.f);
        CCSet set;
        set.addObject(touch);
        // The set now holds the touch, and the stack-allocated set lets go of it when tap returns.
        // Both calls below pass the same touch object, so the end can be matched to the layer that
        // claimed the beginning.
        touch->release();
        dispatcher->touchesBegan(&set, nullptr);
        dispatcher->touchesEnded(&set, nullptr);
    }

    CCScene* scene = nullptr;
    CCTouchDispatcher* dispatcher = nullptr;
};

TEST_F(LayerTest, LayersAndScenesFillTheWindowFromTheirBottomLeftCorner)
{
    CCNode* nodes[] = {CCLayer::create(), CCLayerRGBA::create(), CCScene::create()};
    for (CCNode* node : nodes) {
        EXPECT_EQ(node->getContentSize().width, 480.f);
        EXPECT_EQ(node->getContentSize().height, 320.f);
        EXPECT_EQ(node->getAnchorPoint().x, 0.5f);
        EXPECT_EQ(node->getAnchorPointInPoints().x, 240.f);
        EXPECT_EQ(node->getAnchorPointInPoints().y, 160.f);
        EXPECT_TRUE(node->isIgnoreAnchorPointForPosition());
        const CCAffineTransform t = node->nodeToParentTransform();
        // The anchor of 240, 160 does not shift the node, because it is ignored for positioning;
        // otherwise the translation would be -240, -160.
        EXPECT_EQ(t.tx, 0.f);
        EXPECT_EQ(t.ty, 0.f);
    }
}

TEST_F(LayerTest, TouchRegistrationFollowsTheRunningStateAndTheMode)
{
    CCLayer* layer = CCLayer::create();
    layer->setTouchEnabled(true);
    EXPECT_EQ(dispatcher->findHandler(layer), nullptr) << "not running: nothing registered";

    // The scene is running, so adding the layer makes it enter and carry out the registration that
    // was put off above.
    scene->addChild(layer);
    CCTouchHandler* handler = dispatcher->findHandler(layer);
    ASSERT_NE(handler, nullptr);
    EXPECT_EQ(handler->getPriority(), 0);
    EXPECT_EQ(dispatcher->findHandler(dispatcher->getStandardHandlers(), layer), handler);

    // The value is remembered although the standard handler keeps priority 0; it takes effect with
    // the change of mode below, which moves the layer from the standard list to a targeted
    // handler.
    layer->setTouchPriority(-10);
    EXPECT_EQ(dispatcher->findHandler(layer)->getPriority(), 0) << "mode 0 ignores the priority";
    layer->setTouchMode(kCCTouchesOneByOne);
    auto* targeted = dynamic_cast<CCTargetedTouchHandler*>(dispatcher->findHandler(layer));
    ASSERT_NE(targeted, nullptr);
    EXPECT_EQ(targeted->getPriority(), -10);
    EXPECT_TRUE(targeted->isSwallowsTouches());
    EXPECT_EQ(dispatcher->getStandardHandlers()->count(), 0u);

    // Leaving the scene removes the registration before the children exit.
    CCLayer* child = CCLayer::create();
    // Starts as true so that the check below fails if the hook is never called.
    bool registeredWhileChildExits = true;
    // Calls its hook at the start of its own exit, which is when the layer's registration is
    // looked up. The hook must be set before the node exits, since calling an empty std::function
    // throws.
    struct Watch : public CCNode {
        std::function<void()> onExitHook;
        void onExit() override
        {
            onExitHook();
            CCNode::onExit();
        }
    };
    Watch* watch = new Watch();
    watch->autorelease();
    watch->onExitHook = [&] { registeredWhileChildExits = dispatcher->findHandler(layer) != nullptr; };
    layer->addChild(watch);
    (void)child;
    scene->removeChild(layer, true);
    EXPECT_FALSE(registeredWhileChildExits);
    EXPECT_EQ(dispatcher->findHandler(layer), nullptr);
}

// The one-by-one layers are asked before the standard one, and the lower priority value goes
// first: front at -5 comes before back at 0. Since back is added to the scene first, the result
// comes from the priority and not from the order of adding.
TEST_F(LayerTest, TouchesReachLayersByPriorityAndAClaimSwallowsThem)
{
    TouchLayer* front = TouchLayer::create(&log, "front");
    TouchLayer* back = TouchLayer::create(&log, "back");
    TouchLayer* widgets = TouchLayer::create(&log, "widgets");
    for (TouchLayer* layer : {front, back, widgets}) {
        layer->setTouchEnabled(true);
    }
    front->setTouchMode(kCCTouchesOneByOne);
    front->setTouchPriority(-5);
    back->setTouchMode(kCCTouchesOneByOne);
    scene->addChild(back);
    scene->addChild(front);
    scene->addChild(widgets);

    tap();
    // One claim by front keeps the touch from back and from widgets, and the end goes to front
    // alone.
    EXPECT_EQ(log, (Log{"front:began", "front:ended"}));

    log.clear();
    // With both one-by-one layers off, nothing claims the touch and it gets through to the
    // standard layer.
    front->setTouchEnabled(false);
    back->setTouchEnabled(false);
    tap();
    EXPECT_EQ(log, (Log{"widgets:Began", "widgets:Ended"})) << "standard layers get the whole set";
}

TEST_F(LayerTest, ColourLayerInitTurnsCascadingOff)
{
    struct Cascading : public CCLayerRGBA {
        // Sets both flags before init runs, so finding them false afterwards proves that init
        // itself clears them.
        Cascading()
        {
            _cascadeColorEnabled = true;
            _cascadeOpacityEnabled = true;
        }
    };
    Cascading* layer = new Cascading();
    ASSERT_TRUE(layer->init());
    EXPECT_FALSE(layer->isCascadeColorEnabled());
    EXPECT_FALSE(layer->isCascadeOpacityEnabled());
    EXPECT_FALSE(layer->isOpacityModifyRGB());

    // Opacity cascades from a cascading colour layer to a colour child.
    CCLayerRGBA* child = CCLayerRGBA::create();
    layer->addChild(child);
    layer->setCascadeOpacityEnabled(true);
    child->setCascadeOpacityEnabled(true);
    layer->setOpacity(128);
    child->setOpacity(128);
    // 128 * 128 / 255 is 64.25, which is cut to 64.
    EXPECT_EQ(child->getDisplayedOpacity(), 64);
    layer->release();
}

TEST_F(LayerTest, MultiplexShowsOneLayerAtATime)
{
    CCLayer* a = CCLayer::create();
    CCLayer* b = CCLayer::create();
    CCLayer* c = CCLayer::create();
    // The null pointer ends the argument list. The first layer is shown at once; the others wait
    // in the list without a parent.
    CCLayerMultiplex* multiplex = CCLayerMultiplex::create(a, b, nullptr);
    ASSERT_NE(multiplex, nullptr);
    EXPECT_EQ(a->getParent(), multiplex);
    EXPECT_EQ(b->getParent(), nullptr);
    multiplex->addLayer(c);
    // Adding to the list does not show the layer, so the single child is still a.
    EXPECT_EQ(multiplex->getChildrenCount(), 1u);

    multiplex->switchTo(2);
    EXPECT_EQ(a->getParent(), nullptr);
    EXPECT_EQ(c->getParent(), multiplex);

    a->retain();
    // Empties the place of the shown layer, index 2, and then shows index 0. The list is not
    // shortened, so the indices of the other layers stay valid.
    multiplex->switchToAndReleaseMe(0);
    EXPECT_EQ(multiplex->getLayers()->count(), 3u) << "the list keeps its length";
    EXPECT_EQ(a->getParent(), multiplex);
    EXPECT_FALSE(multiplex->getLayers()->containsObject(c)) << "the shown layer was released from the list";
    EXPECT_EQ(c->getParent(), nullptr);
    // Index 2 is within the list but holds no layer any more, so the call leaves a on show.
    multiplex->switchTo(2);
    EXPECT_EQ(a->getParent(), multiplex) << "the emptied place cannot be shown";
    multiplex->switchTo(9);
    EXPECT_EQ(a->getParent(), multiplex) << "an index outside the list is refused";
    a->release();

    // An array with one layer behaves like the argument list: its first entry becomes the only
    // child.
    CCArray* layers = CCArray::create(CCLayer::create(), nullptr);
    CCLayerMultiplex* fromArray = CCLayerMultiplex::createWithArray(layers);
    ASSERT_NE(fromArray, nullptr);
    EXPECT_EQ(fromArray->getChildrenCount(), 1u);
}

} // namespace
} // namespace engine2d::test
