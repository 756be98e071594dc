// The score display's GL tests: a fixture whose resource folder holds the
// program's images (VLOne, linked from the project's Resources) and page
// images the tests write.
#pragma once

#include "ImageTestSupport.h"
#include "gl/SpriteTestSupport.h"

#include "SceneTestLayouts.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

namespace scenestest {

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

} // namespace scenestest
