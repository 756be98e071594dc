// A button that shows one image in place of the box: the image is scaled
// uniformly to fit the bounds and centred in them, and its opacity shows
// the states (90 disabled, 150 pressed when laid out while held, 255
// otherwise; 0 with the caption hidden or while not shown). It draws no
// primitives.
//
// The image is a sprite made at construction and held by the button until
// it is destroyed; attachment adds it to the layer at z order 1000. An image
// that cannot be loaded is named in one line on stderr, and the button is
// then a button without an image: layout has nothing to place, and it
// still takes touches and reports clicks. Main thread only.
#pragma once

#include "JexButton.h"

namespace engine2d {
class CCSprite;
}

class JexButtonImaged : public JexButton {
public:
    explicit JexButtonImaged(const char* fileName);
    ~JexButtonImaged() override;

    void draw() override;
    void layout() override;
    void setBounds(float x, float y, float width, float height) override;
    void setBounds(const engine2d::CCRect& bounds) override;
    void attachToLayer(JexLayer* layer) override;

    // Opacity of the image now (low 8 bits); the next layout sets it again.
    virtual void setImageOpacity(int opacity);

    // Null when the image could not be loaded.
    engine2d::CCSprite* getImage() const { return m_image; }

    // A retained sprite of the file with its top-left corner as anchor and
    // the opacity given, or null (after a line on stderr naming the file)
    // when the file cannot be loaded. Shared with the toggle button.
    static engine2d::CCSprite* loadImage(const char* fileName, int opacity);
    // Fits the image into the bounds and centres it, in layer coordinates
    // for a layout height of layoutHeight.
    static void placeImage(engine2d::CCSprite* image, const engine2d::CCRect& bounds, float layoutHeight);

protected:
    engine2d::CCSprite* m_image;
};
