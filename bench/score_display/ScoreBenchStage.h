// The score benchmarks' shared set-up: the engine on a headless host over
// the project's resources, and a generated score layout of fixed shape.
#pragma once

#include "LayoutNote.h"
#include "LayoutPage.h"
#include "LayoutSystem.h"
#include "ScoreLayout.h"

#include "CCDirector.h"
#include "cocoa/CCAutoreleasePool.h"
#include "platform/linux/CCDirectorCaller.h"
#include "platform/linux/CCEGLView.h"
#include "platform/linux/CCFileUtilsLinux.h"
#include "platform/linux/CCHeadlessHost.h"
#include "platform/linux/EAGLView.h"

#include <cstdio>
#include <memory>
#include <string>

namespace scorebench {

using namespace engine2d;

constexpr int kWidth = 1024;
constexpr int kHeight = 768;

class Stage {
public:
    // The stage is built on the first call and lives until the program exits. A failed set-up is
    // not tried again: later calls return the same stage with ok() false, so each benchmark checks
    // ok() before it touches the engine.
    static Stage& get()
    {
        static Stage stage;
        return stage;
    }
    // The benchmark program's name, for its messages.
    static const char* program();
    bool ok() const { return m_ok; }

private:
    Stage()
    {
        CCFileUtilsLinux::setResourceDirectory(std::string(VL_SOURCE_DIR) + "/Resources");
        std::string error;
        // On failure the constructor returns early, leaving m_view null, the director without a
        // view and m_ok false.
        if (!m_host.create(kWidth, kHeight, &error)) {
            std::fprintf(stderr, "%s: no headless GL: %s\n", program(), error.c_str());
            return;
        }
        CCDirectorCaller::setHost(&m_host);
        m_view = std::make_unique<EAGLView>(&m_host, kWidth, kHeight);
        CCDirector* director = CCDirector::sharedDirector();
        director->setOpenGLView(CCEGLView::sharedOpenGLView());
        director->setProjection(kCCDirectorProjection2D);
        m_host.makeCurrent();
        CCPoolManager::sharedPoolManager()->push();
        m_ok = true;
    }

    // Declared before m_view because members are destroyed in reverse order: the view was given a
    // pointer to this host and has to go first.
    CCHeadlessHost m_host;
    std::unique_ptr<EAGLView> m_view;
    bool m_ok = false;
};

// pages x systems x notes, one beat each; with twoStaves the notes
// alternate between two staves' heights.
inline std::unique_ptr<ScoreLayout> makeScore(int pages, int systems, int notesPerSystem, bool twoStaves)
{
    auto layout = std::make_unique<ScoreLayout>();
    int id = 0;
    for (int p = 0; p < pages; ++p) {
        auto* page = new LayoutPage(layout.get(), 0.75f);
        page->w = 1.0f;
        page->h = 1.0f;
        page->staffSpace = 0.01f;
        for (int s = 0; s < systems; ++s) {
            auto* system = new LayoutSystem(page);
            system->x = 0.1f;
            system->w = 0.8f;
            // Five systems fit the page: the fifth starts at 0.05 + 0.18 * 4 = 0.77 and ends at
            // 0.92. A sixth would end at 1.10, past the page height of 1.
            system->y = 0.05f + 0.18f * static_cast<float>(s);
            system->h = 0.15f;
            system->lines = {0.0f, 0.5f};
            for (int n = 0; n < notesPerSystem; ++n) {
                auto* note = new LayoutNote(system);
                note->id = id;
                // The id runs on across systems and pages, so it doubles as the start beat: 40
                // pages of 5 systems of 10 notes start at beats 0 to 1999.
                note->start = static_cast<float>(id);
                note->duration = 1.0f;
                note->pitch = 57 + n % 12;
                // Ten notes run from 0.05 to 0.86 of the system; a twelfth would land at 1.04,
                // beyond its right edge.
                note->x = 0.05f + 0.09f * static_cast<float>(n);
                if (twoStaves)
                    note->staffY = (n % 2) ? 0.5f : 0.0f;
                note->setEndSystem(system);
                note->setBreak(n == 0);
                ++id;
            }
        }
    }
    // Runs last, once every note has its start, position and end system.
    layout->computeCursorSpeeds();
    return layout;
}


} // namespace scorebench
