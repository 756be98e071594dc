/*
 * Keeps one sprite per state and shows the current state purely through opacity, so changing state
 * neither adds nor removes nodes. Clicks, state changes and new bounds all end in layout, which
 * places each sprite and works out its opacity from the shown, locked, pressed and label flags.
 * The layout calls are qualified with the class name, so they run this version even if a subclass
 * overrides it.
 */
#include "JexToggleButton.h"

#include "JexButtonImaged.h"
#include "JexLayer.h"

#include "sprite_nodes/CCSprite.h"

using engine2d::CCRect;
using engine2d::CCSprite;

static constexpr int kWidgetNodeZOrder = 1000;

JexToggleButton::JexToggleButton(const std::vector<std::string>& imageNames)
    : m_imagesMade(false), m_state(0), m_autoCycle(true), m_locked(false)
{
    makeImages(imageNames);
}

JexToggleButton::JexToggleButton(std::initializer_list<const char*> imageNames)
    : m_imagesMade(false), m_state(0), m_autoCycle(true), m_locked(false)
{
    std::vector<std::string> names;
    for (const char* name : imageNames) {
        // A std::string must not be built from a null pointer, so a null name becomes an empty one
        // and keeps its place in the list.
        names.emplace_back(name ? name : "");
    }
    makeImages(names);
}

void JexToggleButton::makeImages(const std::vector<std::string>& imageNames)
{
    for (size_t i = 0; i < imageNames.size(); ++i) {
        // A null result is stored too, so that an image's index stays equal to its state.
        m_stateImages.push_back(JexButtonImaged::loadImage(imageNames[i].c_str(), i == 0 ? 255 : 0));
    }
    m_imagesMade = true;
    JexToggleButton::layout();
}

JexToggleButton::~JexToggleButton()
{
    for (CCSprite* image : m_stateImages) {
        if (image) {
            image->release();
        }
    }
}

void JexToggleButton::draw() {}

void JexToggleButton::layout()
{
    if (!m_topLayer) {
        return;
    }
    const float h = m_topLayer->getLayoutSize().height;
    const bool shown = isShown();
    for (size_t i = 0; i < m_stateImages.size(); ++i) {
        CCSprite* image = m_stateImages[i];
        if (!image) {
            continue;
        }
        JexButtonImaged::placeImage(image, m_bounds, h);
        std::uint8_t opacity = 255;
        // The order of the tests sets the priority: a locked toggle gets 90 even while pressed.
        if (!shown) {
            opacity = 0;
        } else if (m_locked) {
            opacity = 90;
        } else if (i != m_state) {
            opacity = 0;
        } else if (m_pressed) {
            opacity = 150;
        }
        if (m_labelHidden) {
            opacity = 0;
        }
        image->setOpacity(opacity);
    }
}

void JexToggleButton::setBounds(float x, float y, float width, float height)
{
    JexComponent::setBounds(x, y, width, height);
    JexToggleButton::layout();
}

void JexToggleButton::setBounds(const CCRect& bounds)
{
    JexComponent::setBounds(bounds);
    JexToggleButton::layout();
}

void JexToggleButton::attachToLayer(JexLayer* layer)
{
    if (!layer) {
        return;
    }
    for (CCSprite* image : m_stateImages) {
        if (image) {
            layer->addChild(image, kWidgetNodeZOrder);
        }
    }
}

void JexToggleButton::clicked(float x, float y)
{
    // The state advances before the listener is told, so the listener reads the new one. The
    // layout at the end picks up flags the listener may have changed, such as the lock.
    if (m_autoCycle && !m_locked) {
        nextState();
    }
    JexButton::clicked(x, y);
    JexToggleButton::layout();
}

void JexToggleButton::setDisabled(bool disabled)
{
    setStateLocked(disabled);
}

void JexToggleButton::setState(unsigned int n)
{
    // Without images there is only state 0.
    m_state = m_stateImages.empty() ? 0u : static_cast<unsigned int>(n % m_stateImages.size());
    JexToggleButton::layout();
}

void JexToggleButton::nextState()
{
    setState(m_state + 1);
}
