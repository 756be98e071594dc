// Grids of the grid effects: a node whose grid is active is drawn into a
// window-sized texture (through the grid's grabber) and that texture is then
// drawn on a mesh whose vertices the grid and tile actions move.
//
// CCNode::visit reaches a grid through isActive, beforeDraw (save the
// director's projection, switch to a 2D projection of the window in pixels,
// start drawing into the texture, cleared to transparent black) and
// afterDraw (back to the previous framebuffer, clear colour and projection,
// the node's camera when it is dirty, then blit).
//
// CCGrid3D is a continuous mesh of (columns + 1) x (rows + 1) shared
// vertices; CCTiledGrid3D a set of columns x rows independent tiles of four
// corners. Both draw with one glDrawElements of 32-bit indices, so the grid
// size is limited only by memory. Grid positions are whole numbers: column
// x from 0 at the left, row y from 0 at the bottom.
//
// Creation fails (false from init..., null from create...) for a grid size
// that is not a whole number of at least 1 column and 1 row, a missing
// texture, a window without pixels, or a framebuffer that cannot take the
// texture. Main thread only.
#pragma once

#include "ccTypes.h"
#include "cocoa/CCGeometry.h"
#include "cocoa/CCObject.h"
#include "shaders/ccGL.h"

#include <vector>

namespace engine2d {

class CCGLProgram;
class CCGrabber;
class CCNode;
class CCTexture2D;

// A grid vertex: x, y, z.
typedef ccVertex3F ccGridVertex;

// A tile's corners in the order bottom-left, bottom-right, top-left,
// top-right (48 bytes).
struct ccGridQuad {
    ccGridVertex bl;
    ccGridVertex br;
    ccGridVertex tl;
    ccGridVertex tr;
};
static_assert(sizeof(ccGridQuad) == 48, "a tile is twelve packed floats");

class CCGridBase : public CCObject {
public:
    // The most cells a grid may have: six indices each must stay countable
    // by one draw call (a GLsizei).
    static constexpr double kMaxCells = 0x7FFFFFFF / 6;

    CCGridBase() = default;
    // Releases the texture, the grabber and the program.
    ~CCGridBase() override;
    CCGridBase(const CCGridBase&) = delete;
    CCGridBase& operator=(const CCGridBase&) = delete;

    // An autoreleased grid over a new texture of the window's size; null
    // when initialisation fails.
    static CCGridBase* create(const CCSize& gridSize);
    // The same over the given texture.
    static CCGridBase* createWithTexture(const CCSize& gridSize, CCTexture2D* texture, bool flipped);

    // A zeroed RGBA8888 texture of the window's size in pixels, rounded up
    // to powers of two (content size: the window's), then initWithTexture.
    bool initWithSize(const CCSize& gridSize);
    // Inactive, no pending reuse, the texture retained, the step of one
    // cell, a grabber with the texture attached, the program
    // "ShaderPositionTexture" and the vertex arrays.
    bool initWithTexture(const CCSize& gridSize, CCTexture2D* texture, bool flipped);

    // A whole number of at least 1 column and 1 row, within kMaxCells.
    static bool isValidGridSize(const CCSize& gridSize);

    bool isActive() const { return m_bActive; }
    // Switching it off applies the director's projection again.
    void setActive(bool active);
    int getReuseGrid() const { return m_nReuseGrid; }
    void setReuseGrid(int reuseGrid) { m_nReuseGrid = reuseGrid; }
    const CCSize& getGridSize() const { return m_sGridSize; }
    // Size of one cell in points.
    const CCPoint& getStep() const { return m_obStep; }
    CCTexture2D* getTexture() const { return m_pTexture; }
    CCGrabber* getGrabber() const { return m_pGrabber; }
    CCGLProgram* getShaderProgram() const { return m_pShaderProgram; }
    bool isTextureFlipped() const { return m_bIsTextureFlipped; }
    // A new value rebuilds the vertex arrays with mirrored v coordinates.
    void setTextureFlipped(bool flipped);

    // Viewport and orthographic projection of the window in pixels, model-
    // view identity.
    void set2DProjection();
    // Saves the director's projection, switches to set2DProjection and
    // starts drawing into the texture.
    void beforeDraw();
    // Ends drawing into the texture, restores the projection, applies the
    // target's camera about its anchor point when the camera is dirty, binds
    // the texture and blits.
    void afterDraw(CCNode* target);

    // Draws the texture on the grid; nothing here.
    virtual void blit();
    // Starts the next effect from the current vertices: when reuses are
    // pending, original := current and one reuse fewer. Nothing here.
    virtual void reuse();
    // Builds the vertex arrays; nothing here.
    virtual void calculateVertexPoints();

protected:
    int columns() const { return static_cast<int>(m_sGridSize.width); }
    int rows() const { return static_cast<int>(m_sGridSize.height); }

    bool m_bActive = false;
    int m_nReuseGrid = 0;
    CCSize m_sGridSize;
    CCTexture2D* m_pTexture = nullptr;
    CCPoint m_obStep;
    CCGrabber* m_pGrabber = nullptr;
    bool m_bIsTextureFlipped = false;
    CCGLProgram* m_pShaderProgram = nullptr;
    int m_directorProjection = 0;
    // Set by calculateVertexPoints when memory for the arrays ran out.
    bool m_bVertexPointsFailed = false;
};

class CCGrid3D : public CCGridBase {
public:
    CCGrid3D() = default;
    ~CCGrid3D() override;

    static CCGrid3D* create(const CCSize& gridSize);
    static CCGrid3D* createWithTexture(const CCSize& gridSize, CCTexture2D* texture, bool flipped);

    // The current / original vertex at column x, row y (vertex number
    // x (rows + 1) + y); a zero vertex outside the grid.
    ccGridVertex vertex(const CCPoint& pos);
    ccGridVertex originalVertex(const CCPoint& pos);
    // Stores a current vertex; nothing outside the grid.
    void setVertex(const CCPoint& pos, const ccGridVertex& vertex);

    void blit() override;
    void reuse() override;
    void calculateVertexPoints() override;

    // The arrays as drawn, for tests: (columns + 1) x (rows + 1) points,
    // columns x rows x 6 indices.
    const std::vector<ccGridVertex>& getVertices() const { return m_vertices; }
    const std::vector<ccGridVertex>& getOriginalVertices() const { return m_originalVertices; }
    const std::vector<ccTex2F>& getTexCoordinates() const { return m_texCoordinates; }
    const std::vector<GLuint>& getIndices() const { return m_indices; }

private:
    // The vertex number of a position, or -1 outside the grid.
    long vertexIndex(const CCPoint& pos) const;

    std::vector<ccTex2F> m_texCoordinates;
    std::vector<ccGridVertex> m_vertices;
    std::vector<ccGridVertex> m_originalVertices;
    std::vector<GLuint> m_indices;
};

class CCTiledGrid3D : public CCGridBase {
public:
    CCTiledGrid3D() = default;
    ~CCTiledGrid3D() override;

    static CCTiledGrid3D* create(const CCSize& gridSize);
    static CCTiledGrid3D* createWithTexture(const CCSize& gridSize, CCTexture2D* texture, bool flipped);

    // The current / original tile at column x, row y (tile number
    // x rows + y); a zero tile outside the grid.
    ccGridQuad tile(const CCPoint& pos);
    ccGridQuad originalTile(const CCPoint& pos);
    // Stores the current tile, the one drawn; nothing outside the grid.
    void setTile(const CCPoint& pos, const ccGridQuad& coords);

    void blit() override;
    void reuse() override;
    void calculateVertexPoints() override;

    // The arrays as drawn, for tests: columns x rows tiles, four texture
    // coordinates and six indices each.
    const std::vector<ccGridQuad>& getVertices() const { return m_vertices; }
    const std::vector<ccGridQuad>& getOriginalVertices() const { return m_originalVertices; }
    const std::vector<ccTex2F>& getTexCoordinates() const { return m_texCoordinates; }
    const std::vector<GLuint>& getIndices() const { return m_indices; }

private:
    // The tile number of a position, or -1 outside the grid.
    long tileIndex(const CCPoint& pos) const;

    std::vector<ccTex2F> m_texCoordinates;
    std::vector<ccGridQuad> m_vertices;
    std::vector<ccGridQuad> m_originalVertices;
    std::vector<GLuint> m_indices;
};

} // namespace engine2d
