// The program's own images committed under Resources/VLOne: each one the
// image tool draws loads by its name through the engine's file utilities,
// decodes through CCImage and has the size the tool's table gives it, and
// the folder holds nothing else.
#include "EngineTestSupport.h"
#include "ProgramImages.h"

#include "platform/linux/CCFileUtilsLinux.h"
#include "textures/CCImage.h"

#include <filesystem>
#include <set>
#include <string>

namespace engine2d::test {
namespace {

namespace fs = std::filesystem;

const fs::path kResources = fs::path(VL_SOURCE_DIR) / "Resources";

// An image released when the test ends.
struct ImageRef {
    ImageRef() : image(new CCImage()) {}
    ~ImageRef() { image->release(); }
    ImageRef(const ImageRef&) = delete;
    ImageRef& operator=(const ImageRef&) = delete;
    CCImage* operator->() const { return image; }
    CCImage* image;
};

bool isJpeg(const std::string& name)
{
    return name.size() > 4 && name.compare(name.size() - 4, 4, ".jpg") == 0;
}

// The scenes find their images in the resource folder, as the program does.
class ProgramImages : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        CCFileUtilsLinux::setResourceDirectory(kResources.string());
        CCFileUtils::purgeFileUtils();
    }
    void TearDown() override
    {
        CCFileUtils::purgeFileUtils();
        CCFileUtilsLinux::setResourceDirectory("");
        EngineTest::TearDown();
    }
};

TEST_F(ProgramImages, EachDecodesAtItsSize)
{
    ASSERT_GT(vlimages::kProgramImageCount, 0);
    for (const auto& entry : vlimages::kProgramImages) {
        const std::string name = std::string("VLOne/") + entry.name;
        SCOPED_TRACE(name);
        ImageRef image;
        ASSERT_TRUE(image->initWithImageFile(name.c_str(), isJpeg(name) ? CCImage::kFmtJpg : CCImage::kFmtPng))
            << "not found or not decoded";
        EXPECT_EQ(image->getWidth(), entry.width);
        EXPECT_EQ(image->getHeight(), entry.height);
        EXPECT_EQ(image->getDataLen(), entry.width * entry.height * 4);
    }
}

TEST_F(ProgramImages, TheFolderHoldsExactlyTheTable)
{
    std::set<std::string> listed;
    for (const auto& entry : vlimages::kProgramImages)
        listed.insert(entry.name);
    ASSERT_EQ(listed.size(), size_t(vlimages::kProgramImageCount)) << "a name is listed twice";

    const fs::path folder = kResources / "VLOne";
    ASSERT_TRUE(fs::is_directory(folder)) << folder;
    std::set<std::string> found;
    for (const auto& item : fs::recursive_directory_iterator(folder)) {
        if (item.is_directory())
            continue;
        const std::string name = item.path().lexically_relative(folder).generic_string();
        EXPECT_TRUE(item.is_regular_file()) << name;
        EXPECT_TRUE(listed.count(name)) << name << " is not drawn by make-images";
        found.insert(name);
    }
    for (const auto& name : listed)
        EXPECT_TRUE(found.count(name)) << name << " is missing";
}

// The score view's tracker must never show.
TEST_F(ProgramImages, TheTrackerIsFullyTransparent)
{
    ImageRef image;
    ASSERT_TRUE(image->initWithImageFile("VLOne/Cursors/invisiblecursor.png", CCImage::kFmtPng));
    ASSERT_GT(image->getDataLen(), 0);
    int opaque = 0;
    for (int i = 3; i < image->getDataLen(); i += 4)
        opaque += image->getData()[i] != 0;
    EXPECT_EQ(opaque, 0);
}

// The two backgrounds are JPEG files and cover the window fully: no
// transparent pixel; the button images have transparent corners, so a row
// of buttons keeps its gaps.
TEST_F(ProgramImages, BackgroundsAreOpaqueAndButtonsHaveClearCorners)
{
    int backgrounds = 0;
    int buttons = 0;
    for (const auto& entry : vlimages::kProgramImages) {
        const std::string name = entry.name;
        const bool background = name.rfind("Background/bg_", 0) == 0;
        const bool button = name.rfind("scrl-buttons/buttons-", 0) == 0;
        if (!background && !button)
            continue;
        SCOPED_TRACE(name);
        ImageRef image;
        ASSERT_TRUE(image->initWithImageFile(("VLOne/" + name).c_str(),
                                             isJpeg(name) ? CCImage::kFmtJpg : CCImage::kFmtPng));
        const unsigned char* pixels = image->getData();
        const int w = image->getWidth();
        const int h = image->getHeight();
        if (background) {
            ++backgrounds;
            EXPECT_TRUE(isJpeg(name));
            int clear = 0;
            for (int i = 3; i < image->getDataLen(); i += 4)
                clear += pixels[i] != 255;
            EXPECT_EQ(clear, 0);
        } else {
            ++buttons;
            const int corners[4][2] = {{0, 0}, {w - 1, 0}, {0, h - 1}, {w - 1, h - 1}};
            for (const auto& corner : corners)
                EXPECT_EQ(pixels[(size_t(corner[1]) * w + corner[0]) * 4 + 3], 0)
                    << "corner " << corner[0] << ", " << corner[1];
            EXPECT_EQ(pixels[(size_t(h / 2) * w + w / 2) * 4 + 3], 255) << "the middle";
        }
    }
    EXPECT_EQ(backgrounds, 2);
    EXPECT_GE(buttons, 12);
}

} // namespace
} // namespace engine2d::test
