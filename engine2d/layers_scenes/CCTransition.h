// Scene transitions: a scene the director runs between two scenes. For its
// duration it draws the outgoing and the incoming scene while actions
// animate them, then resets both and hands the incoming scene to the
// director. Touches are dropped while it runs. Main thread only.
#pragma once

#include "layers_scenes/CCScene.h"

namespace engine2d {

class CCActionInterval;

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

} // namespace engine2d
