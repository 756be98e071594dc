// The score display's GL tests: a fixture whose resource folder holds the
// program's images (VLOne, linked from the project's Resources) and page
// images the tests write; and a fixture with the engine's director running
// on the headless host over the project's Resources, with the process's
// audio engine whose stream the tests never start: its blocks are run by
// the test on its own thread, between main-thread steps.
#pragma once

#include "EngineTestSupport.h"
#include "ImageTestSupport.h"
#include "gl/SpriteTestSupport.h"

#include "SceneTestLayouts.h"

#include "CCDirector.h"
#include "VLAudioEngine.h"
#include "platform/CCFileUtils.h"
#include "platform/linux/CCDirectorCaller.h"
#include "platform/linux/CCEGLView.h"
#include "platform/linux/CCFileUtilsLinux.h"
#include "platform/linux/CCHeadlessHost.h"
#include "platform/linux/EAGLView.h"
#include "shaders/ccGLStateCache.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace scenestest {

// One pass of the application's main loop over what is due on the default
// main context (where the scenes' workers hand their completions), without
// waiting; how many sources ran.
inline int runMainLoop()
{
    int ran = 0;
    while (g_main_context_iteration(nullptr, FALSE))
        ++ran;
    return ran;
}

// Sprites and layers on the headless GL context, with "VLOne/..." found in
// the resource folder and writePage to put page images beside it.
class ScenesGLTest : public engine2d::test::SpriteGLTest {
protected:
    void SetUp() override
    {
        SpriteGLTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        std::filesystem::create_directory_symlink(std::filesystem::path(VL_SOURCE_DIR) / "Resources" / "VLOne",
                                                  m_res + "VLOne");
    }

    // A plain opaque PNG of width x height in the colour, written as
    // name in the resource folder.
    void writePage(const std::string& name, unsigned width, unsigned height, std::uint8_t r = 255,
                   std::uint8_t g = 255, std::uint8_t b = 255)
    {
        std::vector<std::uint8_t> rgba(static_cast<size_t>(width) * height * 4);
        for (size_t i = 0; i < rgba.size(); i += 4) {
            rgba[i] = r;
            rgba[i + 1] = g;
            rgba[i + 2] = b;
            rgba[i + 3] = 255;
        }
        writeBytes(name, engine2d::test::makeRgbaPng(width, height, rgba));
    }
    void writeBytes(const std::string& name, const std::string& bytes)
    {
        std::ofstream out(m_res + name, std::ios::binary);
        out << bytes;
    }
};

// The director on a headless window of the size, its main loop started,
// images found in the project's Resources.
class SceneHostTest : public engine2d::test::EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        engine2d::CCFileUtilsLinux::setResourceDirectory(
            (std::filesystem::path(VL_SOURCE_DIR) / "Resources").string());
        engine2d::CCFileUtils::purgeFileUtils();
    }
    void start(int width, int height)
    {
        using namespace engine2d;
        std::string error;
        ASSERT_TRUE(host.create(width, height, &error)) << "headless host: " << error;
        CCDirectorCaller::setHost(&host);
        ccGLInvalidateStateCache();
        view = std::make_unique<EAGLView>(&host, static_cast<float>(width), static_cast<float>(height));
        CCDirector* director = CCDirector::sharedDirector();
        director->setOpenGLView(CCEGLView::sharedOpenGLView());
        CCEGLView::sharedOpenGLView()->setDesignResolutionSize(static_cast<float>(width),
                                                                 static_cast<float>(height), kResolutionNoBorder);
        director->setProjection(kCCDirectorProjection2D);
        CCDirectorCaller::sharedDirectorCaller()->startMainLoop();
        started = true;
    }
    void TearDown() override
    {
        using namespace engine2d;
        if (started) {
            CCDirector::sharedDirector()->end();
            host.tick();
            view.reset();
            CCDirectorCaller::setHost(nullptr);
        }
        CCFileUtils::purgeFileUtils();
        CCFileUtilsLinux::setResourceDirectory("");
        EngineTest::TearDown();
    }

    // Blocks of the process's audio engine, as its audio thread would run
    // them: the player carries out the controls queued so far.
    static void runAudioBlocks(int count = 2)
    {
        std::vector<float> output(256 * 2);
        for (int i = 0; i < count; ++i)
            VLAudioEngine::getInstance()->process(nullptr, output.data(), 256);
    }

    engine2d::CCHeadlessHost host;
    std::unique_ptr<engine2d::EAGLView> view;
    bool started = false;
};

} // namespace scenestest
