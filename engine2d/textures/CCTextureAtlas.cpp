/*
 * Keeps an array of textured quads in memory and mirrors it into GL buffers so that a whole run of
 * them is drawn with one call. The editing methods change only the memory copy and its count, and
 * a dirty flag tells the next draw to upload. Drawing clamps the range to the capacity, uploads
 * when the flag is set or the buffer holds too few quads, then draws through a vertex array object
 * that has recorded the vertex layout and the index buffer. Indices depend only on a quad's slot,
 * so they are rebuilt on a capacity change and never on an edit.
 */
#include "textures/CCTextureAtlas.h"

#include "CCDirector.h"
#include "ccMacros.h"
#include "cocoa/CCString.h"
#include "shaders/ccGLStateCache.h"
#include "textures/CCTexture2D.h"
#include "textures/CCTextureCache.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace engine2d {

namespace {

// These sizes are size_t, so a quad count multiplied by them is computed in size_t and not in
// unsigned int.
constexpr size_t kQuadBytes = sizeof(ccV3F_C4B_T2F_Quad);
constexpr size_t kIndicesPerQuad = 6;
constexpr size_t kIndexBytesPerQuad = kIndicesPerQuad * sizeof(GLuint);

// The initialiser is positional: the entries must stay in the order in which CCTextureAtlasGLCalls
// declares its fields.
const CCTextureAtlasGLCalls kOpenGLCalls = {
    &glGenVertexArrays, &glDeleteVertexArrays, &glGenBuffers,  &glDeleteBuffers,
    &glBindBuffer,      &glBufferData,         &glMapBuffer,   &glUnmapBuffer,
    &glEnableVertexAttribArray, &glVertexAttribPointer, &glDrawElements,
};

// Shared by all atlases. GL objects are deleted through whichever table is installed at that
// moment, not the one that created them.
const CCTextureAtlasGLCalls* s_gl = &kOpenGLCalls;

// A byte offset into a bound buffer, as GL takes it.
const void* bufferOffset(size_t bytes)
{
    return reinterpret_cast<const void*>(static_cast<std::uintptr_t>(bytes));
}

} // namespace

// Null puts the real GL functions back. The table is kept by pointer, so it must outlive its use
// here.
void CCTextureAtlas::setGLCalls(const CCTextureAtlasGLCalls* calls)
{
    s_gl = calls ? calls : &kOpenGLCalls;
}

const CCTextureAtlasGLCalls& CCTextureAtlas::openGLCalls()
{
    return kOpenGLCalls;
}

// ------------------------------------------------------------- life cycle

CCTextureAtlas::~CCTextureAtlas()
{
    dropStorage();
    CC_SAFE_RELEASE(m_pTexture);
}

// Brings the atlas back to zero capacity with no GL objects. The names are zeroed as they are
// deleted, so a second call issues no GL calls. The texture is left to the callers, which release
// it themselves.
void CCTextureAtlas::dropStorage()
{
    CC_SAFE_FREE(m_pQuads);
    CC_SAFE_FREE(m_pIndices);
    // Worked out before the names are zeroed below, since afterwards nothing would show that a
    // vertex array may need unbinding.
    const bool hadGLObjects = m_pBuffersVBO[0] || m_pBuffersVBO[1] || m_uVAOname;
    if (m_pBuffersVBO[0] || m_pBuffersVBO[1]) {
        s_gl->deleteBuffers(2, m_pBuffersVBO);
        m_pBuffersVBO[0] = m_pBuffersVBO[1] = 0;
    }
    if (m_uVAOname) {
        s_gl->deleteVertexArrays(1, &m_uVAOname);
        m_uVAOname = 0;
    }
    // GL falls back to object 0 when the bound one is deleted; the cache
    // must not keep the old name, which GL may hand out again.
    if (hadGLObjects) {
        ccGLBindVAO(0);
    }
    m_uTotalQuads = 0;
    m_uCapacity = 0;
    m_uUploadedQuads = 0;
}

CCTextureAtlas* CCTextureAtlas::create(const char* file, unsigned int capacity)
{
    auto* atlas = new CCTextureAtlas();
    if (atlas->initWithFile(file, capacity)) {
        atlas->autorelease();
        return atlas;
    }
    delete atlas;
    return nullptr;
}

CCTextureAtlas* CCTextureAtlas::createWithTexture(CCTexture2D* texture, unsigned int capacity)
{
    auto* atlas = new CCTextureAtlas();
    if (atlas->initWithTexture(texture, capacity)) {
        atlas->autorelease();
        return atlas;
    }
    delete atlas;
    return nullptr;
}

// A null file or a failed load returns before initWithTexture is reached, so whatever the atlas
// held stays as it was.
bool CCTextureAtlas::initWithFile(const char* file, unsigned int capacity)
{
    CCTexture2D* texture = file ? CCTextureCache::sharedTextureCache()->addImage(file) : nullptr;
    if (!texture) {
        return false;
    }
    return initWithTexture(texture, capacity);
}

bool CCTextureAtlas::initWithTexture(CCTexture2D* texture, unsigned int capacity)
{
    // Retained before the old texture is released: the argument may be the very texture the atlas
    // holds, and releasing first could destroy it. Each failure path below gives this reference
    // back.
    CC_SAFE_RETAIN(texture);
    dropStorage();
    CC_SAFE_RELEASE_NULL(m_pTexture);
    // By now the old storage and texture are gone, so a refused capacity leaves an empty atlas,
    // not the previous one.
    if (capacity > kMaxCapacity) {
        CC_SAFE_RELEASE(texture);
        return false;
    }
    // Zero capacity is valid: both arrays stay null, the index loop does not run, and the GL
    // objects are still made with empty stores, ready for resizeCapacity to fill.
    if (capacity > 0) {
        m_pQuads = static_cast<ccV3F_C4B_T2F_Quad*>(std::calloc(capacity, kQuadBytes));
        m_pIndices = static_cast<GLuint*>(std::calloc(capacity, kIndexBytesPerQuad));
        if (!m_pQuads || !m_pIndices) {
            CC_SAFE_FREE(m_pQuads);
            CC_SAFE_FREE(m_pIndices);
            CC_SAFE_RELEASE(texture);
            return false;
        }
    }
    m_pTexture = texture;
    m_uCapacity = capacity;
    m_uTotalQuads = 0;
    setupIndices();
    setupVBOandVAO();
    m_bDirty = true;
    return true;
}

// Builds new GL objects from the quads and indices still in memory. The old names are overwritten
// without being deleted, so this is for the case where the GL context that owned them has been
// lost.
void CCTextureAtlas::listenBackToForeground(CCObject* obj)
{
    (void)obj;
    setupVBOandVAO();
    m_bDirty = true;
}

const char* CCTextureAtlas::description()
{
    return CCString::createWithFormat("<CCTextureAtlas | totalQuads = %u>", m_uTotalQuads)->getCString();
}

// ------------------------------------------------------------- GL objects

void CCTextureAtlas::setupIndices()
{
    // Two triangles per quad that share the edge between its second and third vertices. Quad 1 has
    // vertices 4 to 7 and gets 4, 5, 6 and 7, 6, 5; the reversed order in the second triangle
    // keeps both wound the same way.
    for (size_t i = 0; i < m_uCapacity; ++i) {
        GLuint* slot = m_pIndices + i * kIndicesPerQuad;
        const auto first = static_cast<GLuint>(i * 4);
        slot[0] = first;
        slot[1] = first + 1;
        slot[2] = first + 2;
        slot[3] = first + 3;
        slot[4] = first + 2;
        slot[5] = first + 1;
    }
}

void CCTextureAtlas::setupVBOandVAO()
{
    s_gl->genVertexArrays(1, &m_uVAOname);
    ccGLBindVAO(m_uVAOname);
    s_gl->genBuffers(2, m_pBuffersVBO);

    // The array buffer must be bound while the attribute pointers are set, because each pointer
    // captures the buffer bound at that time.
    s_gl->bindBuffer(GL_ARRAY_BUFFER, m_pBuffersVBO[0]);
    s_gl->bufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(m_uCapacity * kQuadBytes), m_pQuads, GL_DYNAMIC_DRAW);
    // The attribute arrays of this vertex array object, not of object 0 (the
    // state cache's attribute flags describe object 0).
    constexpr auto stride = static_cast<GLsizei>(sizeof(ccQuadVertex));
    s_gl->enableVertexAttribArray(ccAttribPosition);
    s_gl->vertexAttribPointer(ccAttribPosition, 3, GL_FLOAT, GL_FALSE, stride,
                              bufferOffset(offsetof(ccQuadVertex, vertices)));
    s_gl->enableVertexAttribArray(ccAttribColor);
    s_gl->vertexAttribPointer(ccAttribColor, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride,
                              bufferOffset(offsetof(ccQuadVertex, colors)));
    s_gl->enableVertexAttribArray(ccAttribTexCoords);
    s_gl->vertexAttribPointer(ccAttribTexCoords, 2, GL_FLOAT, GL_FALSE, stride,
                              bufferOffset(offsetof(ccQuadVertex, texCoords)));

    // Recorded in the vertex array object.
    s_gl->bindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_pBuffersVBO[1]);
    s_gl->bufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(m_uCapacity * kIndexBytesPerQuad), m_pIndices,
                     GL_STATIC_DRAW);

    // The vertex array is unbound before the element buffer: binding element buffer 0 while it is
    // still bound would replace the index buffer it has just recorded.
    ccGLBindVAO(0);
    s_gl->bindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    s_gl->bindBuffer(GL_ARRAY_BUFFER, 0);
    m_uUploadedQuads = m_uCapacity;
}

void CCTextureAtlas::mapBuffers()
{
    // The element buffer binding belongs to the bound vertex array. Binding object 0 first keeps
    // the bindings below from altering another atlas's vertex array. This atlas's own one needs no
    // change, as the buffer names stay the same and only their stores are replaced.
    ccGLBindVAO(0);
    s_gl->bindBuffer(GL_ARRAY_BUFFER, m_pBuffersVBO[0]);
    s_gl->bufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(m_uCapacity * kQuadBytes), m_pQuads, GL_DYNAMIC_DRAW);
    s_gl->bindBuffer(GL_ARRAY_BUFFER, 0);
    s_gl->bindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_pBuffersVBO[1]);
    s_gl->bufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(m_uCapacity * kIndexBytesPerQuad), m_pIndices,
                     GL_STATIC_DRAW);
    s_gl->bindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    m_uUploadedQuads = m_uCapacity;
}

// Replaces the store with one of exactly count quads, which may be smaller than the capacity;
// m_uUploadedQuads records that size so that a later, larger draw knows to upload again. The
// caller keeps count within the capacity, since that many quads are read from m_pQuads.
void CCTextureAtlas::uploadQuads(unsigned int count)
{
    const auto bytes = static_cast<GLsizeiptr>(count * kQuadBytes);
    s_gl->bindBuffer(GL_ARRAY_BUFFER, m_pBuffersVBO[0]);
    // A fresh store: the driver need not wait for draws still reading the
    // old one.
    s_gl->bufferData(GL_ARRAY_BUFFER, bytes, nullptr, GL_DYNAMIC_DRAW);
    void* mapped = s_gl->mapBuffer(GL_ARRAY_BUFFER, GL_WRITE_ONLY);
    bool written = false;
    if (mapped) {
        std::memcpy(mapped, m_pQuads, static_cast<size_t>(bytes));
        // GL_FALSE: the store was lost while mapped.
        written = s_gl->unmapBuffer(GL_ARRAY_BUFFER) == GL_TRUE;
    }
    // Covers both a mapping that failed and one whose contents were lost: the quads are then sent
    // by a plain copy.
    if (!written) {
        s_gl->bufferData(GL_ARRAY_BUFFER, bytes, m_pQuads, GL_DYNAMIC_DRAW);
    }
    s_gl->bindBuffer(GL_ARRAY_BUFFER, 0);
    m_uUploadedQuads = count;
    m_bDirty = false;
}

// ------------------------------------------------------------- accessors

void CCTextureAtlas::setTexture(CCTexture2D* texture)
{
    // Retain comes first so that setting the texture already held cannot destroy it in between.
    CC_SAFE_RETAIN(texture);
    CC_SAFE_RELEASE(m_pTexture);
    m_pTexture = texture;
}

ccV3F_C4B_T2F_Quad* CCTextureAtlas::getQuads()
{
    // The caller can write through the pointer, so the quads count as changed already. A pointer
    // kept across a draw does not set the flag again, and resizeCapacity or a new initialisation
    // may free the block it points to.
    m_bDirty = true;
    return m_pQuads;
}

void CCTextureAtlas::setQuads(ccV3F_C4B_T2F_Quad* quads)
{
    m_pQuads = quads;
}

// ----------------------------------------------------------- quad editing
//
// Counts are compared in 64 bits, so that index + amount cannot wrap.

void CCTextureAtlas::updateQuad(const ccV3F_C4B_T2F_Quad* quad, unsigned int index)
{
    if (!quad || index >= m_uCapacity) {
        return;
    }
    // Writing past the used quads extends the count over the gap: with 3 in use, updating index 5
    // makes the total 6, and slots 3 and 4 are drawn with whatever they hold.
    m_uTotalQuads = std::max(index + 1, m_uTotalQuads);
    m_pQuads[index] = *quad;
    m_bDirty = true;
}

void CCTextureAtlas::insertQuad(const ccV3F_C4B_T2F_Quad* quad, unsigned int index)
{
    // An index equal to the total appends. A full atlas is not grown here: the call does nothing,
    // and the caller must resize beforehand.
    if (!quad || index > m_uTotalQuads || m_uTotalQuads >= m_uCapacity) {
        return;
    }
    const unsigned int moved = m_uTotalQuads - index;
    ++m_uTotalQuads;
    if (moved > 0) {
        std::memmove(m_pQuads + index + 1, m_pQuads + index, moved * kQuadBytes);
    }
    m_pQuads[index] = *quad;
    m_bDirty = true;
}

void CCTextureAtlas::insertQuads(const ccV3F_C4B_T2F_Quad* quads, unsigned int index, unsigned int amount)
{
    // All or nothing: if the whole amount does not fit, none of it is inserted.
    if (!quads || amount == 0 || index > m_uTotalQuads ||
        std::uint64_t(m_uTotalQuads) + amount > m_uCapacity) {
        return;
    }
    const unsigned int moved = m_uTotalQuads - index;
    m_uTotalQuads += amount;
    if (moved > 0) {
        std::memmove(m_pQuads + index + amount, m_pQuads + index, moved * kQuadBytes);
    }
    std::memmove(m_pQuads + index, quads, amount * kQuadBytes);
    m_bDirty = true;
}

void CCTextureAtlas::insertQuadFromIndex(unsigned int oldIndex, unsigned int newIndex)
{
    if (oldIndex >= m_uTotalQuads || newIndex >= m_uTotalQuads || oldIndex == newIndex) {
        return;
    }
    // Saved because the shift overwrites one end of the range. Moving 1 to 3 in A B C D shifts C
    // and D down, giving A C D D, and then B goes into slot 3: A C D B. Quads outside the two
    // indices stay put.
    const ccV3F_C4B_T2F_Quad saved = m_pQuads[oldIndex];
    if (newIndex > oldIndex) {
        std::memmove(m_pQuads + oldIndex, m_pQuads + oldIndex + 1, (newIndex - oldIndex) * kQuadBytes);
    } else {
        std::memmove(m_pQuads + newIndex + 1, m_pQuads + newIndex, (oldIndex - newIndex) * kQuadBytes);
    }
    m_pQuads[newIndex] = saved;
    m_bDirty = true;
}

// newIndex is where the run starts after the move, so the run must fit within the used quads there
// too. Moving 2 quads from 0 to 3 in A B C D E slides C D E down to slot 0 and puts A B at 3,
// giving C D E A B. If the temporary copy cannot be allocated, nothing changes.
void CCTextureAtlas::moveQuadsFromIndex(unsigned int oldIndex, unsigned int amount, unsigned int newIndex)
{
    if (oldIndex == newIndex || amount == 0 || std::uint64_t(oldIndex) + amount > m_uTotalQuads ||
        std::uint64_t(newIndex) + amount > m_uTotalQuads) {
        return;
    }
    auto* run = static_cast<ccV3F_C4B_T2F_Quad*>(std::malloc(amount * kQuadBytes));
    if (!run) {
        return;
    }
    std::memcpy(run, m_pQuads + oldIndex, amount * kQuadBytes);
    if (newIndex > oldIndex) {
        // The quads after the run slide down into its place.
        std::memmove(m_pQuads + oldIndex, m_pQuads + oldIndex + amount, (newIndex - oldIndex) * kQuadBytes);
    } else {
        // The quads before the run slide up over it.
        std::memmove(m_pQuads + newIndex + amount, m_pQuads + newIndex, (oldIndex - newIndex) * kQuadBytes);
    }
    std::memcpy(m_pQuads + newIndex, run, amount * kQuadBytes);
    std::free(run);
    m_bDirty = true;
}

void CCTextureAtlas::moveQuadsFromIndexTo(unsigned int index, unsigned int newIndex)
{
    if (index > m_uTotalQuads) {
        return;
    }
    const unsigned int moved = m_uTotalQuads - index;
    // The limit is the capacity, not the total, because the tail may land beyond the used quads.
    // With 5 in use, moving from index 2 to 4 carries 3 quads into slots 4 to 6 and needs a
    // capacity of 7. The total is not adjusted.
    if (moved == 0 || std::uint64_t(newIndex) + moved > m_uCapacity) {
        return;
    }
    std::memmove(m_pQuads + newIndex, m_pQuads + index, moved * kQuadBytes);
}

void CCTextureAtlas::fillWithEmptyQuadsFromIndex(unsigned int index, unsigned int amount)
{
    if (std::uint64_t(index) + amount > m_uCapacity) {
        return;
    }
    // A zeroed quad has all its corners at one point, so it covers no pixels. The range may reach
    // past the used quads, and the total stays the same.
    std::memset(static_cast<void*>(m_pQuads + index), 0, amount * kQuadBytes);
}

void CCTextureAtlas::removeQuadAtIndex(unsigned int index)
{
    if (index >= m_uTotalQuads) {
        return;
    }
    // The later quads close the gap, which keeps the drawing order but lowers each of their
    // indices by one.
    const unsigned int moved = m_uTotalQuads - index - 1;
    if (moved > 0) {
        std::memmove(m_pQuads + index, m_pQuads + index + 1, moved * kQuadBytes);
    }
    --m_uTotalQuads;
    m_bDirty = true;
}

void CCTextureAtlas::removeQuadsAtIndex(unsigned int index, unsigned int amount)
{
    // A range that runs past the last used quad removes nothing; it is not shortened to fit.
    if (amount == 0 || std::uint64_t(index) + amount > m_uTotalQuads) {
        return;
    }
    const unsigned int moved = m_uTotalQuads - index - amount;
    m_uTotalQuads -= amount;
    if (moved > 0) {
        std::memmove(m_pQuads + index, m_pQuads + index + amount, moved * kQuadBytes);
    }
    m_bDirty = true;
}

void CCTextureAtlas::removeAllQuads()
{
    // Only the count drops. The quads stay in memory, and the GL buffer needs no upload to draw
    // fewer of them.
    m_uTotalQuads = 0;
}

void CCTextureAtlas::increaseTotalQuadsWith(unsigned int amount)
{
    if (std::uint64_t(m_uTotalQuads) + amount > m_uCapacity) {
        return;
    }
    // Takes slots into use without writing them, so their contents should be set separately. If
    // the new total exceeds what was last uploaded, the next draw uploads again.
    m_uTotalQuads += amount;
}

// ------------------------------------------------------------- capacity

bool CCTextureAtlas::resizeCapacity(unsigned int newCapacity)
{
    if (newCapacity == m_uCapacity) {
        return true;
    }
    if (newCapacity > kMaxCapacity) {
        return false;
    }
    // Kept because the slots from here up to the new capacity came from realloc with undefined
    // contents and are cleared below.
    const unsigned int oldCapacity = m_uCapacity;
    ccV3F_C4B_T2F_Quad* quads = nullptr;
    GLuint* indices = nullptr;
    bool failed = false;
    if (newCapacity == 0) {
        CC_SAFE_FREE(m_pQuads);
        CC_SAFE_FREE(m_pIndices);
    } else {
        // realloc keeps the old block when it fails: the atlas still owns it.
        quads = static_cast<ccV3F_C4B_T2F_Quad*>(std::realloc(m_pQuads, newCapacity * kQuadBytes));
        if (quads) {
            m_pQuads = quads;
        }
        indices = static_cast<GLuint*>(std::realloc(m_pIndices, newCapacity * kIndexBytesPerQuad));
        if (indices) {
            m_pIndices = indices;
        }
        failed = !quads || !indices;
    }
    // Either array failing empties the atlas, even if the other one grew: the two must always
    // cover the same number of quads. The old quads are lost, but the texture is kept.
    if (failed) {
        CC_SAFE_FREE(m_pQuads);
        CC_SAFE_FREE(m_pIndices);
        m_uTotalQuads = 0;
        m_uCapacity = 0;
        m_uUploadedQuads = 0;
        // The buffers keep their names but no longer match: drop their
        // stores so that nothing stale can be drawn.
        if (m_pBuffersVBO[0]) {
            mapBuffers();
        }
        return false;
    }
    if (newCapacity > oldCapacity) {
        std::memset(static_cast<void*>(m_pQuads + oldCapacity), 0, (newCapacity - oldCapacity) * kQuadBytes);
        std::memset(m_pIndices + size_t(oldCapacity) * kIndicesPerQuad, 0,
                    (newCapacity - oldCapacity) * kIndexBytesPerQuad);
    }
    m_uCapacity = newCapacity;
    // Shrinking cuts off the quads at the end: from 10 in use to a capacity of 6, the first 6
    // remain.
    m_uTotalQuads = std::min(m_uTotalQuads, newCapacity);
    setupIndices();
    if (m_pBuffersVBO[0]) {
        mapBuffers();
    } else {
        // Never initialised: the GL objects come now.
        setupVBOandVAO();
    }
    m_bDirty = true;
    return true;
}

// ---------------------------------------------------------------- drawing

void CCTextureAtlas::drawQuads()
{
    drawNumberOfQuads(m_uTotalQuads, 0);
}

void CCTextureAtlas::drawNumberOfQuadsN(unsigned int n)
{
    drawNumberOfQuads(n, 0);
}

void CCTextureAtlas::drawNumberOfQuads(unsigned int n, unsigned int start)
{
    // Only slots that exist are drawn.
    if (start >= m_uCapacity) {
        return;
    }
    // Subtracting from the capacity avoids the wrap that start + n could have. With capacity 10,
    // start 8 and n 5, n becomes 2. The limit is not the total, so slots beyond the used quads can
    // be drawn on request.
    n = std::min(n, m_uCapacity - start);
    if (n == 0) {
        return;
    }
    ccGLBindTexture2D(m_pTexture ? m_pTexture->getName() : 0);

    // The upload covers every quad in use and the drawn range, so a later
    // draw of more quads does not meet an old store.
    const unsigned int needed = std::max(m_uTotalQuads, start + n);
    // The size test matters even when nothing is dirty: after an upload of 3 quads the store holds
    // just 3, so a draw that reaches a fifth must upload first.
    if (m_bDirty || needed > m_uUploadedQuads) {
        uploadQuads(needed);
    }

    ccGLBindVAO(m_uVAOname);
    // The start is given as a byte offset into the index buffer, at 6 indices of 4 bytes per quad:
    // start 8 gives 192. The indices there already name vertices 32 and up, so the vertex pointers
    // need no shift.
    s_gl->drawElements(GL_TRIANGLES, static_cast<GLsizei>(size_t(n) * kIndicesPerQuad), GL_UNSIGNED_INT,
                       bufferOffset(size_t(start) * kIndexBytesPerQuad));
    ++ccDrawCallCount;
}

} // namespace engine2d
