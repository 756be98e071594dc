// Visiting a small node tree on the headless GL context: every node draws
// with the model-view matrix of its place in the tree (position, anchor,
// scale, rotation, vertex Z, a camera), in z order, and its quad lands on
// the expected pixels.
#include "gl/GLTestContext.h"

#include "../NodeTestSupport.h"
#include "CCCamera.h"
#include "math/kmGLStack.h"
#include "math/kmMat4.h"
#include "math/kmVec.h"
#include "shaders/CCGLProgram.h"
#include "shaders/CCShaderCache.h"
#include "shaders/ccGLStateCache.h"

#include <map>
#include <string>

namespace engine2d::test {
namespace {

// Draws its content rectangle in one colour and records the model-view
// matrix of the stack and the combined matrix GL received.
class QuadNode : public CCNode {
public:
    QuadNode(Log* order, std::string name, GLfloat r, GLfloat g, GLfloat b)
        : m_order(order), m_name(std::move(name)), m_color{r, g, b, 1.0f}
    {
    }
    static QuadNode* create(Log* order, const std::string& name, GLfloat r = 0, GLfloat g = 0, GLfloat b = 0)
    {
        auto* node = new QuadNode(order, name, r, g, b);
        node->init();
        node->setShaderProgram(CCShaderCache::sharedShaderCache()->programForKey(kCCShader_Position_uColor));
        node->autorelease();
        return node;
    }

    void draw() override
    {
        m_order->push_back(m_name);
        kmGLGetMatrix(KM_GL_MODELVIEW, &modelView);

        CCGLProgram* program = getShaderProgram();
        program->use();
        program->setUniformsForBuiltins();
        const GLint mvp = program->getBuiltinUniformLocation(kCCUniformMVPMatrix);
        ASSERT_GE(mvp, 0);
        glGetUniformfv(program->getProgram(), mvp, drawnMVP.mat);
        program->setUniformLocationWith4fv(program->getUniformLocationForName("u_color"), m_color, 1);

        const CCSize& size = getContentSize();
        const GLfloat vertices[] = {0, 0, size.width, 0, 0, size.height, size.width, size.height};
        ccGLEnableVertexAttribs(ccAttribFlagPosition);
        glVertexAttribPointer(ccAttribPosition, 2, GL_FLOAT, GL_FALSE, 0, vertices);
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    }

    // Where the node's point lands in the window (in pixels, with the
    // projection of the test) and at which model-view z.
    CCPoint windowPoint(float x, float y) const
    {
        kmVec3 p, clip;
        kmVec3Fill(&p, x, y, 0.0f);
        kmVec3TransformCoord(&clip, &p, &drawnMVP);
        return CCPoint((clip.x + 1.0f) * 0.5f * GLTestContext::kWidth, (clip.y + 1.0f) * 0.5f * GLTestContext::kHeight);
    }
    float modelViewZ(float x, float y) const
    {
        kmVec3 p, out;
        kmVec3Fill(&p, x, y, 0.0f);
        kmVec3TransformCoord(&out, &p, &modelView);
        return out.z;
    }

    kmMat4 modelView{};
    kmMat4 drawnMVP{};

private:
    Log* m_order;
    std::string m_name;
    GLfloat m_color[4];
};

class NodeVisitGLTest : public GLTest {
protected:
    void SetUp() override
    {
        GLTest::SetUp();
        director = CCDirector::sharedDirector();
        director->setWinSize(CCSize(GLTestContext::kWidth, GLTestContext::kHeight));
        // One unit per pixel, origin at the bottom left.
        kmMat4 ortho;
        kmMat4OrthographicProjection(&ortho, 0, GLTestContext::kWidth, 0, GLTestContext::kHeight, -1024, 1024);
        kmGLMatrixMode(KM_GL_PROJECTION);
        kmGLLoadMatrix(&ortho);
        kmGLMatrixMode(KM_GL_MODELVIEW);
        kmGLLoadIdentity();
        ccSetProjectionMatrixDirty();
    }
    void TearDown() override
    {
        director->release();
        GLTest::TearDown();
    }

    CCDirector* director = nullptr;
    Log order;
};

void expectNear(const CCPoint& got, const CCPoint& want, const char* what)
{
    EXPECT_NEAR(got.x, want.x, 1e-3f) << what;
    EXPECT_NEAR(got.y, want.y, 1e-3f) << what;
}

TEST_F(NodeVisitGLTest, EachNodeDrawsWithTheMatrixOfItsPlaceInTheTree)
{
    // root at (8, 8), scaled by 2
    //   b (z -1): 5 x 5 at its parent's origin
    //   a (z 1): 4 x 4 around its centre at (10, 10), turned 90 degrees, vertex Z 3
    //   cam (z 2): at (20, 0), its camera scrolled to (2, 1)
    //     d: 2 x 2 at the origin
    QuadNode* root = QuadNode::create(&order, "root");
    root->setPosition(CCPoint(8, 8));
    root->setScale(2.0f);
    QuadNode* a = QuadNode::create(&order, "a", 1, 0, 0);
    a->setContentSize(CCSize(4, 4));
    a->setAnchorPoint(CCPoint(0.5f, 0.5f));
    a->setPosition(CCPoint(10, 10));
    a->setRotation(90);
    a->setVertexZ(3);
    QuadNode* b = QuadNode::create(&order, "b", 0, 1, 0);
    b->setContentSize(CCSize(5, 5));
    QuadNode* cam = QuadNode::create(&order, "cam");
    cam->setPosition(CCPoint(20, 0));
    cam->getCamera()->setCenterXYZ(2, -1, -100);
    cam->getCamera()->setEyeXYZ(2, -1, 0);
    QuadNode* d = QuadNode::create(&order, "d", 0, 0, 1);
    d->setContentSize(CCSize(2, 2));
    root->addChild(a, 1);
    root->addChild(b, -1);
    root->addChild(cam, 2);
    cam->addChild(d);

    root->visit();
    EXPECT_EQ(order, (Log{"b", "root", "a", "cam", "d"}));
    EXPECT_EQ(kmGLStackDepth(KM_GL_MODELVIEW), 1u) << "every push popped";

    expectNear(root->windowPoint(1, 1), CCPoint(10, 10), "root");
    expectNear(b->windowPoint(5, 5), CCPoint(18, 18), "b");
    // a's bottom-left corner is 2 left and 2 below its centre; turned
    // clockwise it lies 2 left and 2 above: (8, 12) in root, (24, 32) in
    // the window.
    expectNear(a->windowPoint(0, 0), CCPoint(24, 32), "a, bottom left");
    expectNear(a->windowPoint(4, 0), CCPoint(24, 24), "a, bottom right");
    EXPECT_NEAR(a->modelViewZ(0, 0), 3.0f, 1e-5f) << "vertex Z in the model-view matrix";
    EXPECT_NEAR(root->modelViewZ(0, 0), 0.0f, 1e-5f);
    // The camera translates cam's content by (-2, 1): d's origin is
    // (20 - 2, 0 + 1) in root, (44, 10) in the window.
    expectNear(d->windowPoint(0, 0), CCPoint(44, 10), "d under the camera");
    expectNear(d->windowPoint(2, 2), CCPoint(48, 14), "d under the camera");
    expectNear(cam->windowPoint(0, 0), CCPoint(44, 10), "the camera applies to the node's own drawing");

    EXPECT_EQ(gl->pixel(28, 28), (GLPixel{255, 0, 0, 255})) << "a";
    EXPECT_EQ(gl->pixel(12, 12), (GLPixel{0, 255, 0, 255})) << "b";
    EXPECT_EQ(gl->pixel(46, 12), (GLPixel{0, 0, 255, 255})) << "d";
    EXPECT_EQ(gl->pixel(2, 2), (GLPixel{0, 0, 0, 0})) << "nothing drawn there";
    EXPECT_EQ(gl->pixel(40, 40), (GLPixel{0, 0, 0, 0})) << "nothing drawn there";
}

TEST_F(NodeVisitGLTest, AHiddenSubtreeDrawsNothingAndMovingTheParentMovesTheChild)
{
    QuadNode* root = QuadNode::create(&order, "root");
    QuadNode* box = QuadNode::create(&order, "box", 1, 1, 1);
    box->setContentSize(CCSize(4, 4));
    root->addChild(box);
    root->setVisible(false);
    root->visit();
    EXPECT_TRUE(order.empty());
    EXPECT_EQ(gl->pixel(1, 1), (GLPixel{0, 0, 0, 0}));

    root->setVisible(true);
    root->setPosition(CCPoint(30, 40));
    root->visit();
    expectNear(box->windowPoint(0, 0), CCPoint(30, 40), "box follows its parent");
    EXPECT_EQ(gl->pixel(31, 41), (GLPixel{255, 255, 255, 255}));
}

// The director's time source: frames drawn times the animation interval.
TEST_F(NodeVisitGLTest, ShaderTimeIsTheDirectorsFramesTimesItsInterval)
{
    auto* program = new CCGLProgram();
    ASSERT_TRUE(program->initWithVertexShaderByteArray(
        "attribute vec4 a_position;\nvoid main() { gl_Position = CC_MVPMatrix * a_position; }\n",
        "void main() { gl_FragColor = CC_Time; }\n"))
        << program->errorLog();
    program->addAttribute(kCCAttributeNamePosition, ccAttribPosition);
    ASSERT_TRUE(program->link()) << program->errorLog();
    program->updateUniforms();

    auto* link = static_cast<CCDisplayLinkDirector*>(director);
    link->setAnimationInterval(0.25);
    for (int i = 0; i < 3; ++i) {
        link->mainLoop();
    }
    ASSERT_EQ(director->getTotalFrames(), 3u);
    program->use();
    program->setUniformsForBuiltins();
    float time[4] = {-1, -1, -1, -1};
    glGetUniformfv(program->getProgram(), program->getBuiltinUniformLocation(kCCUniformTime), time);
    EXPECT_FLOAT_EQ(time[1], 0.75f) << "3 frames of 0.25 s";
    program->release();
}

} // namespace
} // namespace engine2d::test
