// Scene transitions: a scene the director runs between two scenes. For its
// duration it draws the outgoing and the incoming scene while actions
// animate them, then resets both and hands the incoming scene to the
// director. Touches are dropped while it runs. Main thread only.
#pragma once

#include "ccTypes.h"
#include "layers_scenes/CCScene.h"

namespace engine2d {

class CCActionInterval;

// The tag under which the fade and cross-fade transitions add their layer
// (0xFADEFADE as a signed value).
inline constexpr int kTransitionFadeTag = static_cast<int>(0xFADEFADEu);

// Orientation of the flip transitions.
typedef enum : int {
    kOrientationLeftOver = 0,
    kOrientationRightOver = 1,
    kOrientationUpOver = 0,
    kOrientationDownOver = 1,
} tOrientation;

// The transitions that run their main action through an ease action.
class CCTransitionEaseScene {
public:
    // The action run in the place of `action`: an ease wrapping it, or
    // `action` itself.
    virtual CCActionInterval* easeActionWithAction(CCActionInterval* action) = 0;

protected:
    ~CCTransitionEaseScene() = default;
};

class CCTransitionScene : public CCScene {
public:
    CCTransitionScene();
    ~CCTransitionScene() override;

    // Null when initialisation fails (no director).
    static CCTransitionScene* create(float t, CCScene* scene);

    void draw() override;
    void onEnter() override;
    void onExit() override;
    void cleanup() override;

    virtual bool initWithDuration(float t, CCScene* scene);
    // Decides whether the incoming scene is drawn over the outgoing one.
    virtual void sceneOrder();

    // Resets both scenes and schedules the hand-over to the incoming scene.
    void finish();
    // Shows the incoming scene and hides the outgoing one.
    void hideOutShowIn();

    CCScene* getInScene() const { return m_pInScene; }
    CCScene* getOutScene() const { return m_pOutScene; }
    float getDuration() const { return m_fDuration; }
    bool isInSceneOnTop() const { return m_bIsInSceneOnTop; }
    bool isSendCleanupToScene() const { return m_bIsSendCleanupToScene; }

protected:
    // Scheduled by finish: the director switches to the incoming scene.
    void setNewScene(float dt);

    // The allocate-initialise-autorelease form every concrete create uses.
    template <typename T>
    static T* createTransition(float t, CCScene* scene)
    {
        T* transition = new T();
        if (transition->initWithDuration(t, scene)) {
            transition->autorelease();
            return transition;
        }
        delete transition;
        return nullptr;
    }

    CCScene* m_pInScene = nullptr;
    CCScene* m_pOutScene = nullptr;
    float m_fDuration = 0.0f;
    bool m_bIsInSceneOnTop = false;
    bool m_bIsSendCleanupToScene = false;
};

// A transition with a direction (the flip transitions).
class CCTransitionSceneOriented : public CCTransitionScene {
public:
    CCTransitionSceneOriented();
    ~CCTransitionSceneOriented() override;

    // Does not test the initialisation (which reports success in any case).
    static CCTransitionSceneOriented* create(float t, CCScene* scene, tOrientation orientation);

    using CCTransitionScene::initWithDuration;
    virtual bool initWithDuration(float t, CCScene* scene, tOrientation orientation);

    tOrientation getOrientation() const { return m_eOrientation; }

protected:
    // The allocate-initialise-autorelease form of the oriented creates; the
    // initialisation is not tested.
    template <typename T>
    static T* createOriented(float t, CCScene* scene, tOrientation orientation)
    {
        T* transition = new T();
        transition->initWithDuration(t, scene, orientation);
        transition->autorelease();
        return transition;
    }

    tOrientation m_eOrientation = kOrientationLeftOver;
};

// The outgoing scene turns twice and shrinks away in the first half; the
// incoming one grows back turning the other way in the second.
class CCTransitionRotoZoom : public CCTransitionScene {
public:
    static CCTransitionRotoZoom* create(float t, CCScene* scene);
    void onEnter() override;
};

// The outgoing scene shrinks and jumps out to the left; the incoming one
// jumps in from the right and grows.
class CCTransitionJumpZoom : public CCTransitionScene {
public:
    static CCTransitionJumpZoom* create(float t, CCScene* scene);
    void onEnter() override;
};

// The incoming scene moves in from the left over the still outgoing one.
class CCTransitionMoveInL : public CCTransitionScene, public CCTransitionEaseScene {
public:
    static CCTransitionMoveInL* create(float t, CCScene* scene);
    void onEnter() override;

    // The incoming scene's start position.
    virtual void placeInScene();
    // A new action that moves the incoming scene to the origin.
    virtual CCActionInterval* moveAction();
    CCActionInterval* easeActionWithAction(CCActionInterval* action) override;
};

class CCTransitionMoveInR : public CCTransitionMoveInL {
public:
    static CCTransitionMoveInR* create(float t, CCScene* scene);
    void placeInScene() override;
};

class CCTransitionMoveInT : public CCTransitionMoveInL {
public:
    static CCTransitionMoveInT* create(float t, CCScene* scene);
    void placeInScene() override;
};

class CCTransitionMoveInB : public CCTransitionMoveInL {
public:
    static CCTransitionMoveInB* create(float t, CCScene* scene);
    void placeInScene() override;
};

// Both scenes slide together, the incoming one from the left; they overlap
// by half a point so no seam shows between them.
class CCTransitionSlideInL : public CCTransitionScene, public CCTransitionEaseScene {
public:
    static CCTransitionSlideInL* create(float t, CCScene* scene);
    void onEnter() override;
    void sceneOrder() override;

    virtual void placeInScene();
    // A new action that moves a scene by the slide's displacement.
    virtual CCActionInterval* moveAction();
    CCActionInterval* easeActionWithAction(CCActionInterval* action) override;
};

class CCTransitionSlideInR : public CCTransitionSlideInL {
public:
    static CCTransitionSlideInR* create(float t, CCScene* scene);
    void sceneOrder() override;
    void placeInScene() override;
    CCActionInterval* moveAction() override;
};

class CCTransitionSlideInT : public CCTransitionSlideInL {
public:
    static CCTransitionSlideInT* create(float t, CCScene* scene);
    void sceneOrder() override;
    void placeInScene() override;
    CCActionInterval* moveAction() override;
};

class CCTransitionSlideInB : public CCTransitionSlideInL {
public:
    static CCTransitionSlideInB* create(float t, CCScene* scene);
    void sceneOrder() override;
    void placeInScene() override;
    CCActionInterval* moveAction() override;
};

// The outgoing scene shrinks about a point at a third of the width while
// the incoming one grows about a point at two thirds.
class CCTransitionShrinkGrow : public CCTransitionScene, public CCTransitionEaseScene {
public:
    static CCTransitionShrinkGrow* create(float t, CCScene* scene);
    void onEnter() override;
    CCActionInterval* easeActionWithAction(CCActionInterval* action) override;
};

// ------------------------------------------------------------------ flips
// The outgoing scene's camera turns it away in the first half, the incoming
// scene's camera turns it in in the second. The orientation picks the
// direction; the two-argument create picks the one each class names.

// Turns about the vertical axis; right over (1) by default.
class CCTransitionFlipX : public CCTransitionSceneOriented {
public:
    static CCTransitionFlipX* create(float t, CCScene* s, tOrientation o);
    static CCTransitionFlipX* create(float t, CCScene* s);
    void onEnter() override;
};

// Turns about the horizontal axis; up over (0) by default.
class CCTransitionFlipY : public CCTransitionSceneOriented {
public:
    static CCTransitionFlipY* create(float t, CCScene* s, tOrientation o);
    static CCTransitionFlipY* create(float t, CCScene* s);
    void onEnter() override;
};

// Turns about a diagonal axis; right over (1) by default.
class CCTransitionFlipAngular : public CCTransitionSceneOriented {
public:
    static CCTransitionFlipAngular* create(float t, CCScene* s, tOrientation o);
    static CCTransitionFlipAngular* create(float t, CCScene* s);
    void onEnter() override;
};

// As the flips, with the outgoing scene shrinking to half size and the
// incoming one growing back from half size.
class CCTransitionZoomFlipX : public CCTransitionSceneOriented {
public:
    static CCTransitionZoomFlipX* create(float t, CCScene* s, tOrientation o);
    static CCTransitionZoomFlipX* create(float t, CCScene* s);
    void onEnter() override;
};

class CCTransitionZoomFlipY : public CCTransitionSceneOriented {
public:
    static CCTransitionZoomFlipY* create(float t, CCScene* s, tOrientation o);
    static CCTransitionZoomFlipY* create(float t, CCScene* s);
    void onEnter() override;
};

class CCTransitionZoomFlipAngular : public CCTransitionSceneOriented {
public:
    static CCTransitionZoomFlipAngular* create(float t, CCScene* s, tOrientation o);
    static CCTransitionZoomFlipAngular* create(float t, CCScene* s);
    void onEnter() override;
};

// ------------------------------------------------------- fades and tiles

// A colour layer over both scenes fades in, the scenes swap behind it, and
// it fades out again.
class CCTransitionFade : public CCTransitionScene {
public:
    CCTransitionFade();
    ~CCTransitionFade() override;

    // Black.
    static CCTransitionFade* create(float duration, CCScene* scene);
    static CCTransitionFade* create(float duration, CCScene* scene, const ccColor3B& color);

    bool initWithDuration(float t, CCScene* scene) override;
    virtual bool initWithDuration(float t, CCScene* scene, const ccColor3B& color);

    void onEnter() override;
    void onExit() override;

    // The fade colour; its alpha is 0 (the layer starts transparent).
    const ccColor4B& getColor() const { return m_tColor; }

protected:
    ccColor4B m_tColor = {0, 0, 0, 0};
};

// A picture of the outgoing scene fades away over a picture of the incoming
// one; both pictures are taken once, when the transition enters. Without
// pictures (a render texture could not be made) it shows nothing for its
// duration and still finishes.
class CCTransitionCrossFade : public CCTransitionScene {
public:
    static CCTransitionCrossFade* create(float t, CCScene* scene);
    void draw() override;
    void onEnter() override;
    void onExit() override;
};

// The outgoing scene, drawn over the incoming one, loses its tiles one by
// one in a shuffled order.
class CCTransitionTurnOffTiles : public CCTransitionScene, public CCTransitionEaseScene {
public:
    static CCTransitionTurnOffTiles* create(float t, CCScene* scene);
    void onEnter() override;
    void sceneOrder() override;
    CCActionInterval* easeActionWithAction(CCActionInterval* action) override;
};

// The whole picture splits into three columns that slide apart; the scenes
// swap and the columns slide back together.
class CCTransitionSplitCols : public CCTransitionScene, public CCTransitionEaseScene {
public:
    static CCTransitionSplitCols* create(float t, CCScene* scene);
    void onEnter() override;
    // One half of the split (half the duration).
    virtual CCActionInterval* splitAction();
    CCActionInterval* easeActionWithAction(CCActionInterval* action) override;
};

// As the columns, with three rows.
class CCTransitionSplitRows : public CCTransitionSplitCols {
public:
    static CCTransitionSplitRows* create(float t, CCScene* scene);
    CCActionInterval* splitAction() override;
};

// The outgoing scene, drawn over the incoming one, fades out tile by tile
// from the bottom left towards the top right.
class CCTransitionFadeTR : public CCTransitionScene, public CCTransitionEaseScene {
public:
    static CCTransitionFadeTR* create(float t, CCScene* scene);
    void onEnter() override;
    void sceneOrder() override;
    // The tile action over a grid of the given size.
    virtual CCActionInterval* tileAction(const CCSize& size);
    CCActionInterval* easeActionWithAction(CCActionInterval* action) override;
};

// From the top right towards the bottom left.
class CCTransitionFadeBL : public CCTransitionFadeTR {
public:
    static CCTransitionFadeBL* create(float t, CCScene* scene);
    CCActionInterval* tileAction(const CCSize& size) override;
};

// From the bottom upwards.
class CCTransitionFadeUp : public CCTransitionFadeTR {
public:
    static CCTransitionFadeUp* create(float t, CCScene* scene);
    CCActionInterval* tileAction(const CCSize& size) override;
};

// From the top downwards.
class CCTransitionFadeDown : public CCTransitionFadeTR {
public:
    static CCTransitionFadeDown* create(float t, CCScene* scene);
    CCActionInterval* tileAction(const CCSize& size) override;
};

} // namespace engine2d
