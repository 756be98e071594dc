// An ordered array of textured quads that all sample one texture, drawn
// with one indexed draw call.
//
// The quad array in main memory is the authoritative copy: editing quads
// only changes it and marks the atlas dirty; the next draw uploads the quads
// in use once (orphaning the GL buffer and filling it through a write-only
// mapping), however many edits came in between. The index buffer is static:
// six 32-bit vertex numbers per quad slot (4i, 4i+1, 4i+2, 4i+3, 4i+2, 4i+1:
// the triangles top-left, bottom-left, top-right and bottom-right,
// top-right, bottom-left), built once per capacity, so no owner meets a
// limit of 16-bit indices. A vertex array object records the attribute
// layout (position, colour, texture coordinates of ccQuadVertex) and the
// index buffer.
//
// Quad editing takes slot numbers. An edit whose slots fall outside the
// quads in use or the capacity, as each operation states, does nothing. A
// draw never reads past the capacity, and whatever it draws has been
// uploaded.
//
// Owners (the atlas node, the sprite batch node) create the atlas with new
// and an initialiser and keep that reference; create... functions return an
// autoreleased atlas. Main thread only: every operation may touch GL.
#pragma once

#include "ccTypes.h"
#include "cocoa/CCObject.h"
#include "shaders/ccGL.h"

namespace engine2d {

class CCTexture2D;

// The OpenGL functions the atlas calls outside the GL state cache (which
// binds its texture and vertex array object). Tests install a recording
// table to count uploads and draws; nullptr restores OpenGL's own.
struct CCTextureAtlasGLCalls {
    void (*genVertexArrays)(GLsizei n, GLuint* arrays);
    void (*deleteVertexArrays)(GLsizei n, const GLuint* arrays);
    void (*genBuffers)(GLsizei n, GLuint* buffers);
    void (*deleteBuffers)(GLsizei n, const GLuint* buffers);
    void (*bindBuffer)(GLenum target, GLuint buffer);
    void (*bufferData)(GLenum target, GLsizeiptr size, const void* data, GLenum usage);
    void* (*mapBuffer)(GLenum target, GLenum access);
    GLboolean (*unmapBuffer)(GLenum target);
    void (*enableVertexAttribArray)(GLuint index);
    void (*vertexAttribPointer)(GLuint index, GLint size, GLenum type, GLboolean normalized, GLsizei stride,
                                const void* pointer);
    void (*drawElements)(GLenum mode, GLsizei count, GLenum type, const void* indices);
};

class CCTextureAtlas : public CCObject {
public:
    // The largest capacity: six indices per slot must stay countable by one
    // draw call (a GLsizei).
    static constexpr unsigned int kMaxCapacity = 0x7FFFFFFFu / 6;

    // No arrays, no texture, no GL objects: only an initialiser makes it
    // usable.
    CCTextureAtlas() = default;
    // Frees the arrays, deletes the buffers and the vertex array object,
    // releases the texture.
    ~CCTextureAtlas() override;
    CCTextureAtlas(const CCTextureAtlas&) = delete;
    CCTextureAtlas& operator=(const CCTextureAtlas&) = delete;

    // An autoreleased atlas of the file's texture (through the texture
    // cache); null when the image cannot be loaded or initialisation fails.
    static CCTextureAtlas* create(const char* file, unsigned int capacity);
    // The same with a given texture (null allowed).
    static CCTextureAtlas* createWithTexture(CCTexture2D* texture, unsigned int capacity);

    // The texture from the texture cache; false when there is none.
    bool initWithFile(const char* file, unsigned int capacity);
    // Retains the texture, allocates zeroed room for capacity quads, builds
    // the indices and the GL objects. False, with no storage and no texture
    // kept, when capacity is above kMaxCapacity or memory runs out. A
    // capacity of 0 succeeds with empty arrays and buffers. Initialising an
    // atlas again drops what it held first.
    bool initWithTexture(CCTexture2D* texture, unsigned int capacity);

    // Recreates the buffers and the vertex array object and marks the atlas
    // dirty (for a recreated GL context).
    void listenBackToForeground(CCObject* obj);
    // "<CCTextureAtlas | totalQuads = %u>", kept alive by the autorelease pool.
    const char* description();

    virtual unsigned int getTotalQuads() { return m_uTotalQuads; }
    virtual unsigned int getCapacity() { return m_uCapacity; }
    virtual CCTexture2D* getTexture() { return m_pTexture; }
    // Retains the new texture, releases the old one; the dirty flag stays.
    virtual void setTexture(CCTexture2D* texture);
    // The quad array; marks the atlas dirty, since the caller may edit it.
    virtual ccV3F_C4B_T2F_Quad* getQuads();
    // Replaces the quad-array pointer and nothing else: the old array is not
    // freed and the atlas is not marked dirty. The new array must come from
    // malloc and hold at least the capacity's quads (the atlas resizes it
    // with realloc and frees it).
    virtual void setQuads(ccV3F_C4B_T2F_Quad* quads);

    bool isDirty() const { return m_bDirty; }
    void setDirty(bool dirty) { m_bDirty = dirty; }

    // Copies the quad into slot index (below the capacity); the quads in use
    // grow to index + 1 when they were fewer.
    void updateQuad(const ccV3F_C4B_T2F_Quad* quad, unsigned int index);
    // Inserts the quad at index (at most the quads in use, with a free slot
    // left): the quads from index on move up one slot.
    void insertQuad(const ccV3F_C4B_T2F_Quad* quad, unsigned int index);
    // Inserts amount quads at index (at most the quads in use, with amount
    // free slots left): the quads from index on move up by amount.
    void insertQuads(const ccV3F_C4B_T2F_Quad* quads, unsigned int index, unsigned int amount);
    // Moves the quad at oldIndex to newIndex (both below the quads in use),
    // shifting the quads between by one slot.
    void insertQuadFromIndex(unsigned int oldIndex, unsigned int newIndex);
    // Moves the run of amount quads at oldIndex so that it starts at
    // newIndex (both runs inside the quads in use), shifting the quads
    // between by amount.
    void moveQuadsFromIndex(unsigned int oldIndex, unsigned int amount, unsigned int newIndex);
    // Moves every quad from index to the end so that it starts at newIndex
    // (the moved run must fit the capacity). Changes neither the quads in use
    // nor the dirty flag: the caller does both.
    void moveQuadsFromIndexTo(unsigned int index, unsigned int newIndex);
    // Zeroes slots index to index + amount - 1 (inside the capacity); does
    // not mark the atlas dirty.
    void fillWithEmptyQuadsFromIndex(unsigned int index, unsigned int amount);
    // Removes the quad at index (below the quads in use); the ones above
    // move down one slot.
    void removeQuadAtIndex(unsigned int index);
    // Removes amount quads at index (inside the quads in use); the ones
    // above move down by amount.
    void removeQuadsAtIndex(unsigned int index, unsigned int amount);
    // No quads in use; the memory and the dirty flag are left as they are.
    void removeAllQuads();
    // Counts amount more quads in use (up to the capacity) after they were
    // written through getQuads; does not mark the atlas dirty.
    void increaseTotalQuadsWith(unsigned int amount);

    // Gives the atlas room for newCapacity quads; the quads in use are
    // clamped to it and new slots are zero. The same capacity changes
    // nothing. False when newCapacity is above kMaxCapacity (the atlas
    // stays as it was) or memory runs out (the atlas then holds no storage,
    // no quads and capacity 0).
    bool resizeCapacity(unsigned int newCapacity);

    // Draws all quads in use / the first n / n from start. The caller has
    // made the program current with its uniforms, the blend function and the
    // model-view matrix; the atlas binds its texture (unit 0) and its vertex
    // array object, uploads when needed and issues one glDrawElements,
    // counted in ccDrawCallCount. A draw of 0 quads binds and counts
    // nothing; a draw is cut at the capacity.
    void drawQuads();
    void drawNumberOfQuadsN(unsigned int n);
    void drawNumberOfQuads(unsigned int n, unsigned int start);

    // The index array (capacity x 6 values) and the GL names, for tests.
    const GLuint* getIndices() const { return m_pIndices; }
    GLuint getVAOName() const { return m_uVAOname; }
    GLuint getBufferName(int which) const { return m_pBuffersVBO[which]; }

    static void setGLCalls(const CCTextureAtlasGLCalls* calls);
    // OpenGL's own functions.
    static const CCTextureAtlasGLCalls& openGLCalls();

private:
    void setupIndices();
    void setupVBOandVAO();
    void mapBuffers();
    // Uploads the first count quads into a fresh buffer store.
    void uploadQuads(unsigned int count);
    // Frees both arrays and deletes the GL objects.
    void dropStorage();

    GLuint* m_pIndices = nullptr;
    GLuint m_uVAOname = 0;
    GLuint m_pBuffersVBO[2] = {0, 0};
    bool m_bDirty = false;
    unsigned int m_uTotalQuads = 0;
    unsigned int m_uCapacity = 0;
    CCTexture2D* m_pTexture = nullptr;
    ccV3F_C4B_T2F_Quad* m_pQuads = nullptr;
    // Quads the array buffer holds from slot 0, as last uploaded.
    unsigned int m_uUploadedQuads = 0;
};

} // namespace engine2d
