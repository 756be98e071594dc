// Fixture of the widget tests that make engine nodes (captions, labels,
// images): the headless GL context with a director holding a test GL view,
// a scratch folder for the PNG files the tests write, and a widget layer of
// layout height 600. attach() does what adding to a panel does: the widget
// gets the layer, attaches its nodes, takes its bounds and lays out.
#pragma once

#include "JexActionListener.h"
#include "JexComponent.h"
#include "JexLayer.h"

#include "ImageTestSupport.h"
#include "gl/TextureGLTestSupport.h"

#include "sprite_nodes/CCSprite.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace jextest {

// Records every actionPerformed, with a hook run inside the call.
class ActionLog : public JexActionListener {
public:
    void actionPerformed(JexComponent* source) override
    {
        sources.push_back(source);
        if (onAction) {
            onAction(source);
        }
    }
    std::vector<JexComponent*> sources;
    std::function<void(JexComponent*)> onAction;
};

class WidgetGLTest : public engine2d::test::TextureGLTest {
protected:
    static constexpr float kLayoutHeight = 600.f;

    void SetUp() override
    {
        TextureGLTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        layer = new JexLayer(engine2d::CCSize(200.f, kLayoutHeight));
        ASSERT_TRUE(layer->init());
    }
    void TearDown() override
    {
        if (layer) {
            layer->release();
        }
        TextureGLTest::TearDown();
    }

    void attach(JexComponent* widget, float x, float y, float width, float height)
    {
        widget->setTopLayer(layer);
        widget->attachToLayer(layer);
        widget->setBounds(x, y, width, height);
        widget->layout();
    }

    // Writes a width x height PNG of one colour into the scratch folder and
    // returns its full path.
    std::string png(const std::string& name, unsigned width, unsigned height, std::uint8_t r = 255,
                    std::uint8_t g = 0, std::uint8_t b = 0)
    {
        std::vector<std::uint8_t> pixels;
        for (unsigned i = 0; i < width * height; ++i) {
            pixels.insert(pixels.end(), {r, g, b, 255});
        }
        return resource(name, engine2d::test::makeRgbaPng(width, height, pixels));
    }

    // A press and a release at two widget-space points, through the basic
    // touch protocol.
    static void click(JexComponent* w, float downX, float downY, float upX, float upY)
    {
        w->touchDown(downX, downY);
        w->touchUp(upX, upY);
        w->touchFinished(upX, upY);
    }
    static void click(JexComponent* w, float x, float y) { click(w, x, y, x, y); }

    JexLayer* layer = nullptr;
};

} // namespace jextest
