// What drawing one sprite costs the engine before OpenGL sees anything: the
// state cache's checks (program, blend function, texture, attribute arrays)
// and the uniform cache's comparison of the three matrices. With one
// program, texture and transform per frame, every call after the first is a
// skipped repeat.
#include "shaders/CCGLProgram.h"
#include "shaders/ccGLStateCache.h"

#include <benchmark/benchmark.h>

namespace {

using namespace engine2d;

long g_passed = 0;

const ccGLStateCacheCalls kCounting = {
    [](GLuint) { ++g_passed; },          [](GLuint) { ++g_passed; },
    [](GLenum) { ++g_passed; },          [](GLenum) { ++g_passed; },
    [](GLenum, GLenum) { ++g_passed; },  [](GLenum) { ++g_passed; },
    [](GLenum) { ++g_passed; },          [](GLenum, GLuint) { ++g_passed; },
    [](GLsizei, const GLuint*) { ++g_passed; }, [](GLuint) { ++g_passed; },
    [](GLuint) { ++g_passed; },          [](GLuint) { ++g_passed; },
};

// One frame of sprites drawn with the same program, texture, blend function
// and matrices.
void BM_FrameOfSprites(benchmark::State& state)
{
    const auto sprites = static_cast<int>(state.range(0));
    ccGLSetStateCacheCalls(&kCounting);
    CCGLProgram program; // only its uniform cache is used
    float matrices[3][16];
    for (int m = 0; m < 3; ++m) {
        for (int i = 0; i < 16; ++i) {
            matrices[m][i] = static_cast<float>(m * 16 + i) * 0.5f;
        }
    }
    for (auto _ : state) {
        ccGLInvalidateStateCache();
        for (int s = 0; s < sprites; ++s) {
            ccGLUseProgram(3);
            ccGLBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
            ccGLBindTexture2D(7);
            ccGLEnableVertexAttribs(ccAttribFlagPosColorTex);
            for (int m = 0; m < 3; ++m) {
                benchmark::DoNotOptimize(program.updateUniformLocation(m, matrices[m], sizeof(matrices[m])));
            }
        }
    }
    ccGLSetStateCacheCalls(nullptr);
    state.SetItemsProcessed(state.iterations() * sprites);
    benchmark::DoNotOptimize(g_passed);
}
BENCHMARK(BM_FrameOfSprites)->Arg(1)->Arg(500);

} // namespace
