#pragma once
// The score game made ready before its first launch, so that the first
// launch finds what every later one finds and the window's main loop is
// never held long by it: building the game for the first time means
// decoding and uploading two 1600 x 1200 backgrounds and some twenty small
// images, and the screen a launch shows while it waits needs one of them.
// The preparation does it in short steps of the main thread:
//   1. the images of the game (its scene, its controls, its score view) and
//      of the no-sound layer's screens: decoded on the texture cache's
//      loader thread, their textures made in strips of rows
//      (CCTextureCache::prepareImage, prepareStep), the backgrounds first;
//   2. the no-sound layer (the screens of a launch that waits);
//   3. the launcher's game, built but not started, one part a step
//      (prepareGameStep): the first launch starts it as it starts a game
//      it builds itself.
// An image that cannot be prepared is tried again, and fails as it always
// did, when the layer or the game is built.
//
// The caller begins it once (the window: once its home page shows) and
// calls step() from its main loop, with the GL context current, until it
// says Done. Waiting means nothing can be done now (files still being
// decoded, the audio engine, which the game's build uses, still being
// made): the caller waits a little before the next step.
//
// Threads: main thread only.

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

class SCRLSceneLauncher;

class SCRLGamePreparation {
public:
    enum class Progress {
        Worked,   // a step was done; more may follow
        Waiting,  // nothing to do now
        Done,     // everything is prepared (or the preparation was called off)
    };

    // The most bytes of an image's pixels one step uploads (256 rows of a
    // 1024-pixel-wide image; 82 rows of a background).
    static constexpr size_t kStripBytes = size_t(1) << 20;

    // Prepares the launcher's game (not owned). The game is built once
    // audioReady says so (none: at once); strips of stripBytes.
    explicit SCRLGamePreparation(SCRLSceneLauncher* launcher, std::function<bool()> audioReady = {},
                                 size_t stripBytes = kStripBytes);

    // The program's images the game and the no-sound layer use, for a game
    // scene of that height (its controls' variant), in the order they are
    // prepared. Not the lesson's own pages.
    static std::vector<std::string> imageFiles(float sceneHeight);

    // Queues the images; once only (later calls do nothing).
    void begin();
    // One short step (see the top).
    Progress step();
    bool begun() const { return m_stage != Stage::NotBegun; }
    bool done() const { return m_stage == Stage::Done; }
    // The steps that did some work so far.
    int steps() const { return m_steps; }
    // The application is ending: the images not yet made are dropped and
    // the texture cache's loader thread ends (cancelPreparedImages), with
    // the GL context current; what was built stays. Every later step says
    // Done.
    void cancel();

private:
    enum class Stage { NotBegun, Images, Layer, Game, Done };

    SCRLSceneLauncher* m_launcher;
    std::function<bool()> m_audioReady;
    size_t m_stripBytes;
    Stage m_stage = Stage::NotBegun;
    int m_steps = 0;
};
