/*
 * Keeps a node's components in a dictionary that is created on the first add. Adding sets the
 * owner before onEnter, and removal clears it after onExit, so both hooks can reach the node. The
 * cleared owner is also how visit recognises a component that was removed while it was running.
 */
#include "support/component/CCComponentContainer.h"

#include "base_nodes/CCNode.h"
#include "ccMacros.h"
#include "cocoa/CCArray.h"
#include "cocoa/CCDictionary.h"
#include "support/component/CCComponent.h"

#include <vector>

namespace engine2d {

CCComponentContainer::CCComponentContainer(CCNode* pNode) : m_pComponents(nullptr), m_pOwner(pNode) {}

CCComponentContainer::~CCComponentContainer()
{
    CC_SAFE_RELEASE(m_pComponents);
}

void CCComponentContainer::alloc()
{
    if (!m_pComponents) {
        m_pComponents = CCDictionary::create();
        m_pComponents->retain();
    }
}

CCComponent* CCComponentContainer::get(const char* pName) const
{
    if (!pName || !m_pComponents || m_pComponents->count() == 0) {
        return nullptr;
    }
    // The cast gives null for a stored object that is not a component.
    return dynamic_cast<CCComponent*>(m_pComponents->objectForKey(std::string(pName)));
}

bool CCComponentContainer::add(CCComponent* pCom)
{
    if (!pCom) {
        return false;
    }
    alloc();
    // Checked before the owner is set, so a refused component keeps its old owner and hears
    // nothing.
    if (get(pCom->getName())) {
        return false;
    }
    pCom->setOwner(m_pOwner);
    m_pComponents->setObject(pCom, std::string(pCom->getName()));
    pCom->onEnter();
    return true;
}

bool CCComponentContainer::remove(const char* pName)
{
    if (!m_pComponents || !pName) {
        return false;
    }
    CCComponent* com = get(pName);
    if (!com) {
        return false;
    }
    // Kept alive until its owner is cleared.
    com->retain();
    // The component is still in the dictionary and still has its owner while onExit runs.
    com->onExit();
    com->setOwner(nullptr);
    m_pComponents->removeObjectForKey(std::string(pName));
    com->release();
    return true;
}

bool CCComponentContainer::remove(CCComponent* pCom)
{
    if (!m_pComponents) {
        return false;
    }
    CCDictElement* element = nullptr;
    CCDICT_FOREACH(m_pComponents, element)
    {
        // Compared by pointer, so a component renamed since it was added is still found.
        if (element->getObject() == pCom) {
            pCom->retain();
            pCom->onExit();
            pCom->setOwner(nullptr);
            m_pComponents->removeObjectForElement(element);
            pCom->release();
            break;
        }
    }
    return true;
}

void CCComponentContainer::removeAll()
{
    if (!m_pComponents) {
        return;
    }
    CCDictElement* element = nullptr;
    CCDICT_FOREACH(m_pComponents, element)
    {
        CCComponent* com = static_cast<CCComponent*>(element->getObject());
        // The dictionary's reference is taken over, then released last.
        com->retain();
        // Unlike the single removals, the entry goes first, so onExit can no longer find this
        // component by name.
        m_pComponents->removeObjectForElement(element);
        com->onExit();
        com->setOwner(nullptr);
        com->release();
    }
    if (m_pOwner) {
        m_pOwner->unscheduleUpdate();
    }
}

void CCComponentContainer::visit(float fDelta)
{
    if (!m_pComponents || m_pComponents->count() == 0) {
        return;
    }
    // A snapshot of the components, each kept alive through its update, so
    // an update may remove components of this container.
    std::vector<CCComponent*> snapshot;
    snapshot.reserve(m_pComponents->count());
    CCDictElement* element = nullptr;
    CCDICT_FOREACH(m_pComponents, element)
    {
        CCComponent* com = static_cast<CCComponent*>(element->getObject());
        com->retain();
        snapshot.push_back(com);
    }
    for (CCComponent* com : snapshot) {
        // An earlier update in this pass may have removed this component, which cleared its owner;
        // it is then skipped.
        if (com->getOwner() == m_pOwner) {
            com->update(fDelta);
        }
    }
    // Released only after the last update, since the loop above still reads the owner of removed
    // components.
    for (CCComponent* com : snapshot) {
        com->release();
    }
}

bool CCComponentContainer::isEmpty() const
{
    return !m_pComponents || m_pComponents->count() == 0;
}

} // namespace engine2d
