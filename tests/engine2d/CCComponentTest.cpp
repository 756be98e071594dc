// Components and their container, alone and through a node.
#include "NodeTestSupport.h"

#include "support/component/CCComponent.h"
#include "support/component/CCComponentContainer.h"

#include <functional>

namespace engine2d::test {
namespace {

// The components' own suite name, so that ctest -R Component finds these tests.
class ComponentTest : public NodeTest {};

// Writes each call it receives to the test's log, so that one comparison checks both which hooks
// ran and in what order. The log is borrowed and must outlive the component, since onExit still
// writes to it when a container lets go.
class ProbeComponent : public CCComponent {
public:
    ProbeComponent(Log* log, const char* name) : m_log(log) { setName(name); }
    static ProbeComponent* create(Log* log, const char* name)
    {
        auto* c = new ProbeComponent(log, name);
        c->autorelease();
        return c;
    }
    void onEnter() override { m_log->push_back(std::string("enter:") + getName()); }
    void onExit() override { m_log->push_back(std::string("exit:") + getName()); }
    void update(float dt) override
    {
        m_log->push_back(std::string("update:") + getName());
        lastDt = dt;
        // Runs after the log entry and last in the method, so whatever the hook removes is logged
        // after this component's own update, and no member is touched once the hook returns.
        if (hook) {
            hook(this);
        }
    }
    std::function<void(ProbeComponent*)> hook;
    float lastDt = 0.0f;

private:
    Log* m_log;
};

TEST_F(ComponentTest, ANewContainerIsEmpty)
{
    CCNode* node = CCNode::create();
    CCComponentContainer container(node);
    EXPECT_TRUE(container.isEmpty());
    EXPECT_EQ(container.get("x"), nullptr);
    EXPECT_EQ(container.get(nullptr), nullptr);
    EXPECT_FALSE(container.remove("x"));
    // Allocating ahead of the first add must not make the container count as filled.
    container.alloc();
    EXPECT_TRUE(container.isEmpty());
    CCComponent* plain = CCComponent::create();
    EXPECT_TRUE(plain->isEnabled());
    EXPECT_STREQ(plain->getName(), "");
}

TEST_F(ComponentTest, AddAndRemoveByNameCallTheHooksAndSetTheOwner)
{
    CCNode* node = CCNode::create();
    auto* move = ProbeComponent::create(&log, "move");
    ASSERT_TRUE(node->addComponent(move));
    EXPECT_EQ(move->getOwner(), node);
    EXPECT_EQ(node->getComponent("move"), move);

    // The refused twin gets no owner and no onEnter, which is why the log compared below holds a
    // single enter entry.
    auto* twin = ProbeComponent::create(&log, "move");
    EXPECT_FALSE(node->addComponent(twin)) << "the name is taken";
    EXPECT_EQ(twin->getOwner(), nullptr);
    EXPECT_EQ(node->getComponent("move"), move);

    EXPECT_FALSE(node->removeComponent("mov")) << "a prefix finds nothing";
    EXPECT_FALSE(node->removeComponent("moves")) << "nor an extension";
    move->retain();
    // The count covers the pool, the container and the retain above, so it falls from 3 to 2 on
    // removal.
    const unsigned int held = move->retainCount();
    EXPECT_TRUE(node->removeComponent("move"));
    EXPECT_EQ(move->getOwner(), nullptr);
    EXPECT_EQ(move->retainCount(), held - 1) << "the container's reference is gone";
    EXPECT_EQ(log, (Log{"enter:move", "exit:move"}));
    move->release();
}

TEST_F(ComponentTest, RemoveByComponentAnswersTrueEvenWhenAbsent)
{
    CCNode* node = CCNode::create();
    auto* a = ProbeComponent::create(&log, "a");
    auto* stranger = ProbeComponent::create(&log, "s");
    // The answer depends on whether anything was ever added: false here, but true for the stranger
    // below, once adding a has created the dictionary.
    EXPECT_FALSE(node->removeComponent(a)) << "no dictionary yet";
    node->addComponent(a);
    EXPECT_TRUE(node->removeComponent(stranger));
    EXPECT_EQ(node->getComponent("a"), a);
    EXPECT_TRUE(node->removeComponent(a));
    EXPECT_EQ(node->getComponent("a"), nullptr);
}

TEST_F(ComponentTest, ComponentsAreUpdatedThroughTheNodesScheduledUpdate)
{
    CCNode* node = CCNode::create();
    auto* a = ProbeComponent::create(&log, "a");
    auto* b = ProbeComponent::create(&log, "b");
    node->addComponent(a);
    node->addComponent(b);
    b->setEnabled(false);
    // Entered by hand, as the node belongs to no running scene; the cleanup() and onExit() at the
    // end undo this.
    node->onEnter();
    log.clear();
    frame(0.1f);
    EXPECT_TRUE(log.empty()) << "adding a component schedules nothing";

    node->scheduleUpdate();
    frame(0.2f);
    EXPECT_EQ(log, (Log{"update:a", "update:b"})) << "in the order added, disabled ones too";
    EXPECT_FLOAT_EQ(a->lastDt, 0.2f);

    log.clear();
    node->removeAllComponents();
    EXPECT_EQ(log, (Log{"exit:a", "exit:b"}));
    EXPECT_EQ(a->getOwner(), nullptr);
    log.clear();
    // The node is still running, so a surviving schedule would add "update:c" to the log in the
    // next frame.
    node->addComponent(ProbeComponent::create(&log, "c"));
    frame(0.1f);
    EXPECT_EQ(log, (Log{"enter:c"})) << "removeAll unscheduled the node's update";
    node->cleanup();
    node->onExit();
}

TEST_F(ComponentTest, AnUpdateMayRemoveComponentsOfItsContainer)
{
    CCNode* node = CCNode::create();
    // Held by the container alone.
    auto* a = new ProbeComponent(&log, "a");
    auto* b = new ProbeComponent(&log, "b");
    auto* c = new ProbeComponent(&log, "c");
    for (ProbeComponent* com : {a, b, c}) {
        node->addComponent(com);
        // Gives up the reference from new, which leaves the container as the only holder.
        com->release();
    }
    // Removes the next component and then the running one. The walk has to survive both: b is
    // never updated, c still is, and a must stay alive until its hook returns, because the hook is
    // a member of a.
    a->hook = [node](ProbeComponent* self) {
        node->removeComponent("b");
        node->removeComponent(self);
    };
    log.clear();
    node->update(0.1f);
    EXPECT_EQ(log, (Log{"update:a", "exit:b", "exit:a", "update:c"}));
    EXPECT_EQ(node->getComponent("c"), c);
}

TEST_F(ComponentTest, ANodeRemovesItsComponentsWhenDestroyed)
{
    // Made with new and not autoreleased, so the release() below destroys the node at once and the
    // log can be checked right after it.
    auto* node = new CCNode();
    auto* a = ProbeComponent::create(&log, "a");
    a->retain();
    node->addComponent(a);
    node->release();
    EXPECT_EQ(log, (Log{"enter:a", "exit:a"}));
    EXPECT_EQ(a->getOwner(), nullptr);
    a->release();
}

} // namespace
} // namespace engine2d::test
