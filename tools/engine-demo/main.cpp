// engine-demo: opens a GTK window with the engine's GL view and a layer
// that draws a magenta square following the mouse, or the widget gallery.
//   engine-demo [--seconds N] [--interval S] [--gallery]
//                                    runs (N seconds, or until closed) with
//                                    an animation interval of S seconds
//                                    (1/60 when not given); --gallery shows
//                                    every widget of the toolkit and prints
//                                    what its listeners receive
//   engine-demo --pixel FILE X Y     prints "r g b" of pixel (X, Y) of an
//                                    X window dump (xwd) file
#include "CCDirector.h"
#include "cocoa/CCSet.h"
#include "layers_scenes/CCLayer.h"
#include "layers_scenes/CCScene.h"
#include "platform/linux/CCApplication.h"
#include "platform/linux/CCDirectorCaller.h"
#include "platform/linux/CCEGLView.h"
#include "platform/linux/CCEventDispatcher.h"
#include "platform/linux/EAGLView.h"
#include "platform/linux/gtk/CCGtkHost.h"
#include "shaders/CCGLProgram.h"
#include "shaders/CCShaderCache.h"
#include "shaders/ccGLStateCache.h"
#include "touch_dispatcher/CCTouch.h"
#include "WidgetGallery.h"
#include "XwdImage.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

using namespace engine2d;

namespace {

// The window, the view and the design resolution all take this size.
constexpr int kWidth = 320;
constexpr int kHeight = 240;
// Half the side: a square centred at (160, 120) spans 130 to 190 across and 90 to 150 up.
constexpr float kHalf = 30.f;

// A square in one colour around a point that follows the pointer: drags
// arrive as touches, plain moves through the event dispatcher.
class FollowLayer : public CCLayer, public CCEventDelegate {
public:
    static FollowLayer* create()
    {
        auto* layer = new FollowLayer();
        layer->init();
        layer->setShaderProgram(CCShaderCache::sharedShaderCache()->programForKey(kCCShader_PositionColor));
        layer->m_center = CCPoint(kWidth / 2.f, kHeight / 2.f);
        // The layer is handed out autoreleased, so it lives on only if something retains it, as
        // the scene does in applicationDidFinishLaunching.
        layer->autorelease();
        return layer;
    }
    void draw() override
    {
        const float x = m_center.x;
        const float y = m_center.y;
        // The corners go in strip order, two at the lower y and then two at the higher y, so that
        // the two triangles share the middle pair and fill the square.
        const GLfloat vertices[] = {x - kHalf, y - kHalf, x + kHalf, y - kHalf, x - kHalf, y + kHalf, x + kHalf, y + kHalf};
        const GLfloat colors[] = {1, 0, 1, 1, 1, 0, 1, 1, 1, 0, 1, 1, 1, 0, 1, 1};
        CCGLProgram* program = getShaderProgram();
        program->use();
        program->setUniformsForBuiltins();
        ccGLEnableVertexAttribs(ccAttribFlagPosition | ccAttribFlagColor);
        // With no buffer object bound, these pointers mean client memory. The arrays are locals,
        // which is enough because glDrawArrays has read them by the time it returns.
        glVertexAttribPointer(ccAttribPosition, 2, GL_FLOAT, GL_FALSE, 0, vertices);
        glVertexAttribPointer(ccAttribColor, 4, GL_FLOAT, GL_FALSE, 0, colors);
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    }
    void ccTouchesBegan(CCSet* touches, CCEvent*) override { follow(touches); }
    void ccTouchesMoved(CCSet* touches, CCEvent*) override { follow(touches); }

    // Names the one kind of event this delegate handles; ccMouseMoved below is its handler.
    std::uint32_t implementedEvents() const override { return kCCImplementsMouseMoved; }
    bool ccMouseMoved(const CCPlatformEvent& event) override
    {
        // Frame position to design point, as the touch protocol maps it.
        CCEGLView* view = CCEGLView::sharedOpenGLView();
        // Takes off the viewport's border, then its scale: with an origin of 40 and a scale of 2,
        // an event at x = 200 lands at 80.
        const CCPoint inView((event.x - view->getViewPortRect().origin.x) / view->getScaleX(),
                             (event.y - view->getViewPortRect().origin.y) / view->getScaleY());
        m_center = CCDirector::sharedDirector()->convertToGL(inView);
        return false;
    }

private:
    void follow(CCSet* touches)
    {
        // One touch sets the centre; when several are down, the set decides which. The set must
        // not be empty.
        m_center = static_cast<CCTouch*>(touches->anyObject())->getLocation();
    }
    CCPoint m_center;
};

// Builds the scene at launch. interval and gallery are read in applicationDidFinishLaunching, so
// they have to be set before run is called.
class DemoApplication : public CCApplication {
public:
    bool applicationDidFinishLaunching() override
    {
        CCDirector* director = CCDirector::sharedDirector();
        director->setOpenGLView(CCEGLView::sharedOpenGLView());
        // Show-all keeps the aspect ratio and leaves borders in a window of another shape, which
        // is why ccMouseMoved subtracts the viewport's origin.
        CCEGLView::sharedOpenGLView()->setDesignResolutionSize(kWidth, kHeight, kResolutionShowAll);
        director->setAnimationInterval(interval);
        CCScene* scene = CCScene::create();
        if (gallery) {
            scene->addChild(widgetgallery::buildWidgetGallery());
        } else {
            layer = FollowLayer::create();
            layer->setTouchEnabled(true);
            scene->addChild(layer);
            // Plain moves do not arrive as touches, so the layer is registered here as well. main
            // removes the delegates before it ends the director, so that the dispatcher does not
            // keep a pointer to a layer that is gone.
            CCEventDispatcher::sharedDispatcher()->addMouseDelegate(layer, 0);
        }
        director->runWithScene(scene);
        return true;
    }
    void applicationDidEnterBackground() override { CCDirector::sharedDirector()->stopAnimation(); }
    void applicationWillEnterForeground() override { CCDirector::sharedDirector()->startAnimation(); }
    // Stays null in gallery mode. The pointer holds no reference of its own; the scene keeps the
    // layer alive.
    FollowLayer* layer = nullptr;
    double interval = 1.0 / 60;
    bool gallery = false;
};

// Returns the exit status: 0 once the colour is printed, 2 for a bad coordinate, an unreadable
// file or a point outside the image.
int printPixel(const char* path, const char* xs, const char* ys)
{
    char* end = nullptr;
    const long x = std::strtol(xs, &end, 10);
    // strtol stops at the first character it cannot use, so "12a" is refused here. "-1" is a whole
    // number and passes; pixel then reports it as outside.
    if (*end) {
        std::fprintf(stderr, "engine-demo: X must be a whole number\n");
        return 2;
    }
    const long y = std::strtol(ys, &end, 10);
    if (*end) {
        std::fprintf(stderr, "engine-demo: Y must be a whole number\n");
        return 2;
    }
    std::string error;
    XwdImage image;
    if (!image.load(path, &error)) {
        std::fprintf(stderr, "engine-demo: %s: %s\n", path, error.c_str());
        return 2;
    }
    XwdImage::Rgb rgb{};
    if (!image.pixel(x, y, &rgb)) {
        std::fprintf(stderr, "engine-demo: (%ld, %ld) is outside the %dx%d image\n", x, y, image.width(),
                     image.height());
        return 2;
    }
    std::printf("%d %d %d\n", rgb.r, rgb.g, rgb.b);
    return 0;
}

// Says, once, how many frames the first second drew and what drives them.
gboolean reportTimer(gpointer host)
{
    // Runs from the GTK loop one second after main adds it. The host it is given is a local of
    // main that outlives the loop.
    std::printf("engine-demo: %u frames in the first second, timer on the %s\n",
                CCDirector::sharedDirector()->getTotalFrames(),
                static_cast<CCGtkHost*>(host)->timerOnFrameClock() ? "frame clock" : "deadline source");
    // Into a pipe or a file stdout is buffered, and the line would otherwise show up only later.
    std::fflush(stdout);
    // Removing the source makes this a one-shot; G_SOURCE_CONTINUE would repeat the report each
    // second.
    return G_SOURCE_REMOVE;
}

// Only leaves gtk_main, so that main still goes through its teardown.
gboolean quit(gpointer)
{
    gtk_main_quit();
    return G_SOURCE_REMOVE;
}

} // namespace

int main(int argc, char** argv)
{
    // Handled before the toolkit starts, so reading a dump needs no display.
    if (argc == 5 && std::strcmp(argv[1], "--pixel") == 0) {
        return printPixel(argv[2], argv[3], argv[4]);
    }
    int seconds = 0;
    double interval = 1.0 / 60;
    bool gallery = false;
    // Options come in pairs, hence the step of 2, and a flag steps back by one. For "--gallery
    // --seconds 5", i goes from 1 to 0 and then to 2, where --seconds finds its value at 3.
    for (int i = 1; i < argc; i += 2) {
        char* end = nullptr;
        if (std::strcmp(argv[i], "--gallery") == 0) {
            gallery = true;
            --i; // a flag without a value
        } else if (i + 1 < argc && std::strcmp(argv[i], "--seconds") == 0) {
            seconds = std::atoi(argv[i + 1]);
            // atoi gives 0 for a word, so this refuses text as well as zero and negative numbers.
            if (seconds <= 0) {
                std::fprintf(stderr, "engine-demo: --seconds needs a positive whole number\n");
                return 2;
            }
        } else if (i + 1 < argc && std::strcmp(argv[i], "--interval") == 0) {
            interval = std::strtod(argv[i + 1], &end);
            // Written as !(interval > 0) so that "nan" is refused too; interval <= 0 would be
            // false for it.
            if (*end || !(interval > 0) || interval > 60) {
                std::fprintf(stderr, "engine-demo: --interval needs a number of seconds above 0, at most 60\n");
                return 2;
            }
        } else {
            std::fprintf(stderr, "usage: engine-demo [--seconds N] [--interval S] [--gallery] | --pixel FILE X Y\n");
            return 2;
        }
    }
    // Comes after the option loop, so GTK's own options are not accepted: they have already ended
    // in the usage message.
    if (!CCGtkHost::initToolkit(&argc, &argv)) {
        std::fprintf(stderr, "engine-demo: cannot open a display\n");
        return 1;
    }
    CCGtkHost host(kWidth, kHeight, "engine-demo");
    gtk_widget_show_all(host.window());
    gtk_window_move(GTK_WINDOW(host.window()), 0, 0);
    // A GtkGLArea makes its context when it is realized, so this can be asked only after the
    // window is shown.
    if (!host.hasGLContext()) {
        GError* error = gtk_gl_area_get_error(GTK_GL_AREA(host.glArea()));
        std::fprintf(stderr, "engine-demo: no OpenGL context: %s\n", error ? error->message : "unknown reason");
        return 1;
    }
    // Host and view must be in place before app.run, since the launch code asks for the shared
    // view and hands it to the director.
    CCDirectorCaller::setHost(&host);
    EAGLView view(&host, kWidth, kHeight);
    host.setView(&view);
    // The launch code creates GL objects such as shaders, which need a current context.
    host.makeCurrent();

    DemoApplication app;
    app.interval = interval;
    app.gallery = gallery;
    app.run();
    g_timeout_add(1000, &reportTimer, &host);
    // Zero means the option was not given, and the loop then runs until something else ends it.
    if (seconds > 0) {
        g_timeout_add_seconds(static_cast<guint>(seconds), &quit, nullptr);
    }
    gtk_main();

    // Purge the director in one last pass; it ends the timer and the view.
    CCEventDispatcher::sharedDispatcher()->removeAllMouseDelegates();
    CCDirector::sharedDirector()->end();
    // Purging deletes GL objects, so the context has to be current again.
    host.makeCurrent();
    // end only requests the purge, which a pass of the main loop carries out. gtk_main has
    // returned and no timer will make that pass, so it is made by hand.
    static_cast<CCDisplayLinkDirector*>(CCDirector::sharedDirector())->mainLoop();
    // Both pointers lead to locals of this function, so they are cleared before those go out of
    // scope.
    host.setView(nullptr);
    CCDirectorCaller::setHost(nullptr);
    return 0;
}
