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
    glVertexAttribPointer(ccAttribPosition, 3, GL_FLOAT, GL_FALSE, 0, vertices);
    glVertexAttribPointer(ccAttribTexCoords, 2, GL_FLOAT, GL_FALSE, 0, texCoordinates);
    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(indexCount), GL_UNSIGNED_INT, indices);
    ++ccDrawCallCount;
}

// The array number of a grid position: first * x + y, or -1 when it is not
// below count (or not a number).
long gridIndex(const CCPoint& pos, double first, size_t count)
{
    const double index = std::floor(static_cast<double>(pos.x) * first + static_cast<double>(pos.y));
    if (!(index >= 0.0 && index < static_cast<double>(count))) {
        return -1;
    }
    return static_cast<long>(index);
}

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
    return columns * rows <= kMaxCells;
}

bool CCGridBase::initWithSize(const CCSize& gridSize)
{
    if (!isValidGridSize(gridSize)) {
        return false;
    }
    const CCSize size = CCDirector::sharedDirector()->getWinSizeInPixels();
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
    void* data = std::calloc(size_t(width) * height, 4);
    if (!data) {
        return false;
    }
    auto* texture = new CCTexture2D();
    texture->initWithData(data, kCCTexture2DPixelFormat_RGBA8888, width, height, size);
    std::free(data);
    const bool ok = initWithTexture(gridSize, texture, false);
    texture->release();
    return ok;
}

bool CCGridBase::initWithTexture(const CCSize& gridSize, CCTexture2D* texture, bool flipped)
{
    if (!texture || !isValidGridSize(gridSize)) {
        return false;
    }
    m_bActive = false;
    m_nReuseGrid = 0;
    m_sGridSize = gridSize;

    texture->retain();
    CC_SAFE_RELEASE(m_pTexture);
    m_pTexture = texture;
    m_bIsTextureFlipped = flipped;

    const CCSize contentSize = m_pTexture->getContentSize();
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
        m_bIsTextureFlipped = flipped;
        calculateVertexPoints();
    }
}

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

void CCGridBase::beforeDraw()
{
    m_directorProjection = CCDirector::sharedDirector()->getProjection();
    set2DProjection();
    if (m_pGrabber) {
        m_pGrabber->beforeRender(m_pTexture);
    }
}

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
        kmGLTranslatef(offset.x, offset.y, 0);
        target->getCamera()->locate();
        kmGLTranslatef(-offset.x, -offset.y, 0);
    }

    ccGLBindTexture2D(m_pTexture ? m_pTexture->getName() : 0);
    blit();
}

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
    return gridIndex(pos, rows() + 1.0, m_vertices.size());
}

ccGridVertex CCGrid3D::vertex(const CCPoint& pos)
{
    const long index = vertexIndex(pos);
    return index < 0 ? ccGridVertex{0, 0, 0} : m_vertices[static_cast<size_t>(index)];
}

ccGridVertex CCGrid3D::originalVertex(const CCPoint& pos)
{
    const long index = vertexIndex(pos);
    return index < 0 ? ccGridVertex{0, 0, 0} : m_originalVertices[static_cast<size_t>(index)];
}

void CCGrid3D::setVertex(const CCPoint& pos, const ccGridVertex& vertex)
{
    const long index = vertexIndex(pos);
    if (index >= 0) {
        m_vertices[static_cast<size_t>(index)] = vertex;
    }
}

void CCGrid3D::blit()
{
    if (m_indices.empty() || !m_pShaderProgram) {
        return;
    }
    drawGrid(m_pShaderProgram, m_vertices.data(), m_texCoordinates.data(), m_indices.data(), m_indices.size());
}

void CCGrid3D::reuse()
{
    if (m_nReuseGrid > 0) {
        m_originalVertices = m_vertices;
        --m_nReuseGrid;
    }
}

void CCGrid3D::calculateVertexPoints()
{
    m_texCoordinates.clear();
    m_vertices.clear();
    m_originalVertices.clear();
    m_indices.clear();
    if (!m_pTexture) {
        return;
    }
    const int cols = columns();
    const int rowCount = rows();
    const auto width = static_cast<float>(m_pTexture->getPixelsWide());
    const auto height = static_cast<float>(m_pTexture->getPixelsHigh());
    const float imageH = m_pTexture->getContentSizeInPixels().height;
    const size_t points = size_t(cols + 1) * size_t(rowCount + 1);
    try {
        m_vertices.resize(points);
        m_texCoordinates.resize(points);
        m_indices.resize(size_t(cols) * size_t(rowCount) * 6);
    } catch (const std::bad_alloc&) {
        m_texCoordinates = {};
        m_vertices = {};
        m_indices = {};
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
                const float v = m_bIsTextureFlipped ? imageH - positions[k].y : positions[k].y;
                m_texCoordinates[corners[k]] = ccTex2F{positions[k].x / width, v / height};
            }
        }
    }
    try {
        m_originalVertices = m_vertices;
    } catch (const std::bad_alloc&) {
        m_texCoordinates = {};
        m_vertices = {};
        m_indices = {};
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
    return gridIndex(pos, rows(), m_vertices.size());
}

ccGridQuad CCTiledGrid3D::tile(const CCPoint& pos)
{
    const long index = tileIndex(pos);
    return index < 0 ? ccGridQuad{} : m_vertices[static_cast<size_t>(index)];
}

ccGridQuad CCTiledGrid3D::originalTile(const CCPoint& pos)
{
    const long index = tileIndex(pos);
    return index < 0 ? ccGridQuad{} : m_originalVertices[static_cast<size_t>(index)];
}

void CCTiledGrid3D::setTile(const CCPoint& pos, const ccGridQuad& coords)
{
    const long index = tileIndex(pos);
    if (index >= 0) {
        m_vertices[static_cast<size_t>(index)] = coords;
    }
}

void CCTiledGrid3D::blit()
{
    if (m_indices.empty() || !m_pShaderProgram) {
        return;
    }
    drawGrid(m_pShaderProgram, m_vertices.data(), m_texCoordinates.data(), m_indices.data(), m_indices.size());
}

void CCTiledGrid3D::reuse()
{
    if (m_nReuseGrid > 0) {
        m_originalVertices = m_vertices;
        --m_nReuseGrid;
    }
}

void CCTiledGrid3D::calculateVertexPoints()
{
    m_texCoordinates.clear();
    m_vertices.clear();
    m_originalVertices.clear();
    m_indices.clear();
    if (!m_pTexture) {
        return;
    }
    const int cols = columns();
    const int rowCount = rows();
    const auto width = static_cast<float>(m_pTexture->getPixelsWide());
    const auto height = static_cast<float>(m_pTexture->getPixelsHigh());
    const float imageH = m_pTexture->getContentSizeInPixels().height;
    const size_t tiles = size_t(cols) * size_t(rowCount);
    try {
        m_vertices.resize(tiles);
        m_texCoordinates.resize(tiles * 4);
        m_indices.resize(tiles * 6);
    } catch (const std::bad_alloc&) {
        m_texCoordinates = {};
        m_vertices = {};
        m_indices = {};
        m_bVertexPointsFailed = true;
        return;
    }

    size_t t = 0;
    for (int x = 0; x < cols; ++x) {
        for (int y = 0; y < rowCount; ++y, ++t) {
            const float x1 = x * m_obStep.x;
            const float x2 = x1 + m_obStep.x;
            const float y1 = y * m_obStep.y;
            const float y2 = y1 + m_obStep.y;
            m_vertices[t] = ccGridQuad{{x1, y1, 0}, {x2, y1, 0}, {x1, y2, 0}, {x2, y2, 0}};

            const float vb = m_bIsTextureFlipped ? imageH - y1 : y1;
            const float vt = m_bIsTextureFlipped ? imageH - y2 : y2;
            ccTex2F* tex = m_texCoordinates.data() + t * 4;
            tex[0] = ccTex2F{x1 / width, vb / height};
            tex[1] = ccTex2F{x2 / width, vb / height};
            tex[2] = ccTex2F{x1 / width, vt / height};
            tex[3] = ccTex2F{x2 / width, vt / height};
        }
    }
    for (size_t i = 0; i < tiles; ++i) {
        GLuint* cell = m_indices.data() + i * 6;
        const auto first = static_cast<GLuint>(i * 4);
        cell[0] = first;
        cell[1] = first + 1;
        cell[2] = first + 2;
        cell[3] = first + 1;
        cell[4] = first + 2;
        cell[5] = first + 3;
    }
    try {
        m_originalVertices = m_vertices;
    } catch (const std::bad_alloc&) {
        m_texCoordinates = {};
        m_vertices = {};
        m_indices = {};
        m_bVertexPointsFailed = true;
    }
}

} // namespace engine2d
