// Frames of sprites and label renderings on the headless host (Mesa's
// software rasteriser, EGL surfaceless), each frame ending in glFinish.
//
// Sprites: 2,000 and 10,000 small sprites of one texture, every one moved
// each frame, drawn
// - through a batch node (one draw call),
// - alone under a plain node (one draw call each),
// - by a bare GL loop that writes the same quads, uploads them and draws
//   them with one glDrawElements (the floor the batch node is held to).
//
// Labels: CCLabelTTF::setString of a 20-character caption (text rendering
// and texture upload), beside Pango and Cairo rendering the same text into
// an image surface alone.
#include "CCDirector.h"
#include "base_nodes/CCNode.h"
#include "label_nodes/CCLabelTTF.h"
#include "math/kmGLStack.h"
#include "platform/linux/CCDirectorCaller.h"
#include "platform/linux/CCEGLView.h"
#include "platform/linux/CCHeadlessHost.h"
#include "platform/linux/EAGLView.h"
#include "shaders/CCGLProgram.h"
#include "shaders/CCShaderCache.h"
#include "shaders/ccGLStateCache.h"
#include "sprite_nodes/CCSprite.h"
#include "sprite_nodes/CCSpriteBatchNode.h"
#include "textures/CCImage.h"
#include "textures/CCTexture2D.h"
#include "cocoa/CCAutoreleasePool.h"

#include <benchmark/benchmark.h>
#include <pango/pangocairo.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

using namespace engine2d;

// fontconfig keeps its configuration as offsets the leak checker cannot
// follow (sanitizer builds only; elsewhere these are never called).
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n";
}

namespace {

constexpr int kSize = 512;
constexpr int kSpriteSide = 4;

// The host, a GL view in the director (so the configuration knows the
// maximum texture size), a 2-D projection of one unit per pixel.
class Stage {
public:
    static Stage& get()
    {
        static Stage stage;
        return stage;
    }
    bool ok() const { return m_ok; }

    void beginFrame()
    {
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        kmGLMatrixMode(KM_GL_MODELVIEW);
        kmGLLoadIdentity();
    }

private:
    Stage()
    {
        std::string error;
        if (!m_host.create(kSize, kSize, &error)) {
            std::fprintf(stderr, "engine2d_sprites: no headless GL: %s\n", error.c_str());
            return;
        }
        CCDirectorCaller::setHost(&m_host);
        m_view = std::make_unique<EAGLView>(&m_host, kSize, kSize);
        CCDirector* director = CCDirector::sharedDirector();
        director->setOpenGLView(CCEGLView::sharedOpenGLView());
        director->setProjection(kCCDirectorProjection2D);
        m_host.makeCurrent();
        m_ok = true;
    }

    CCHeadlessHost m_host;
    std::unique_ptr<EAGLView> m_view;
    bool m_ok = false;
};

CCTexture2D* spriteTexture()
{
    static CCTexture2D* texture = [] {
        std::vector<unsigned char> rgba(kSpriteSide * kSpriteSide * 4);
        for (int i = 0; i < kSpriteSide * kSpriteSide; ++i) {
            rgba[i * 4 + 0] = static_cast<unsigned char>(i * 7);
            rgba[i * 4 + 1] = static_cast<unsigned char>(255 - i);
            rgba[i * 4 + 2] = 128;
            rgba[i * 4 + 3] = (i % 3) ? 255 : 128;
        }
        auto* image = new CCImage();
        image->initWithImageData(rgba.data(), static_cast<int>(rgba.size()), CCImage::kFmtRawData, kSpriteSide,
                                 kSpriteSide, 8);
        auto* made = new CCTexture2D();
        made->initWithImage(image);
        image->release();
        return made;
    }();
    return texture;
}

// Where sprite i is in frame f: a walk over the frame that differs per
// sprite.
inline CCPoint positionOf(int i, long frame)
{
    const int x = static_cast<int>((i * 37 + frame * 3) % (kSize - kSpriteSide)) + kSpriteSide / 2;
    const int y = static_cast<int>((i * 91 + frame * 5) % (kSize - kSpriteSide)) + kSpriteSide / 2;
    return CCPoint(static_cast<float>(x), static_cast<float>(y));
}

// Moves every sprite of the root and draws a frame.
void runSpriteFrames(benchmark::State& state, CCNode* root, const std::vector<CCSprite*>& sprites)
{
    Stage& stage = Stage::get();
    long frame = 0;
    for (auto _ : state) {
        for (size_t i = 0; i < sprites.size(); ++i) {
            sprites[i]->setPosition(positionOf(static_cast<int>(i), frame));
        }
        stage.beginFrame();
        root->visit();
        glFinish();
        ++frame;
    }
    state.SetItemsProcessed(state.iterations() * static_cast<long>(sprites.size()));
}

void BM_SpritesBatched(benchmark::State& state)
{
    if (!Stage::get().ok()) {
        state.SkipWithError("no headless GL");
        return;
    }
    const int count = static_cast<int>(state.range(0));
    CCSpriteBatchNode* batch = CCSpriteBatchNode::createWithTexture(spriteTexture(), count);
    batch->retain();
    std::vector<CCSprite*> sprites;
    for (int i = 0; i < count; ++i) {
        CCSprite* sprite = CCSprite::createWithTexture(spriteTexture());
        batch->addChild(sprite);
        sprites.push_back(sprite);
    }
    runSpriteFrames(state, batch, sprites);
    batch->release();
    CCPoolManager::sharedPoolManager()->pop();
}
BENCHMARK(BM_SpritesBatched)->Arg(2000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_SpritesAlone(benchmark::State& state)
{
    if (!Stage::get().ok()) {
        state.SkipWithError("no headless GL");
        return;
    }
    const int count = static_cast<int>(state.range(0));
    CCNode* root = CCNode::create();
    root->retain();
    std::vector<CCSprite*> sprites;
    for (int i = 0; i < count; ++i) {
        CCSprite* sprite = CCSprite::createWithTexture(spriteTexture());
        root->addChild(sprite);
        sprites.push_back(sprite);
    }
    runSpriteFrames(state, root, sprites);
    root->release();
    CCPoolManager::sharedPoolManager()->pop();
}
BENCHMARK(BM_SpritesAlone)->Arg(2000)->Arg(10000)->Unit(benchmark::kMillisecond);

// The same quads written by hand into a vertex buffer and drawn with one
// call through the same program, texture and blend function.
void BM_SpritesBareGL(benchmark::State& state)
{
    Stage& stage = Stage::get();
    if (!stage.ok()) {
        state.SkipWithError("no headless GL");
        return;
    }
    const int count = static_cast<int>(state.range(0));
    CCTexture2D* texture = spriteTexture();
    CCGLProgram* program = CCShaderCache::sharedShaderCache()->programForKey(kCCShader_PositionTextureColor);

    std::vector<ccV3F_C4B_T2F_Quad> quads(static_cast<size_t>(count));
    std::vector<GLuint> indices(static_cast<size_t>(count) * 6);
    for (GLuint i = 0; i < static_cast<GLuint>(count); ++i) {
        const GLuint base = i * 4;
        const GLuint at = i * 6;
        indices[at + 0] = base;
        indices[at + 1] = base + 1;
        indices[at + 2] = base + 2;
        indices[at + 3] = base + 3;
        indices[at + 4] = base + 2;
        indices[at + 5] = base + 1;
    }
    GLuint buffers[2];
    glGenBuffers(2, buffers);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[1]);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * sizeof(GLuint)), indices.data(),
                 GL_STATIC_DRAW);

    const ccColor4B white = {255, 255, 255, 255};
    const float half = kSpriteSide / 2.0f;
    long frame = 0;
    for (auto _ : state) {
        for (int i = 0; i < count; ++i) {
            const CCPoint p = positionOf(i, frame);
            ccV3F_C4B_T2F_Quad& q = quads[static_cast<size_t>(i)];
            q.tl = {{p.x - half, p.y + half, 0}, white, {0, 0}};
            q.bl = {{p.x - half, p.y - half, 0}, white, {0, 1}};
            q.tr = {{p.x + half, p.y + half, 0}, white, {1, 0}};
            q.br = {{p.x + half, p.y - half, 0}, white, {1, 1}};
        }
        stage.beginFrame();
        program->use();
        program->setUniformsForBuiltins();
        ccGLBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        ccGLBindTexture2D(texture->getName());
        ccGLEnableVertexAttribs(ccAttribFlagPosColorTex);
        glBindBuffer(GL_ARRAY_BUFFER, buffers[0]);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(quads.size() * sizeof(ccV3F_C4B_T2F_Quad)),
                     quads.data(), GL_DYNAMIC_DRAW);
        constexpr GLsizei stride = sizeof(ccQuadVertex);
        glVertexAttribPointer(ccAttribPosition, 3, GL_FLOAT, GL_FALSE, stride,
                              reinterpret_cast<const void*>(offsetof(ccQuadVertex, vertices)));
        glVertexAttribPointer(ccAttribColor, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride,
                              reinterpret_cast<const void*>(offsetof(ccQuadVertex, colors)));
        glVertexAttribPointer(ccAttribTexCoords, 2, GL_FLOAT, GL_FALSE, stride,
                              reinterpret_cast<const void*>(offsetof(ccQuadVertex, texCoords)));
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[1]);
        glDrawElements(GL_TRIANGLES, count * 6, GL_UNSIGNED_INT, nullptr);
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
        glFinish();
        ++frame;
    }
    glDeleteBuffers(2, buffers);
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_SpritesBareGL)->Arg(2000)->Arg(10000)->Unit(benchmark::kMillisecond);

// A frame with nothing in it: the clear and glFinish every frame above
// pays, for reading the others.
void BM_EmptyFrame(benchmark::State& state)
{
    Stage& stage = Stage::get();
    if (!stage.ok()) {
        state.SkipWithError("no headless GL");
        return;
    }
    for (auto _ : state) {
        stage.beginFrame();
        glFinish();
    }
}
BENCHMARK(BM_EmptyFrame)->Unit(benchmark::kMillisecond);

// Two captions of 20 characters, set in turn so that every call renders.
const char* const kCaptions[2] = {"Accuracy 87% Take 12", "Accuracy 91% Take 13"};

void BM_LabelSetString(benchmark::State& state)
{
    if (!Stage::get().ok()) {
        state.SkipWithError("no headless GL");
        return;
    }
    CCLabelTTF* label = CCLabelTTF::create(kCaptions[1], "Helvetica", 20);
    label->retain();
    long i = 0;
    for (auto _ : state) {
        label->setString(kCaptions[i++ % 2]);
        glFinish();
    }
    if (label->getRenderCount() < static_cast<unsigned int>(state.iterations())) {
        state.SkipWithError("a caption was not rendered");
    }
    label->release();
    CCPoolManager::sharedPoolManager()->pop();
}
BENCHMARK(BM_LabelSetString)->Unit(benchmark::kMicrosecond);

// Pango and Cairo alone: lay the caption out in Liberation Sans at 20
// pixels and draw it into an image surface of its size.
void BM_PangoCairoText(benchmark::State& state)
{
    cairo_surface_t* probe = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
    cairo_t* probeContext = cairo_create(probe);
    PangoFontDescription* font = pango_font_description_from_string("Liberation Sans");
    pango_font_description_set_absolute_size(font, 20 * PANGO_SCALE);
    long i = 0;
    for (auto _ : state) {
        PangoLayout* layout = pango_cairo_create_layout(probeContext);
        pango_layout_set_font_description(layout, font);
        pango_layout_set_text(layout, kCaptions[i++ % 2], -1);
        int width = 0, height = 0;
        pango_layout_get_pixel_size(layout, &width, &height);
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
        cairo_t* context = cairo_create(surface);
        cairo_set_source_rgba(context, 1, 1, 1, 1);
        pango_cairo_update_layout(context, layout);
        pango_cairo_show_layout(context, layout);
        cairo_surface_flush(surface);
        benchmark::DoNotOptimize(cairo_image_surface_get_data(surface));
        cairo_destroy(context);
        cairo_surface_destroy(surface);
        g_object_unref(layout);
    }
    pango_font_description_free(font);
    cairo_destroy(probeContext);
    cairo_surface_destroy(probe);
}
BENCHMARK(BM_PangoCairoText)->Unit(benchmark::kMicrosecond);

} // namespace
