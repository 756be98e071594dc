/*
 * Supplies the do-nothing defaults a derived component overrides, plus the owner, name and enabled
 * flag it carries.
 */
#include "support/component/CCComponent.h"

namespace engine2d {

CCComponent::CCComponent() : m_pOwner(nullptr), m_bEnabled(true) {}

CCComponent::~CCComponent() = default;

CCComponent* CCComponent::create()
{
    CCComponent* component = new CCComponent();
    // Autorelease waits until init succeeds, so a failed object can be deleted directly.
    if (component->init()) {
        component->autorelease();
        return component;
    }
    delete component;
    return nullptr;
}

void CCComponent::update(float delta)
{
    (void)delta;
}

bool CCComponent::init()
{
    return true;
}

void CCComponent::onEnter() {}

void CCComponent::onExit() {}

bool CCComponent::serialize(void* r)
{
    (void)r;
    return true;
}

bool CCComponent::isEnabled() const
{
    return m_bEnabled;
}

void CCComponent::setEnabled(bool b)
{
    m_bEnabled = b;
}

const char* CCComponent::getName() const
{
    return m_strName.c_str();
}

// Null is stored as an empty name. A container keeps the key used at add, so renaming later does
// not move the entry.
void CCComponent::setName(const char* pName)
{
    m_strName = pName ? pName : "";
}

CCNode* CCComponent::getOwner() const
{
    return m_pOwner;
}

void CCComponent::setOwner(CCNode* pOwner)
{
    m_pOwner = pOwner;
}

} // namespace engine2d
