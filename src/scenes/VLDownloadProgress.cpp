/*
 * Keeps one atomic fraction and turns it into a bar: reports only store the number, and each draw
 * loads it once and hands it, with the size taken from the scene, to static helpers that touch no
 * member.
 */
#include "VLDownloadProgress.h"

#include "draw_nodes/CCDrawingPrimitives.h"
#include "layers_scenes/CCScene.h"

using namespace engine2d;

VLDownloadProgress::VLDownloadProgress()
{
    m_scene = CCScene::create();
    if (m_scene) {
        m_size = m_scene->getContentSize();
        m_scene->addChild(this);
    }
}

VLDownloadProgress::~VLDownloadProgress() = default;

// The stored pointer holds no reference, so it is only compared with the current parent before it
// is given out; a layer taken out of its scene answers null.
CCScene* VLDownloadProgress::getScene() { return m_scene && getParent() == m_scene ? m_scene : nullptr; }

void VLDownloadProgress::progressChanged(int, float fraction, std::string) { m_fraction.store(fraction); }

void VLDownloadProgress::setFraction(float fraction) { m_fraction.store(fraction); }

float VLDownloadProgress::getFraction() const { return m_fraction.load(); }

VLDownloadProgress::Bar VLDownloadProgress::barFor(const CCSize& size, float fraction)
{
    const float w = size.width;
    const float h = size.height;
    Bar bar;
    bar.outlineOrigin = CCPoint(0.1f * w, 0.5f * h);
    bar.outlineCorner = CCPoint(0.9f * w, 0.55f * h);
    // The fill is thinner than the outline: at 1000 x 600 and fraction 0.5 the outline spans x 100
    // to 900 and y 300 to 330, the fill x 100 to 500 and y 306 to 324.
    bar.fillOrigin = CCPoint(0.1f * w, 0.51f * h);
    bar.fillCorner = CCPoint(0.1f * w + 0.8f * w * fraction, 0.54f * h);
    return bar;
}

void VLDownloadProgress::draw() { drawBar(m_size, m_fraction.load()); }

void VLDownloadProgress::drawBar(const CCSize& size, float fraction)
{
    const Bar bar = barFor(size, fraction);
    ccDrawColor4F(1.0f, 1.0f, 1.0f, 1.0f);
    ccDrawRect(bar.outlineOrigin, bar.outlineCorner);
    ccDrawSolidRect(bar.fillOrigin, bar.fillCorner, ccColor4F{1.0f, 1.0f, 1.0f, 0.8f});
}
