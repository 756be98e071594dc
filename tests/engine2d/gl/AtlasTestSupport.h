// Shared parts of the texture-atlas, atlas-node and grid tests on the
// headless GL context.
//
// makeTexture: a texture of raw RGBA bytes (rows top to bottom), with the
// premultiplied flag the test asks for. labelledQuad / label: quads told
// apart by a number in their top-left x. AtlasCallLog: the GL calls of the
// atlas and of the state cache, forwarded to OpenGL and recorded, to count
// uploads, binds and draws.
#pragma once

#include "gl/TextureGLTestSupport.h"

#include "ccTypes.h"
#include "textures/CCImage.h"
#include "textures/CCTexture2D.h"
#include "textures/CCTextureAtlas.h"

#include <cstdint>
#include <string>
#include <vector>

namespace engine2d::test {

// An image of raw pixels whose premultiplied flag the test sets.
class RawImage : public CCImage {
public:
    RawImage(int width, int height, const std::vector<std::uint8_t>& rgba, bool premultiplied)
    {
        std::vector<std::uint8_t> copy = rgba;
        ok = initWithImageData(copy.data(), static_cast<int>(copy.size()), kFmtRawData, width, height, 8);
        m_bPreMulti = premultiplied;
    }
    bool ok = false;
};

// A new texture (count 1, owned by the caller) of width x height RGBA
// pixels given top row first; null when it cannot be made.
inline CCTexture2D* makeTexture(int width, int height, const std::vector<std::uint8_t>& rgba,
                                bool premultiplied = false)
{
    auto* image = new RawImage(width, height, rgba, premultiplied);
    CCTexture2D* texture = nullptr;
    if (image->ok) {
        texture = new CCTexture2D();
        if (!texture->initWithImage(image)) {
            texture->release();
            texture = nullptr;
        }
    }
    image->release();
    return texture;
}

// A texture of one colour.
inline CCTexture2D* makeSolidTexture(int width, int height, ccColor4B colour, bool premultiplied = false)
{
    std::vector<std::uint8_t> rgba(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    for (size_t i = 0; i < rgba.size(); i += 4) {
        rgba[i] = colour.r;
        rgba[i + 1] = colour.g;
        rgba[i + 2] = colour.b;
        rgba[i + 3] = colour.a;
    }
    return makeTexture(width, height, rgba, premultiplied);
}

// A quad from (x, y) to (x + w, y + h), one colour, texture coordinates
// from (u0, v0) at the top left to (u1, v1) at the bottom right.
inline ccV3F_C4B_T2F_Quad rectQuad(float x, float y, float w, float h, ccColor4B colour = {255, 255, 255, 255},
                                   float u0 = 0, float v0 = 0, float u1 = 1, float v1 = 1)
{
    ccV3F_C4B_T2F_Quad q{};
    q.tl = {{x, y + h, 0}, colour, {u0, v0}};
    q.bl = {{x, y, 0}, colour, {u0, v1}};
    q.tr = {{x + w, y + h, 0}, colour, {u1, v0}};
    q.br = {{x + w, y, 0}, colour, {u1, v1}};
    return q;
}

// A quad that carries a label, 1 for A, 2 for B ...; 0 is an empty quad.
inline ccV3F_C4B_T2F_Quad labelledQuad(int label)
{
    ccV3F_C4B_T2F_Quad q{};
    q.tl.vertices.x = static_cast<float>(label);
    q.br.texCoords.v = static_cast<float>(label); // the last bytes too
    return q;
}

inline int label(const ccV3F_C4B_T2F_Quad& q)
{
    return static_cast<int>(q.tl.vertices.x);
}

// The labels of the atlas's first count slots as letters ('.' for 0).
inline std::string slotLabels(CCTextureAtlas* atlas, unsigned int count)
{
    std::string out;
    const ccV3F_C4B_T2F_Quad* quads = atlas->getQuads();
    for (unsigned int i = 0; i < count; ++i) {
        const int l = label(quads[i]);
        out += l == 0 ? '.' : static_cast<char>('A' + l - 1);
    }
    return out;
}

// Records what the atlas and the state cache hand to OpenGL while it lives.
class AtlasCallLog {
public:
    struct Draw {
        GLsizei count;
        GLenum type;
        std::uintptr_t offset;
    };

    AtlasCallLog()
    {
        s_log = this;
        static const ccGLStateCacheCalls cacheCalls = {
            &glUseProgram,
            &glDeleteProgram,
            &glEnable,
            &glDisable,
            &glBlendFunc,
            &glBlendEquation,
            &glActiveTexture,
            [](GLenum target, GLuint texture) {
                if (s_log)
                    s_log->textureBinds.push_back(texture);
                glBindTexture(target, texture);
            },
            &glDeleteTextures,
            [](GLuint array) {
                if (s_log)
                    s_log->vaoBinds.push_back(array);
                glBindVertexArray(array);
            },
            &glEnableVertexAttribArray,
            &glDisableVertexAttribArray,
        };
        static const CCTextureAtlasGLCalls atlasCalls = [] {
            CCTextureAtlasGLCalls calls = CCTextureAtlas::openGLCalls();
            calls.bufferData = [](GLenum target, GLsizeiptr size, const void* data, GLenum usage) {
                if (s_log) {
                    if (target == GL_ARRAY_BUFFER && !data)
                        s_log->orphanSizes.push_back(size);
                    else
                        s_log->filledBufferData.push_back(size);
                }
                glBufferData(target, size, data, usage);
            };
            calls.mapBuffer = [](GLenum target, GLenum access) -> void* {
                if (s_log)
                    ++s_log->maps;
                return glMapBuffer(target, access);
            };
            calls.unmapBuffer = [](GLenum target) -> GLboolean {
                if (s_log)
                    ++s_log->unmaps;
                return glUnmapBuffer(target);
            };
            calls.drawElements = [](GLenum mode, GLsizei count, GLenum type, const void* indices) {
                if (s_log)
                    s_log->draws.push_back({count, type, reinterpret_cast<std::uintptr_t>(indices)});
                glDrawElements(mode, count, type, indices);
            };
            return calls;
        }();
        ccGLSetStateCacheCalls(&cacheCalls);
        CCTextureAtlas::setGLCalls(&atlasCalls);
    }
    ~AtlasCallLog()
    {
        CCTextureAtlas::setGLCalls(nullptr);
        ccGLSetStateCacheCalls(nullptr);
        s_log = nullptr;
    }
    AtlasCallLog(const AtlasCallLog&) = delete;
    AtlasCallLog& operator=(const AtlasCallLog&) = delete;

    void clear()
    {
        textureBinds.clear();
        vaoBinds.clear();
        orphanSizes.clear();
        filledBufferData.clear();
        maps = unmaps = 0;
        draws.clear();
    }
    // Uploads of quads at draw time: orphaned stores filled through a map.
    size_t uploads() const { return orphanSizes.size(); }

    std::vector<GLuint> textureBinds;
    std::vector<GLuint> vaoBinds;
    // Array-buffer stores made without data (the orphaning of an upload).
    std::vector<GLsizeiptr> orphanSizes;
    // Stores made from data (set-up, resizes, or an upload whose map failed).
    std::vector<GLsizeiptr> filledBufferData;
    int maps = 0;
    int unmaps = 0;
    std::vector<Draw> draws;

private:
    static inline AtlasCallLog* s_log = nullptr;
};

} // namespace engine2d::test
