// render-demo: draws one named page of the engine's drawings on the headless
// GL host (no display needed) and writes the frame to a PNG file.
//
//   render-demo PAGE OUT.png     draw the page, write the frame
//   render-demo --describe FILE  decode a PNG and print "W x H, N colours"
//
// An unknown page, bad arguments or an output that cannot be written give
// one line on stderr, exit code 2 and no file; a host without headless GL
// gives exit code 1.
#include "RenderPages.h"

#include "CCDirector.h"
#include "layers_scenes/CCScene.h"
#include "platform/linux/CCApplication.h"
#include "platform/linux/CCDirectorCaller.h"
#include "platform/linux/CCEGLView.h"
#include "platform/linux/CCHeadlessHost.h"
#include "platform/linux/EAGLView.h"
#include "textures/CCImage.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

using namespace engine2d;
using namespace renderdemo;

// fontconfig keeps its configuration as offsets the leak checker cannot
// follow (the textures page renders text); its report of what it skipped
// would only clutter the tool's output (sanitizer builds only; elsewhere
// these are never called).
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n";
}
extern "C" const char* __lsan_default_options()
{
    return "print_suppressions=0";
}

namespace {

std::string pageNames()
{
    std::string names;
    for (const RenderPage& page : kRenderPages) {
        names += names.empty() ? "" : ", ";
        names += page.name;
    }
    return names;
}

void printUsage()
{
    std::fprintf(stderr, "usage: render-demo PAGE OUT.png | --describe FILE.png (pages: %s)\n", pageNames().c_str());
}

const RenderPage* findPage(const char* name)
{
    for (const RenderPage& page : kRenderPages) {
        if (std::strcmp(page.name, name) == 0) {
            return &page;
        }
    }
    return nullptr;
}

// Shows the page's scene in a 2-D projection with one point per pixel.
class DemoApplication : public CCApplication {
public:
    explicit DemoApplication(const RenderPage& page) : m_page(page) {}

    bool applicationDidFinishLaunching() override
    {
        CCDirector* director = CCDirector::sharedDirector();
        director->setOpenGLView(CCEGLView::sharedOpenGLView());
        CCEGLView::sharedOpenGLView()->setDesignResolutionSize(kFrameWidth, kFrameHeight, kResolutionShowAll);
        director->setProjection(kCCDirectorProjection2D);
        director->setAnimationInterval(1.0 / 60);
        director->runWithScene(m_page.build());
        return true;
    }
    void applicationDidEnterBackground() override {}
    void applicationWillEnterForeground() override {}

private:
    const RenderPage& m_page;
};

// Draws one frame of the page; the pixels run top row first. False with
// the reason when there is no headless GL.
bool renderPage(const RenderPage& page, std::vector<std::uint8_t>* pixels, std::string* error)
{
    CCHeadlessHost host;
    if (!host.create(kFrameWidth, kFrameHeight, error)) {
        return false;
    }
    CCDirectorCaller::setHost(&host);
    std::vector<std::uint8_t> bottomUp;
    {
        EAGLView view(&host, kFrameWidth, kFrameHeight);
        DemoApplication app(page);
        app.run();
        host.tick();
        bottomUp = host.readPixels();
        // The purge runs in the next pass and ends the view and the timer.
        CCDirector::sharedDirector()->end();
        host.tick();
    }
    CCDirectorCaller::setHost(nullptr);

    const size_t row = static_cast<size_t>(kFrameWidth) * 4;
    pixels->resize(bottomUp.size());
    for (int y = 0; y < kFrameHeight; ++y) {
        std::memcpy(pixels->data() + static_cast<size_t>(y) * row,
                    bottomUp.data() + static_cast<size_t>(kFrameHeight - 1 - y) * row, row);
    }
    return true;
}

int drawPage(const char* pageName, const char* outPath)
{
    const RenderPage* page = findPage(pageName);
    if (!page) {
        std::fprintf(stderr, "render-demo: unknown page \"%s\" (pages: %s)\n", pageName, pageNames().c_str());
        return 2;
    }
    std::vector<std::uint8_t> pixels;
    std::string error;
    if (!renderPage(*page, &pixels, &error)) {
        std::fprintf(stderr, "render-demo: no headless GL: %s\n", error.c_str());
        return 1;
    }
    auto* image = new CCImage();
    bool saved = image->initWithImageData(pixels.data(), static_cast<int>(pixels.size()), CCImage::kFmtRawData,
                                          kFrameWidth, kFrameHeight, 8);
    // What the screen shows: colours only, the framebuffer's alpha dropped.
    saved = saved && image->saveToFile(outPath, true);
    image->release();
    if (!saved) {
        std::fprintf(stderr, "render-demo: cannot write %s (a writable path ending in .png is needed)\n", outPath);
        return 2;
    }
    std::printf("render-demo: page \"%s\" (%s) written to %s\n", page->name, page->what, outPath);
    return 0;
}

int describe(const char* path)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes;
    if (in) {
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    auto* image = new CCImage();
    if (bytes.empty() || !image->initWithImageData(bytes.data(), static_cast<int>(bytes.size()), CCImage::kFmtPng)) {
        image->release();
        std::fprintf(stderr, "render-demo: %s is not a readable PNG image\n", path);
        return 2;
    }
    std::set<std::uint32_t> colours;
    const unsigned char* data = image->getData();
    const int count = image->getDataLen() / 4;
    for (int i = 0; i < count; ++i) {
        const unsigned char* p = data + static_cast<size_t>(i) * 4;
        colours.insert(static_cast<std::uint32_t>(p[0]) << 16 | static_cast<std::uint32_t>(p[1]) << 8 | p[2]);
    }
    std::printf("%d x %d, %zu colours\n", image->getWidth(), image->getHeight(), colours.size());
    image->release();
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--describe") == 0) {
        return describe(argv[2]);
    }
    if (argc != 3 || argv[1][0] == '-') {
        printUsage();
        return 2;
    }
    return drawPage(argv[1], argv[2]);
}
