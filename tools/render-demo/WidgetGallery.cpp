/*
 * Assembles a layer of sample widgets and reports on stdout what they send to their listeners. The
 * builder first writes small generated PNG files into a scratch folder, because the image widgets
 * are constructed from file paths, and deletes the folder when the last widget is in place.
 * Widgets are allocated through one helper that keeps them in a list, then handed to a root panel
 * together with a fixed rectangle. A single listener object serves the widgets that report, and
 * finds the name to print by looking up the sender's address.
 */
#include "WidgetGallery.h"

#include "JexActionListener.h"
#include "JexBorderPanel.h"
#include "JexButton.h"
#include "JexButtonImaged.h"
#include "JexCheckButton.h"
#include "JexLabel.h"
#include "JexLayer.h"
#include "JexScaledSlider.h"
#include "JexToggleButton.h"
#include "JexValueListener.h"

#include "textures/CCImage.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <map>
#include <string>
#include <utility>
#include <vector>

using namespace engine2d;

namespace widgetgallery {
namespace {

// Places each child at the rectangle it was added with, relative to the
// panel's own bounds.
class FixedPanel : public JexBorderPanel {
public:
    // Only records the rectangle; the component gets its bounds when doLayout runs. The entry is
    // stored before the base class learns of the child, so a layout started from addComponent
    // would already find it.
    void add(JexComponent* component, const CCRect& place)
    {
        m_places.emplace_back(component, place);
        JexPanel::addComponent(component);
    }
    void doLayout() override
    {
        // Sizes are taken as given, without scaling or clipping. With the panel's origin at (5,
        // 7), a place of (10, 10, 90, 30) becomes (15, 17, 90, 30). Bounds are set before the
        // child's own layout, which may depend on them.
        for (const auto& [component, p] : m_places) {
            component->setBounds(
                CCRect(m_bounds.origin.x + p.origin.x, m_bounds.origin.y + p.origin.y, p.size.width, p.size.height));
            component->layout();
        }
    }

private:
    // Plain pointers that this panel does not delete. A component added twice would be placed
    // twice, the later rectangle winning.
    std::vector<std::pair<JexComponent*, CCRect>> m_places;
};

// Prints what the widgets report, by the names they were given.
class Printer : public JexActionListener, public JexValueListener {
public:
    void name(JexComponent* widget, const char* name) { m_names[widget] = name; }

    // The runtime type of the sender picks the wording. Whatever is neither a toggle nor a check
    // box, image buttons included, is reported as clicked.
    void actionPerformed(JexComponent* source) override
    {
        const char* n = nameOf(source);
        if (auto* toggle = dynamic_cast<JexToggleButton*>(source)) {
            std::printf("gallery: toggle %s state %u\n", n, toggle->getState());
        } else if (auto* check = dynamic_cast<JexCheckButton*>(source)) {
            std::printf("gallery: check %s %s\n", n, check->isChecked() ? "on" : "off");
        } else {
            std::printf("gallery: clicked %s\n", n);
        }
        // Output to a pipe or file is block buffered, so without the flush a reader there would
        // not see the line as it happens.
        std::fflush(stdout);
    }
    void valueChanged(JexComponent* source, double value) override
    {
        std::printf("gallery: slider %s %g\n", nameOf(source), value);
        std::fflush(stdout);
    }

private:
    // Uses find, not operator[], so an unnamed widget gives "?" without adding an entry. The
    // pointer returned belongs to the stored string and holds until that widget is renamed.
    const char* nameOf(JexComponent* widget) const
    {
        auto it = m_names.find(widget);
        return it == m_names.end() ? "?" : it->second.c_str();
    }
    std::map<JexComponent*, std::string> m_names;
};

// Widgets, panels and the printer are never destroyed, as a host's are
// not; the lists are never destroyed either, so they stay reachable.
std::vector<JexComponent*>& widgets()
{
    static auto* all = new std::vector<JexComponent*>();
    return *all;
}

template <typename T, typename... Args>
T* make(Args&&... args)
{
    T* widget = new T(std::forward<Args>(args)...);
    widgets().push_back(widget);
    return widget;
}

// Expects width * height * 4 bytes of RGBA, top row first. The save is skipped when the image
// cannot be set up, and the image is released either way.
bool writePng(const std::string& path, unsigned width, unsigned height, const std::vector<std::uint8_t>& rgba)
{
    auto* image = new CCImage();
    // The input is const, so the image is given a writable copy.
    std::vector<std::uint8_t> pixels = rgba;
    const bool ok = image->initWithImageData(pixels.data(), static_cast<int>(pixels.size()), CCImage::kFmtRawData,
                                             static_cast<int>(width), static_cast<int>(height), 8) &&
                    image->saveToFile(path.c_str(), false);
    image->release();
    if (!ok) {
        std::fprintf(stderr, "widgets: %s was not written\n", path.c_str());
    }
    return ok;
}

// A disc of the colour on a transparent square, with a white rim.
std::vector<std::uint8_t> disc(unsigned size, std::uint8_t r, std::uint8_t g, std::uint8_t b)
{
    std::vector<std::uint8_t> rgba;
    // The centre lies between pixels for an even size: 40 gives 19.5. Along row 19, x = 0 is about
    // 19.51 away and stays transparent, x = 1 and 2 are further than 17.5 and form the rim, and x
    // = 3 is the first coloured pixel.
    const float c = (static_cast<float>(size) - 1.f) / 2.f;
    for (unsigned y = 0; y < size; ++y) {
        for (unsigned x = 0; x < size; ++x) {
            const float d = std::hypot(static_cast<float>(x) - c, static_cast<float>(y) - c);
            if (d > c) {
                rgba.insert(rgba.end(), {0, 0, 0, 0});
            } else if (d > c - 2.f) {
                rgba.insert(rgba.end(), {255, 255, 255, 255});
            } else {
                rgba.insert(rgba.end(), {r, g, b, 255});
            }
        }
    }
    return rgba;
}

// A 60 x 30 orange-to-yellow bar with a dark triangle pointing right.
std::vector<std::uint8_t> playBar()
{
    std::vector<std::uint8_t> rgba;
    for (unsigned y = 0; y < 30; ++y) {
        for (unsigned x = 0; x < 60; ++x) {
            const int dy = std::abs(static_cast<int>(y) - 15);
            // The half-height shrinks with integer division: 10 at x = 22 (rows 6 to 24), 1 at x =
            // 38 (row 15 alone) and 0 at x = 39, which draws nothing. The test x < 40 must come
            // first, since 40 - x is unsigned and would wrap.
            const bool triangle = x >= 22 && x < 40 && dy < static_cast<int>(40 - x) * 10 / 18;
            if (triangle) {
                rgba.insert(rgba.end(), {40, 20, 0, 255});
            } else {
                // Green runs from 120 to 238 at x = 59, so it fits a byte; a wider bar would need
                // a smaller step.
                rgba.insert(rgba.end(), {255, static_cast<std::uint8_t>(120 + x * 2), 0, 255});
            }
        }
    }
    return rgba;
}

} // namespace

// Each call creates a new set of widgets. The layer is autoreleased, so the caller must add it to
// a parent or retain it before the pool drains.
CCLayer* buildWidgetGallery()
{
    auto* layer = new JexLayer(CCSize(kGalleryWidth, kGalleryHeight));
    layer->init();
    layer->setTouchEnabled(true);
    layer->autorelease();

    std::string folder = (std::filesystem::temp_directory_path() / "widget-gallery-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so the file paths below may be formed only after
    // this call. On failure the gallery is still built, with paths to files that were never
    // written.
    const bool haveFolder = mkdtemp(folder.data()) != nullptr;
    if (!haveFolder) {
        std::fprintf(stderr, "widgets: no scratch folder; the images are missing\n");
    }
    const std::string play = folder + "/play.png";
    const std::string states[] = {folder + "/red.png", folder + "/green.png", folder + "/blue.png"};
    if (haveFolder) {
        writePng(play, 60, 30, playBar());
        writePng(states[0], 40, 40, disc(40, 220, 40, 40));
        writePng(states[1], 40, 40, disc(40, 40, 200, 60));
        writePng(states[2], 40, 40, disc(40, 50, 90, 230));
    }

    // Shared by all calls, so the names of earlier galleries stay known.
    static auto* printer = new Printer();
    auto* root = make<FixedPanel>();
    root->setBorderIntensity(0.3f);
    root->setBorderColorDivisors(2.1f, 2.1f, 1.4f, 0.f);
    layer->setRootPanel(root);

    // Push buttons.
    const char* buttonNames[] = {"Play", "Held", "Off"};
    for (int i = 0; i < 3; ++i) {
        auto* button = make<JexButton>();
        root->add(button, CCRect(10.f + 100.f * static_cast<float>(i), 10, 90, 30));
        button->setText(buttonNames[i]);
        button->setActionListener(printer);
        printer->name(button, buttonNames[i]);
        if (i == 1) {
            // The point lies inside this button's rectangle, x 110 to 200 and y 10 to 40; keep the
            // two in step if the button moves.
            button->touchDown(150, 25); // drawn pressed until a release
        } else if (i == 2) {
            button->setDisabled(true);
        }
        button->layout();
    }

    // Image buttons: plain, disabled, missing image.
    const std::string missing = folder + "/missing.png";
    const std::string* imageNames[] = {&play, &play, &missing};
    const char* imageButtonNames[] = {"Image", "ImageOff", "NoImage"};
    for (int i = 0; i < 3; ++i) {
        auto* button = make<JexButtonImaged>(imageNames[i]->c_str());
        root->add(button, CCRect(10.f + 52.f * static_cast<float>(i), 50, 48, 30));
        button->setActionListener(printer);
        printer->name(button, imageButtonNames[i]);
        if (i == 1) {
            button->setDisabled(true);
            button->layout();
        }
    }

    // Toggles of three states: at 0, at 2, locked.
    const char* toggleNames[] = {"Mode", "Voice", "Locked"};
    for (int i = 0; i < 3; ++i) {
        // Each toggle gets its own list of the paths, in the order red, green, blue.
        auto* toggle = make<JexToggleButton>(std::vector<std::string>(std::begin(states), std::end(states)));
        root->add(toggle, CCRect(170.f + 50.f * static_cast<float>(i), 50, 40, 30));
        toggle->setActionListener(printer);
        printer->name(toggle, toggleNames[i]);
        if (i == 1) {
            toggle->setState(2);
        } else if (i == 2) {
            toggle->setStateLocked(true);
            toggle->layout();
        }
    }

    // Check boxes.
    const char* checkNames[] = {"Loop", "Click", "Lock"};
    for (int i = 0; i < 3; ++i) {
        auto* check = make<JexCheckButton>(checkNames[i]);
        root->add(check, CCRect(10.f + 100.f * static_cast<float>(i), 90, 95, 30));
        check->setActionListener(printer);
        printer->name(check, checkNames[i]);
        check->setChecked(i > 0);
        // Locked only after its checked state is set, so the lock cannot get in the way of it.
        check->setLocked(i == 2);
        check->layout();
    }

    // Labels, one per alignment, each in its own third.
    const char* labelTexts[] = {"Left", "Centre", "Right"};
    const ccColor3B labelColours[] = {{255, 255, 255}, {255, 220, 120}, {140, 220, 255}};
    for (int i = 0; i < 3; ++i) {
        auto* label = make<JexLabel>(labelTexts[i]);
        if (i == 1) {
            label->alignCenter();
        } else if (i == 2) {
            label->alignRight();
        }
        label->setFontSize(16);
        label->setColor(labelColours[i]);
        root->add(label, CCRect(10.f + 100.f * static_cast<float>(i), 128, 100, 24));
    }

    // Sliders: the live one, a highlighted one showing a display value, and
    // one of no range.
    auto* tempo = make<JexScaledSlider>();
    // The range comes before the value that must lie in it. 120 is on the step grid: 30 + 18 * 5.
    tempo->setRange(30, 280, 5);
    tempo->setSnapToStep(true);
    tempo->setValue(120);
    // Attached after setValue, so the starting value is not printed.
    tempo->setValueListener(printer);
    printer->name(tempo, "Tempo");
    root->add(tempo, CCRect(10, 160, 300, 30));

    auto* shown = make<JexScaledSlider>();
    shown->setRange(0, 10, 1);
    shown->setValue(2);
    // Differs from the value 2, so the drawing can tell the two apart.
    shown->setDisplayValue(8);
    shown->setHighlighted(true);
    shown->setValueListener(printer);
    printer->name(shown, "Shown");
    root->add(shown, CCRect(10, 200, 145, 24));

    auto* empty = make<JexScaledSlider>();
    // Both ends are equal, so a position computed as a fraction of the range would have zero as
    // its divisor.
    empty->setRange(0, 0, 1);
    empty->setValueListener(printer);
    printer->name(empty, "Empty");
    root->add(empty, CCRect(165, 200, 145, 24));

    // Must stay after the last widget built from a path. The error_code overload reports failure
    // without throwing, and a failed removal merely leaves the folder behind.
    if (haveFolder) {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    return layer;
}

} // namespace widgetgallery
