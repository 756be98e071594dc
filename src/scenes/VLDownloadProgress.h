#pragma once
// An engine layer that shows the progress of a download as a horizontal
// bar in an engine scene of its own: a white outline across the middle of
// the window and a fill that grows with the share done.
//
// Threads: progressChanged and setFraction may be called on the thread that
// runs the download; the fraction is stored atomically and read by draw on
// the main thread. Everything else is main thread only.

#include "VLCacheProgressListener.h"
#include "cocoa/CCGeometry.h"
#include "layers_scenes/CCLayer.h"

#include <atomic>
#include <string>

namespace engine2d {
class CCScene;
}

class VLDownloadProgress : public engine2d::CCLayer, public VLCacheProgressListener {
public:
    // The corners of the outline and of the fill, in the layer's points.
    struct Bar {
        engine2d::CCPoint outlineOrigin;
        engine2d::CCPoint outlineCorner;
        engine2d::CCPoint fillOrigin;
        engine2d::CCPoint fillCorner;
    };

    // Creates the layer's scene (of the window size), takes the scene's size
    // as the drawing area and joins the scene as its child; the scene then
    // holds the layer, and whoever runs the scene keeps it.
    VLDownloadProgress();
    ~VLDownloadProgress() override;

    void draw() override;
    // The fraction becomes the share done; the other values are not read.
    void progressChanged(int unused, float fraction, std::string name) override;
    void setFraction(float fraction);
    float getFraction() const;
    // The scene that holds the layer (null once that scene is gone).
    engine2d::CCScene* getScene();
    // The drawing area.
    engine2d::CCSize getSize() const { return m_size; }

    // The bar for a drawing area and a fraction: the outline from
    // (0.1 W, 0.5 H) to (0.9 W, 0.55 H), the fill from (0.1 W, 0.51 H) to
    // (0.1 W + 0.8 W x fraction, 0.54 H). The fraction is not limited: above
    // 1 the fill runs past the outline.
    static Bar barFor(const engine2d::CCSize& size, float fraction);
    // Draws that bar (the layer's draw; other screens that show a download
    // draw theirs with it): the outline in white, the fill in white at 0.8.
    static void drawBar(const engine2d::CCSize& size, float fraction);

private:
    engine2d::CCSize m_size;
    std::atomic<float> m_fraction{0.0f};
    // Not retained: the scene holds the layer, not the other way round.
    engine2d::CCScene* m_scene = nullptr;
};
