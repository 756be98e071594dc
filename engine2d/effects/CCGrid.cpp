/*
 * Captures drawing in a texture and draws that texture back on a mesh whose vertices effects can
 * move. Creation ends in initWithTexture, which takes hold of the texture, attaches it to a
 * grabber and calls the virtual calculateVertexPoints, where the two mesh kinds build their
 * arrays. For a frame, beforeDraw sends drawing into the texture; afterDraw restores the target
 * and projection, binds the texture and calls blit. The current vertices are what blit draws,
 * while the original ones keep the flat layout, or the shape reuse last copied, as a starting
 * point for effects.
 */
#include "effects/CCGrid.h"

#include "CCCamera.h"
#include "CCConfiguration.h"
#include "CCDirector.h"
#include "base_nodes/CCNode.h"
#include "ccMacros.h"
#include "effects/CCGrabber.h"
#include "math/kmGLStack.h"
#include "math/kmMat4.h"
#include "shaders/CCGLProgram.h"
#include "shaders/CCShaderCache.h"
#include "shaders/ccGLStateCache.h"
#include "support/ccUtils.h"
#include "textures/CCTexture2D.h"

#include <cmath>
#include <cstdlib>
#include <new>

namespace engine2d {

namespace {

// Creates T, runs init, autoreleases; null (the object deleted) on failure.
template <typename T, typename Init>
T* createGrid(Init init)
{
    // Init runs once the object is fully constructed, so the virtual calculateVertexPoints it
    // leads to is T's own.
    T* grid = new T();
    if (init(grid)) {
        grid->autorelease();
        return grid;
    }
    grid->release();
    return nullptr;
}

// Draws the texture bound on unit 0 on the given client-memory arrays:
// positions of 3 floats, texture coordinates of 2, 32-bit indices.
void drawGrid(CCGLProgram* program, const void* vertices, const void* texCoordinates, const GLuint* indices,
              size_t indexCount)
{
    ccGLEnableVertexAttribs(ccAttribFlagPosition | ccAttribFlagTexCoords);
    program->use();
    program->setUniformsForBuiltins();
    // Client-memory arrays: no buffer object may be bound.
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    // Stride 0 means tightly packed data, so the vertex type behind the pointer must be plain x,
    // y, z floats without padding; a ccGridQuad is read as four vertices in a row.
    glVertexAttribPointer(ccAttribPosition, 3, GL_FLOAT, GL_FALSE, 0, vertices);
    glVertexAttribPointer(ccAttribTexCoords, 2, GL_FLOAT, GL_FALSE, 0, texCoordinates);
    // GL reads the client arrays during this call, so moved vertices need no upload and show at
    // the next blit.
    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(indexCount), GL_UNSIGNED_INT, indices);
    ++ccDrawCallCount;
}

// The array number of a grid position: first * x + y, or -1 when it is not
// below count (or not a number).
long gridIndex(const CCPoint& pos, double first, size_t count)
{
    const double index = std::floor(static_cast<double>(pos.x) * first + static_cast<double>(pos.y));
    // The range is tested while the number is still a double, because casting an out-of-range
    // value or NaN to long is undefined. The combined number is tested, not x and y separately.
    if (!(index >= 0.0 && index < static_cast<double>(count))) {
        return -1;
    }
    return static_cast<long>(index);
}

// The element at a number from gridIndex; a zero element for -1.
template <typename T>
T elementAt(const std::vector<T>& elements, long index)
{
    return index < 0 ? T{} : elements[static_cast<size_t>(index)];
}

// Stores the element at a number from gridIndex; nothing for -1.
template <typename T>
void storeAt(std::vector<T>& elements, long index, const T& value)
{
    if (index >= 0) {
        elements[static_cast<size_t>(index)] = value;
    }
}

// Where a point of the picture (in pixels) lies on the texture, which may be
// larger than the picture (power-of-two sizes) and may hold it upside down.
class TextureMapping {
public:
    TextureMapping(CCTexture2D* texture, bool flipped)
        : m_width(static_cast<float>(texture->getPixelsWide()))
        , m_height(static_cast<float>(texture->getPixelsHigh()))
        , m_imageHeight(texture->getContentSizeInPixels().height)
        , m_flipped(flipped)
    {
    }

    ccTex2F at(float x, float y) const
    {
        // For a 480 x 320 picture on a 512 x 512 texture, y = 0 maps to v = 0, or to 320 / 512 =
        // 0.625 when flipped; x = 480 maps to 0.9375 either way.
        const float v = m_flipped ? m_imageHeight - y : y;
        return ccTex2F{x / m_width, v / m_height};
    }

private:
    float m_width;
    float m_height;
    float m_imageHeight;
    bool m_flipped;
};

// The arrays a grid draws from. Both kinds of grid size, draw, keep and give
// them up the same way; they differ only in the vertex type (a shared point
// or a tile of four) and in how the cells are laid out.
template <typename Vertex>
struct GridArrays {
    // References to a grid's own members, so a temporary GridArrays built for one call changes the
    // grid itself and owns nothing.
    std::vector<Vertex>& vertices;
    std::vector<Vertex>& originalVertices;
    std::vector<ccTex2F>& texCoordinates;
    std::vector<GLuint>& indices;

    void clear()
    {
        texCoordinates.clear();
        vertices.clear();
        originalVertices.clear();
        indices.clear();
    }

    // Sizes the arrays for a new layout. False, with the memory given back,
    // when it runs out (a huge grid must not end the program).
    bool allocate(size_t vertexCount, size_t texCoordinateCount, size_t indexCount)
    {
        try {
            vertices.resize(vertexCount);
            texCoordinates.resize(texCoordinateCount);
            indices.resize(indexCount);
        } catch (const std::bad_alloc&) {
            release();
            return false;
        }
        return true;
    }

    // The vertices just laid out become the original ones; false, with the
    // memory given back, when it runs out.
    bool keepAsOriginal()
    {
        try {
            originalVertices = vertices;
        } catch (const std::bad_alloc&) {
            release();
            return false;
        }
        return true;
    }

    void release()
    {
        texCoordinates = {};
        vertices = {};
        indices = {};
    }

    void draw(CCGLProgram* program) const
    {
        if (indices.empty() || !program) {
            return;
        }
        drawGrid(program, vertices.data(), texCoordinates.data(), indices.data(), indices.size());
    }

    // When reuses are pending: the next effect starts from the current
    // vertices, and one reuse fewer is pending.
    void reuse(int& pendingReuses)
    {
        if (pendingReuses > 0) {
            originalVertices = vertices;
            --pendingReuses;
        }
    }
};

} // namespace

// ------------------------------------------------------------ CCGridBase

CCGridBase::~CCGridBase()
{
    CC_SAFE_RELEASE(m_pTexture);
    CC_SAFE_RELEASE(m_pGrabber);
    CC_SAFE_RELEASE(m_pShaderProgram);
}

CCGridBase* CCGridBase::create(const CCSize& gridSize)
{
    return createGrid<CCGridBase>([&](CCGridBase* g) { return g->initWithSize(gridSize); });
}

CCGridBase* CCGridBase::createWithTexture(const CCSize& gridSize, CCTexture2D* texture, bool flipped)
{
    return createGrid<CCGridBase>([&](CCGridBase* g) { return g->initWithTexture(gridSize, texture, flipped); });
}

bool CCGridBase::isValidGridSize(const CCSize& gridSize)
{
    const double columns = gridSize.width;
    const double rows = gridSize.height;
    // Also false for NaN.
    if (!(columns >= 1.0 && rows >= 1.0) || columns != std::floor(columns) || rows != std::floor(rows)) {
        return false;
    }
    // The product is taken in double, so huge sizes cannot overflow an integer before the
    // comparison, and an infinite size fails here.
    return columns * rows <= kMaxCells;
}

bool CCGridBase::initWithSize(const CCSize& gridSize)
{
    if (!isValidGridSize(gridSize)) {
        return false;
    }
    const CCSize size = CCDirector::sharedDirector()->getWinSizeInPixels();
    // Written as a negated range so that NaN fails too. Staying below 2^31 keeps the casts to
    // unsigned int defined and leaves room for the next power of two.
    if (!(size.width >= 1.0f && size.height >= 1.0f && size.width < 2147483648.0f && size.height < 2147483648.0f)) {
        return false;
    }
    const unsigned int width = ccNextPOT(static_cast<unsigned int>(size.width));
    const unsigned int height = ccNextPOT(static_cast<unsigned int>(size.height));
    const int maxSize = CCConfiguration::sharedConfiguration()->getMaxTextureSize();
    if (width == 0 || height == 0 ||
        (maxSize > 0 && (width > static_cast<unsigned int>(maxSize) || height > static_cast<unsigned int>(maxSize)))) {
        return false;
    }
    // Widened to size_t before multiplying, since 65536 x 65536 would wrap to 0 in unsigned int.
    // The zeroed memory makes the texture start out transparent black.
    void* data = std::calloc(size_t(width) * height, 4);
    if (!data) {
        return false;
    }
    auto* texture = new CCTexture2D();
    texture->initWithData(data, kCCTexture2DPixelFormat_RGBA8888, width, height, size);
    std::free(data);
    const bool ok = initWithTexture(gridSize, texture, false);
    // Gives up the creating reference; a grid that accepted the texture holds its own from
    // initWithTexture.
    texture->release();
    return ok;
}

// The set-up behind both ways of creating a grid. It can run again on the same grid, since each
// held object is replaced. After a late failure the new objects stay held until the next init or
// the destructor.
bool CCGridBase::initWithTexture(const CCSize& gridSize, CCTexture2D* texture, bool flipped)
{
    if (!texture || !isValidGridSize(gridSize)) {
        return false;
    }
    m_bActive = false;
    m_nReuseGrid = 0;
    m_sGridSize = gridSize;

    // Retained before the old one is released, so passing the texture already held does not
    // destroy it in between.
    texture->retain();
    CC_SAFE_RELEASE(m_pTexture);
    m_pTexture = texture;
    m_bIsTextureFlipped = flipped;

    const CCSize contentSize = m_pTexture->getContentSize();
    // The size of one cell: a content size of 480 x 320 over a 12 x 8 grid gives steps of 40 x 40.
    // calculateVertexPoints reads this, the texture and the flip flag, so they are set before it
    // is called.
    m_obStep = CCPoint(contentSize.width / m_sGridSize.width, contentSize.height / m_sGridSize.height);

    CC_SAFE_RELEASE(m_pGrabber);
    m_pGrabber = new CCGrabber();
    // Checked once here: a framebuffer that cannot take the texture would
    // leave the effect drawing an empty picture.
    const bool grabbed = m_pGrabber->grab(m_pTexture);

    CCGLProgram* program = CCShaderCache::sharedShaderCache()->programForKey(kCCShader_PositionTexture);
    CC_SAFE_RETAIN(program);
    CC_SAFE_RELEASE(m_pShaderProgram);
    m_pShaderProgram = program;

    // calculateVertexPoints returns nothing and reports failure through this flag, so it is reset
    // first.
    m_bVertexPointsFailed = false;
    calculateVertexPoints();
    return grabbed && m_pShaderProgram && !m_bVertexPointsFailed;
}

void CCGridBase::setActive(bool active)
{
    m_bActive = active;
    if (!active) {
        CCDirector* director = CCDirector::sharedDirector();
        director->setProjection(director->getProjection());
    }
}

void CCGridBase::setTextureFlipped(bool flipped)
{
    if (m_bIsTextureFlipped != flipped) {
        // A rebuild puts both the current and the original vertices back to the flat layout,
        // dropping what effects have moved, so it is done just for a real change.
        m_bIsTextureFlipped = flipped;
        calculateVertexPoints();
    }
}

// Maps one unit to one pixel with the origin at the bottom left. It loads over the current
// matrices without pushing them, so afterDraw has to get the projection back through the director.
// The matrix mode is left at model-view.
void CCGridBase::set2DProjection()
{
    const CCSize size = CCDirector::sharedDirector()->getWinSizeInPixels();
    glViewport(0, 0, static_cast<GLsizei>(size.width), static_cast<GLsizei>(size.height));
    kmGLMatrixMode(KM_GL_PROJECTION);
    kmGLLoadIdentity();
    kmMat4 orthoMatrix;
    kmMat4OrthographicProjection(&orthoMatrix, 0, size.width, 0, size.height, -1, 1);
    kmGLMultMatrix(&orthoMatrix);
    kmGLMatrixMode(KM_GL_MODELVIEW);
    kmGLLoadIdentity();
    ccSetProjectionMatrixDirty();
}

// Must be paired with afterDraw, with the node drawn in between. The projection kind is saved here
// because afterDraw hands it back to the director.
void CCGridBase::beforeDraw()
{
    m_directorProjection = CCDirector::sharedDirector()->getProjection();
    set2DProjection();
    if (m_pGrabber) {
        m_pGrabber->beforeRender(m_pTexture);
    }
}

// The order matters: the framebuffer goes back first, so that blit does not draw into the texture
// it reads from, and the projection is restored before the camera is applied.
void CCGridBase::afterDraw(CCNode* target)
{
    if (m_pGrabber) {
        m_pGrabber->afterRender(m_pTexture);
    }
    CCDirector::sharedDirector()->setProjection(static_cast<ccDirectorProjection>(m_directorProjection));

    if (target && target->getCamera()->isDirty()) {
        // The camera turns the picture about the target's anchor point (the
        // node's own transform leaves its camera out while a grid is active).
        const CCPoint offset = target->getAnchorPointInPoints();
        // The latest matrix call acts on the vertices first: the anchor is moved to the origin,
        // the camera turns the picture, and the anchor is moved back. With an anchor at (240,
        // 160), that point reaches the camera as (0, 0).
        kmGLTranslatef(offset.x, offset.y, 0);
        target->getCamera()->locate();
        kmGLTranslatef(-offset.x, -offset.y, 0);
    }

    ccGLBindTexture2D(m_pTexture ? m_pTexture->getName() : 0);
    blit();
}

// The base grid has no mesh, so a plain CCGridBase captures drawing but shows nothing; these three
// are the hooks the mesh kinds override.
void CCGridBase::blit() {}

void CCGridBase::reuse() {}

void CCGridBase::calculateVertexPoints() {}

// -------------------------------------------------------------- CCGrid3D

CCGrid3D::~CCGrid3D() = default;

CCGrid3D* CCGrid3D::create(const CCSize& gridSize)
{
    return createGrid<CCGrid3D>([&](CCGrid3D* g) { return g->initWithSize(gridSize); });
}

CCGrid3D* CCGrid3D::createWithTexture(const CCSize& gridSize, CCTexture2D* texture, bool flipped)
{
    return createGrid<CCGrid3D>([&](CCGrid3D* g) { return g->initWithTexture(gridSize, texture, flipped); });
}

long CCGrid3D::vertexIndex(const CCPoint& pos) const
{
    // A column holds one more point than it has cells: with 3 rows the stride is 4, so (2, 1) is 2
    // x 4 + 1 = 9.
    return gridIndex(pos, rows() + 1.0, m_vertices.size());
}

ccGridVertex CCGrid3D::vertex(const CCPoint& pos)
{
    return elementAt(m_vertices, vertexIndex(pos));
}

ccGridVertex CCGrid3D::originalVertex(const CCPoint& pos)
{
    return elementAt(m_originalVertices, vertexIndex(pos));
}

void CCGrid3D::setVertex(const CCPoint& pos, const ccGridVertex& vertex)
{
    storeAt(m_vertices, vertexIndex(pos), vertex);
}

void CCGrid3D::blit()
{
    GridArrays<ccGridVertex>{m_vertices, m_originalVertices, m_texCoordinates, m_indices}.draw(m_pShaderProgram);
}

void CCGrid3D::reuse()
{
    GridArrays<ccGridVertex>{m_vertices, m_originalVertices, m_texCoordinates, m_indices}.reuse(m_nReuseGrid);
}

// Lays out one shared point per cell corner, so moving a point bends the cells that touch it. A 4
// x 3 grid has 5 x 4 = 20 points and 12 x 6 = 72 indices.
void CCGrid3D::calculateVertexPoints()
{
    GridArrays<ccGridVertex> arrays{m_vertices, m_originalVertices, m_texCoordinates, m_indices};
    arrays.clear();
    if (!m_pTexture) {
        return;
    }
    const int cols = columns();
    const int rowCount = rows();
    const TextureMapping texture(m_pTexture, m_bIsTextureFlipped);
    const size_t points = size_t(cols + 1) * size_t(rowCount + 1);
    if (!arrays.allocate(points, points, size_t(cols) * size_t(rowCount) * 6)) {
        m_bVertexPointsFailed = true;
        return;
    }

    const size_t stride = size_t(rowCount) + 1;
    for (int x = 0; x < cols; ++x) {
        for (int y = 0; y < rowCount; ++y) {
            const float x1 = x * m_obStep.x;
            const float x2 = x1 + m_obStep.x;
            const float y1 = y * m_obStep.y;
            const float y2 = y1 + m_obStep.y;

            // Points are numbered column by column, cells row by row.
            const auto a = static_cast<GLuint>(size_t(x) * stride + size_t(y));
            const auto b = static_cast<GLuint>(size_t(x + 1) * stride + size_t(y));
            const auto c = static_cast<GLuint>(size_t(x + 1) * stride + size_t(y) + 1);
            const auto d = static_cast<GLuint>(size_t(x) * stride + size_t(y) + 1);
            // In a 4 x 3 grid, cell (2, 1) has a = 9, b = 13, c = 14 and d = 10, and its indices
            // start at (1 x 4 + 2) x 6 = 36. Its two triangles share the diagonal from b to d.
            GLuint* cell = m_indices.data() + (size_t(y) * size_t(cols) + size_t(x)) * 6;
            cell[0] = a;
            cell[1] = b;
            cell[2] = d;
            cell[3] = b;
            cell[4] = c;
            cell[5] = d;

            const GLuint corners[4] = {a, b, c, d};
            const ccGridVertex positions[4] = {{x1, y1, 0}, {x2, y1, 0}, {x2, y2, 0}, {x1, y2, 0}};
            for (int k = 0; k < 4; ++k) {
                m_vertices[corners[k]] = positions[k];
                m_texCoordinates[corners[k]] = texture.at(positions[k].x, positions[k].y);
            }
        }
    }
    if (!arrays.keepAsOriginal()) {
        m_bVertexPointsFailed = true;
    }
}

// --------------------------------------------------------- CCTiledGrid3D

CCTiledGrid3D::~CCTiledGrid3D() = default;

CCTiledGrid3D* CCTiledGrid3D::create(const CCSize& gridSize)
{
    return createGrid<CCTiledGrid3D>([&](CCTiledGrid3D* g) { return g->initWithSize(gridSize); });
}

CCTiledGrid3D* CCTiledGrid3D::createWithTexture(const CCSize& gridSize, CCTexture2D* texture, bool flipped)
{
    return createGrid<CCTiledGrid3D>(
        [&](CCTiledGrid3D* g) { return g->initWithTexture(gridSize, texture, flipped); });
}

long CCTiledGrid3D::tileIndex(const CCPoint& pos) const
{
    // Each tile is one element, so the stride is the row count itself: with 3 rows, (2, 1) is tile
    // 2 x 3 + 1 = 7.
    return gridIndex(pos, rows(), m_vertices.size());
}

ccGridQuad CCTiledGrid3D::tile(const CCPoint& pos)
{
    return elementAt(m_vertices, tileIndex(pos));
}

ccGridQuad CCTiledGrid3D::originalTile(const CCPoint& pos)
{
    return elementAt(m_originalVertices, tileIndex(pos));
}

void CCTiledGrid3D::setTile(const CCPoint& pos, const ccGridQuad& coords)
{
    storeAt(m_vertices, tileIndex(pos), coords);
}

void CCTiledGrid3D::blit()
{
    GridArrays<ccGridQuad>{m_vertices, m_originalVertices, m_texCoordinates, m_indices}.draw(m_pShaderProgram);
}

void CCTiledGrid3D::reuse()
{
    GridArrays<ccGridQuad>{m_vertices, m_originalVertices, m_texCoordinates, m_indices}.reuse(m_nReuseGrid);
}

// Gives each cell four corners of its own, so a tile can move without dragging its neighbours. A 4
// x 3 grid has 12 tiles, 48 texture coordinates and 72 indices.
void CCTiledGrid3D::calculateVertexPoints()
{
    GridArrays<ccGridQuad> arrays{m_vertices, m_originalVertices, m_texCoordinates, m_indices};
    arrays.clear();
    if (!m_pTexture) {
        return;
    }
    const int cols = columns();
    const int rowCount = rows();
    const TextureMapping texture(m_pTexture, m_bIsTextureFlipped);
    const size_t tiles = size_t(cols) * size_t(rowCount);
    if (!arrays.allocate(tiles, tiles * 4, tiles * 6)) {
        m_bVertexPointsFailed = true;
        return;
    }

    // t has to match x * rows + y, the number tileIndex computes, which is why rows run in the
    // inner loop.
    size_t t = 0;
    for (int x = 0; x < cols; ++x) {
        for (int y = 0; y < rowCount; ++y, ++t) {
            const float x1 = x * m_obStep.x;
            const float x2 = x1 + m_obStep.x;
            const float y1 = y * m_obStep.y;
            const float y2 = y1 + m_obStep.y;
            // The corners go row by row, not round the cell as in CCGrid3D; the texture
            // coordinates below must keep the same order.
            m_vertices[t] = ccGridQuad{{x1, y1, 0}, {x2, y1, 0}, {x1, y2, 0}, {x2, y2, 0}};

            ccTex2F* tex = m_texCoordinates.data() + t * 4;
            tex[0] = texture.at(x1, y1);
            tex[1] = texture.at(x2, y1);
            tex[2] = texture.at(x1, y2);
            tex[3] = texture.at(x2, y2);
        }
    }
    for (size_t i = 0; i < tiles; ++i) {
        GLuint* cell = m_indices.data() + i * 6;
        const auto first = static_cast<GLuint>(i * 4);
        // Tile 7 uses vertices 28 to 31, as triangles 28, 29, 30 and 29, 30, 31. The two wind in
        // opposite directions, so a tile is drawn whole while face culling is off.
        cell[0] = first;
        cell[1] = first + 1;
        cell[2] = first + 2;
        cell[3] = first + 1;
        cell[4] = first + 2;
        cell[5] = first + 3;
    }
    if (!arrays.keepAsOriginal()) {
        m_bVertexPointsFailed = true;
    }
}

} // namespace engine2d
