// The container of the toolkit: keeps its children in order, draws an
// optional tinted background, hands touches down the tree and has its
// layout subclass place the children inside its content rectangle (the
// bounds less the insets). Panels are components, so they nest.
//
// A panel needs its hosting layer before anything is added to it, so a tree
// is built from the root down: the root panel is installed on the layer
// (JexLayer::setRootPanel), each panel is added to its parent before its own
// children are added to it, and a panel's settings (insets, layout options)
// are set before its children are added or before the next layout. Adding
// to a panel without a layer stops the program with an assertion naming
// "topLayer != NULL".
//
// Touch routing: a touch-down is offered to the children in order and the
// first that takes it stops the search, so where children overlap the
// earlier one wins; moves and releases are offered to all children in order
// again (a child that did not take the down refuses them through its own
// pressed flag). Every panel a touch-down reaches prints
// "(x,y) -- ID.<layer id>".
//
// Children are not owned; entries may be empty in a border panel. Main
// thread only.
#pragma once

#include "JexComponent.h"
#include "ccTypes.h"

#include <vector>

class JexPanel : public JexComponent {
public:
    JexPanel();

    // The background: a solid rectangle over the bounds in the colour
    // (intensity / divisor 1, intensity / divisor 2, intensity / divisor 3,
    // intensity) when the intensity is above 0.
    void draw() override;
    // The background, then every child that is shown, in order (later
    // children draw over earlier ones).
    void drawIfShown() override;
    // relayout.
    void layout() override;
    // Store the bounds, then doLayout (with or without a layer).
    void setBounds(float x, float y, float width, float height) override;
    void setBounds(const engine2d::CCRect& bounds) override;
    // A panel has no engine nodes.
    void attachToLayer(JexLayer* layer) override;

    bool touchDown(float x, float y) override;
    bool touchMoved(float x, float y) override;
    bool touchUp(float x, float y) override;
    // touchFinished of every child; the panel's own finished is not called.
    bool touchFinished(float x, float y) override;
    // Clears the panel's pressed flag and those of its whole subtree.
    void clearPressed() override;

    // (left + inset left, top + inset top, width - inset left - inset right,
    // height - inset top - inset bottom).
    virtual engine2d::CCRect getContentRect();
    // Appends the child, makes this panel its parent, gives it the panel's
    // layer, calls its attachToLayer, then lays the panel out.
    virtual void addComponent(JexComponent* component);
    // Places the children.
    virtual void doLayout() = 0;
    // Stored only; used at the next layout.
    virtual void setInsets(float left, float right, float top, float bottom);
    // Stored only; the fourth divisor is not used.
    virtual void setBorderColorDivisors(float red, float green, float blue, float alpha);

    // 0 or less: no background.
    void setBorderIntensity(float intensity) { m_intensity = intensity; }
    float getBorderIntensity() const { return m_intensity; }
    // The background colour the panel draws with.
    engine2d::ccColor4F getBorderColor() const;
    // doLayout when the panel has a layer, else nothing.
    void relayout();

    // The children in order (null entries are empty places).
    const std::vector<JexComponent*>& getComponents() const { return m_components; }

protected:
    // The point relative to the panel: ((x - left) / width, (y - top) / height);
    // 0 along a side of no size.
    engine2d::CCPoint normalizedPoint(float x, float y) const;

    float m_colorDivisors[4];
    float m_intensity;
    float m_insetLeft;
    float m_insetRight;
    float m_insetTop;
    float m_insetBottom;
    std::vector<JexComponent*> m_components;
};
