/*
 * Checks the matrix, vector and quaternion functions and the matrix stacks against results worked
 * out by hand. Table cases build a matrix through a function and compare it with sixteen numbers
 * written row by row, which rows() converts to the column-major storage that kmMat4 uses. Separate
 * tests cover refused input, where a function returns null, and results that overwrite an input.
 * The stack tests share global stacks, so their fixture frees them before and after each test.
 */
#include "math/kmMath.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <string>

namespace engine2d::test {
namespace {

// Builds a column-major matrix from rows written as one reads them.
kmMat4 rows(const float (&r)[16])
{
    kmMat4 m;
    for (int row = 0; row < 4; ++row) {
        for (int col = 0; col < 4; ++col) {
            // The element at a given row and column is stored at col * 4 + row. The x translation,
            // fourth in the first written row, thus goes from r[3] to mat[12].
            m.mat[col * 4 + row] = r[row * 4 + col];
        }
    }
    return m;
}

std::string dump(const kmMat4& m)
{
    std::string s;
    char buf[32];
    for (int row = 0; row < 4; ++row) {
        for (int col = 0; col < 4; ++col) {
            // Uses the same index as rows(), so a failure prints the matrix the way the tables are
            // written.
            std::snprintf(buf, sizeof buf, "%9.4f", static_cast<double>(m.mat[col * 4 + row]));
            s += buf;
        }
        s += "\n";
    }
    return s;
}

void expectMatrix(const kmMat4& got, const kmMat4& want, const char* what)
{
    // The comparison has to allow a small difference: 1.5707963f is not exactly a quarter turn, so
    // the rotation cases give tiny values where the tables say 0.
    EXPECT_TRUE(kmMat4AreEqual(&got, &want)) << what << "\ngot\n" << dump(got) << "want\n" << dump(want);
}

// The build member is a plain function pointer, so the lambdas in the table can't capture
// anything. The name also becomes part of the test's name and must stay unique once its
// punctuation is replaced.
struct MatrixCase {
    const char* name;
    kmMat4 (*build)();
    float want[16]; // rows
};

// Every expected matrix below was worked out by hand from the definitions
// (glOrtho, gluPerspective, gluLookAt, row-by-column products).
const MatrixCase kMatrixCases[] = {
    {"translation", [] { kmMat4 m; kmMat4Translation(&m, 3, -4, 5); return m; },
     {1, 0, 0, 3, 0, 1, 0, -4, 0, 0, 1, 5, 0, 0, 0, 1}},
    {"scaling", [] { kmMat4 m; kmMat4Scaling(&m, 2, 3, -1); return m; },
     {2, 0, 0, 0, 0, 3, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1}},
    {"rotation 90 about z",
     [] { kmMat4 m; kmVec3 z = {0, 0, 2}; kmMat4RotationAxisAngle(&m, &z, 1.5707963f); return m; },
     {0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}},
    {"rotation 90 about x",
     [] { kmMat4 m; kmVec3 x = {1, 0, 0}; kmMat4RotationAxisAngle(&m, &x, 1.5707963f); return m; },
     {1, 0, 0, 0, 0, 0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1}},
    {"quaternion 90 about z",
     [] {
         // Half the angle goes into the quaternion: z and w are both about 0.7071, the sine and
         // cosine of 45 degrees.
         kmQuaternion q; kmVec3 z = {0, 0, 1}; kmQuaternionRotationAxis(&q, &z, 1.5707963f);
         kmMat4 m; kmMat4RotationQuaternion(&m, &q); return m;
     },
     {0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}},
    {"product translate then scale",
     [] {
         // The right-hand factor acts first: (1, 1, 1) is scaled to (2, 2, 2), then moved to (3,
         // 4, 5). The other order would scale the translation too and give 2, 4, 6 in the last
         // column.
         kmMat4 t, s, m; kmMat4Translation(&t, 1, 2, 3); kmMat4Scaling(&s, 2, 2, 2);
         kmMat4Multiply(&m, &t, &s); return m;
     },
     {2, 0, 0, 1, 0, 2, 0, 2, 0, 0, 2, 3, 0, 0, 0, 1}},
    {"product of general matrices",
     [] {
         // Neither factor is symmetric, so swapped factors or a transposed result would show. Row
         // 1, column 1, counted from 0, is 1 * 1 + 3 * 3 = 10.
         kmMat4 a = rows({1, 2, 0, 0, 0, 1, 3, 0, 0, 0, 1, 4, 5, 0, 0, 1});
         kmMat4 b = rows({1, 0, 0, 1, 2, 1, 0, 0, 0, 3, 1, 0, 0, 0, 4, 1});
         kmMat4 m; kmMat4Multiply(&m, &a, &b); return m;
     },
     {5, 2, 0, 1, 2, 10, 3, 0, 0, 3, 17, 4, 5, 0, 4, 6}},
    {"inverse of a general matrix",
     [] {
         // [[2,0,0,1],[0,4,0,2],[0,0,5,0],[0,0,0,1]]
         kmMat4 a = rows({2, 0, 0, 1, 0, 4, 0, 2, 0, 0, 5, 0, 0, 0, 0, 1});
         // The first row maps x to 2x + 1, so its inverse is 0.5x - 0.5, which is the first
         // expected row.
         kmMat4 m; kmMat4Inverse(&m, &a); return m;
     },
     {0.5f, 0, 0, -0.5f, 0, 0.25f, 0, -0.5f, 0, 0, 0.2f, 0, 0, 0, 0, 1}},
    {"inverse needing a row swap",
     [] {
         // The top left element is 0, so elimination can't divide by it and must exchange rows
         // first.
         kmMat4 a = rows({0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 2, 0, 0, 1, 0});
         kmMat4 m; kmMat4Inverse(&m, &a); return m;
     },
     {0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0.5f, 0}},
    {"orthographic 0..480 x 0..320, -1024..1024",
     [] { kmMat4 m; kmMat4OrthographicProjection(&m, 0, 480, 0, 320, -1024, 1024); return m; },
     {2.0f / 480, 0, 0, -1, 0, 2.0f / 320, 0, -1, 0, 0, -1.0f / 1024, 0, 0, 0, 0, 1}},
    {"perspective 90 degrees, aspect 2, 1..3",
     [] { kmMat4 m; kmMat4PerspectiveProjection(&m, 90, 2, 1, 3); return m; },
     {0.5f, 0, 0, 0, 0, 1, 0, 0, 0, 0, -2, -3, 0, 0, -1, 0}},
    {"look-at of the score scroll (x 120, y 45)",
     [] {
         // Looking along -z with y up needs no rotation, so what remains is a translation by minus
         // the eye: (-120, 45, 0).
         kmVec3 eye, center, up; kmVec3Fill(&eye, 120, -45, 0); kmVec3Fill(&center, 120, -45, -100);
         kmVec3Fill(&up, 0, 1, 0); kmMat4 m; kmMat4LookAt(&m, &eye, &center, &up); return m;
     },
     {1, 0, 0, -120, 0, 1, 0, 45, 0, 0, 1, 0, 0, 0, 0, 1}},
    {"look-at from +x towards the origin",
     [] {
         // The up vector has length 3 on purpose: the axes must still come out with length 1. The
         // origin lands at z = -5, in front of the viewer.
         kmVec3 eye, center, up; kmVec3Fill(&eye, 5, 0, 0); kmVec3Fill(&center, 0, 0, 0);
         kmVec3Fill(&up, 0, 3, 0); kmMat4 m; kmMat4LookAt(&m, &eye, &center, &up); return m;
     },
     // f = (-1,0,0), s = f x up = (0,0,-1), up' = s x f = (0,1,0)
     {0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, -5, 0, 0, 0, 1}},
    {"look-at with eye on center keeps the translation only",
     [] {
         // With eye and center equal there is no viewing direction to normalize, so the rotation
         // part is expected to be the identity.
         kmVec3 eye, up; kmVec3Fill(&eye, 1, 2, 3); kmVec3Fill(&up, 0, 1, 0);
         kmMat4 m; kmMat4LookAt(&m, &eye, &eye, &up); return m;
     },
     {1, 0, 0, -1, 0, 1, 0, -2, 0, 0, 1, -3, 0, 0, 0, 1}},
};

// Keeps ctest's names readable (the default prints the case's bytes).
void PrintTo(const MatrixCase& c, std::ostream* os)
{
    *os << c.name;
}

class kmMat4Table : public ::testing::TestWithParam<MatrixCase> {};

TEST_P(kmMat4Table, MatchesHandComputedMatrix)
{
    const MatrixCase& c = GetParam();
    expectMatrix(c.build(), rows(c.want), c.name);
}

INSTANTIATE_TEST_SUITE_P(Cases, kmMat4Table, ::testing::ValuesIn(kMatrixCases),
                         [](const ::testing::TestParamInfo<MatrixCase>& info) {
                             std::string n;
                             for (const char* p = info.param.name; *p; ++p) {
                                 // GoogleTest accepts just letters, digits and underscores here,
                                 // so "rotation 90 about z" becomes "rotation_90_about_z". The
                                 // cast matters because std::isalnum is undefined for negative
                                 // char values.
                                 n += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             }
                             return n;
                         });

TEST(kmMat4Test, InverseTimesMatrixIsIdentityAndSingularIsRefused)
{
    const kmMat4 a = rows({1, 2, 3, 4, 0, 1, 4, 2, 5, 6, 0, 1, 1, 0, 2, 3});
    kmMat4 inv, prod;
    ASSERT_NE(kmMat4Inverse(&inv, &a), nullptr);
    kmMat4Multiply(&prod, &a, &inv);
    kmMat4 id;
    kmMat4Identity(&id);
    expectMatrix(prod, id, "a x inverse(a)");

    // Rank 3: the last row is the sum of the first two.
    const kmMat4 singular = rows({1, 2, 3, 4, 0, 1, 4, 2, 5, 6, 0, 1, 1, 3, 7, 6});
    // Starts as the identity so that a partly written result would be noticed after the refusal.
    kmMat4 out = id;
    EXPECT_EQ(kmMat4Inverse(&out, &singular), nullptr);
    expectMatrix(out, id, "a refused inverse leaves the result alone");
    kmMat4 zero = {};
    EXPECT_EQ(kmMat4Inverse(&out, &zero), nullptr);
}

TEST(kmMat4Test, ProjectionsRefuseDegenerateVolumes)
{
    kmMat4 m;
    // Equal left and right, or equal near and far below, would mean dividing by a zero extent.
    EXPECT_EQ(kmMat4OrthographicProjection(&m, 1, 1, 0, 1, -1, 1), nullptr);
    EXPECT_EQ(kmMat4OrthographicProjection(&m, 0, 1, 0, 1, 2, 2), nullptr);
    EXPECT_EQ(kmMat4PerspectiveProjection(&m, 60, 1, 5, 5), nullptr);
    // An angle of 0 has a tangent of 0 and so no finite scale; an aspect of 0 would likewise be a
    // divisor.
    EXPECT_EQ(kmMat4PerspectiveProjection(&m, 0, 1, 1, 10), nullptr);
    EXPECT_EQ(kmMat4PerspectiveProjection(&m, 60, 0, 1, 10), nullptr);
}

TEST(kmVec3Test, TransformCoordDividesByW)
{
    struct Case {
        const char* what;
        kmMat4 m;
        kmVec3 in;
        kmVec3 want;
    };
    kmMat4 persp;
    // The scale is 1 / tan(45 degrees) = 1, halved in x by the aspect of 2. The depth row is (3 +
    // 1) / (1 - 3) = -2 and 2 * 3 * 1 / (1 - 3) = -3.
    kmMat4PerspectiveProjection(&persp, 90, 2, 1, 3);
    kmMat4 trans;
    kmMat4Translation(&trans, 1, 2, 3);
    const Case cases[] = {
        // w = -z = 2: (0.5*4, 1*2, -2*-2-3) / 2 = (1, 1, 0.5)
        {"perspective", persp, {4, 2, -2}, {1, 1, 0.5f}},
        // the near plane maps to depth -1, the far plane to +1
        {"near plane", persp, {0, 0, -1}, {0, 0, -1}},
        {"far plane", persp, {0, 0, -3}, {0, 0, 1}},
        {"affine (w = 1)", trans, {1, 1, 1}, {2, 3, 4}},
        // w = 2 everywhere: a homogeneous scaling halves the point
        {"homogeneous w", rows({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 2}), {4, 6, 8}, {2, 3, 4}},
    };
    for (const Case& c : cases) {
        kmVec3 out = {9, 9, 9};
        // Success is reported by returning the result pointer; the nines would show up if nothing
        // were written.
        ASSERT_EQ(kmVec3TransformCoord(&out, &c.in, &c.m), &out) << c.what;
        EXPECT_TRUE(kmVec3AreEqual(&out, &c.want))
            << c.what << ": got " << out.x << ", " << out.y << ", " << out.z;
    }

    // A point on the eye plane has w = 0: no finite image.
    kmVec3 eyePlane = {1, 1, 0};
    kmVec3 out = {7, 7, 7};
    EXPECT_EQ(kmVec3TransformCoord(&out, &eyePlane, &persp), nullptr);
    EXPECT_EQ(out.x, 7.0f);
}

TEST(kmVec3Test, CrossNormalizeAndQuaternionRotation)
{
    kmVec3 x = {1, 0, 0}, y = {0, 1, 0}, z = {0, 0, 1}, r;
    kmVec3Cross(&r, &x, &y);
    EXPECT_TRUE(kmVec3AreEqual(&r, &z));
    kmVec3Cross(&x, &x, &y); // aliasing the result with an input
    EXPECT_TRUE(kmVec3AreEqual(&x, &z));
    // A 3-4-5 triangle: the length is 5, giving 3 / 5 and 4 / 5.
    kmVec3 v = {3, 0, 4};
    kmVec3Normalize(&r, &v);
    EXPECT_FLOAT_EQ(r.x, 0.6f);
    EXPECT_FLOAT_EQ(r.z, 0.8f);
    kmVec3 zero = {0, 0, 0};
    // The result still holds the unit vector from above, so a length of 0 proves it was
    // overwritten, and not with NaN from dividing by zero.
    kmVec3Normalize(&r, &zero);
    EXPECT_EQ(kmVec3Length(&r), 0.0f);

    // Two quarter turns about z make a half turn: (1, 0, 0) -> (-1, 0, 0).
    kmQuaternion q, qq;
    kmQuaternionRotationAxis(&q, &z, 1.5707963f);
    kmQuaternionMultiply(&qq, &q, &q);
    kmVec3 in = {1, 0, 0}, want = {-1, 0, 0};
    kmQuaternionMultiplyVec3(&r, &qq, &in);
    EXPECT_TRUE(kmVec3AreEqual(&r, &want)) << r.x << ", " << r.y << ", " << r.z;
    EXPECT_NEAR(kmQuaternionLength(&qq), 1.0f, 1e-6f);
}

class kmGLStackTest : public ::testing::Test {
protected:
    void SetUp() override { kmGLFreeAll(); }
    void TearDown() override { kmGLFreeAll(); }
};

TEST_F(kmGLStackTest, StacksStartAsIdentityAndWorkIndependently)
{
    kmMat4 m;
    for (unsigned int mode : {KM_GL_MODELVIEW, KM_GL_PROJECTION, KM_GL_TEXTURE}) {
        kmGLGetMatrix(mode, &m);
        EXPECT_TRUE(kmMat4IsIdentity(&m)) << std::hex << mode;
        EXPECT_EQ(kmGLStackDepth(mode), 1u);
    }

    kmGLMatrixMode(KM_GL_PROJECTION);
    kmMat4 ortho;
    kmMat4OrthographicProjection(&ortho, 0, 480, 0, 320, -1024, 1024);
    kmGLLoadIdentity();
    kmGLMultMatrix(&ortho);
    kmGLMatrixMode(KM_GL_MODELVIEW);
    // The mode was switched back to model-view, so the projection stack keeps the plain
    // orthographic matrix.
    kmGLTranslatef(10, 20, 0);
    kmGLScalef(2, 2, 1);

    kmGLGetMatrix(KM_GL_PROJECTION, &m);
    expectMatrix(m, ortho, "projection top");
    kmGLGetMatrix(KM_GL_MODELVIEW, &m);
    // translate then scale: a point p maps to (10, 20) + 2p
    expectMatrix(m, rows({2, 0, 0, 10, 0, 2, 0, 20, 0, 0, 1, 0, 0, 0, 0, 1}), "model-view top");
    kmGLGetMatrix(KM_GL_TEXTURE, &m);
    EXPECT_TRUE(kmMat4IsIdentity(&m));
}

TEST_F(kmGLStackTest, PushPopRestoresAndRotateMultipliesOnTheRight)
{
    // No mode is set first: after kmGLFreeAll() the model-view stack is current.
    kmGLTranslatef(5, 0, 0);
    kmMat4 before;
    kmGLGetMatrix(KM_GL_MODELVIEW, &before);
    kmGLPushMatrix();
    EXPECT_EQ(kmGLStackDepth(KM_GL_MODELVIEW), 2u);
    // The angle is in degrees here, while kmMat4RotationAxisAngle takes radians. The 5 that
    // remains in the last column shows that the push copied the old top: (1, 0, 0) turns to (0, 1,
    // 0), then moves to (5, 1, 0).
    kmGLRotatef(90, 0, 0, 1);
    kmMat4 m;
    kmGLGetMatrix(KM_GL_MODELVIEW, &m);
    expectMatrix(m, rows({0, -1, 0, 5, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}), "translate x rotate");
    kmMat4 load;
    kmMat4Scaling(&load, 3, 3, 3);
    // Loading replaces the top instead of multiplying it, so neither the rotation nor the
    // translation survives.
    kmGLLoadMatrix(&load);
    kmGLGetMatrix(KM_GL_MODELVIEW, &m);
    expectMatrix(m, load, "loaded");
    kmGLPopMatrix();
    kmGLGetMatrix(KM_GL_MODELVIEW, &m);
    expectMatrix(m, before, "after pop");
}

TEST_F(kmGLStackTest, FreeAllRebuildsIdentityStacksInModelViewMode)
{
    kmGLMatrixMode(KM_GL_PROJECTION);
    kmGLPushMatrix();
    kmGLTranslatef(1, 2, 3);
    kmGLFreeAll();
    kmGLTranslatef(4, 0, 0); // model-view is current again
    kmMat4 m;
    kmGLGetMatrix(KM_GL_PROJECTION, &m);
    EXPECT_TRUE(kmMat4IsIdentity(&m));
    EXPECT_EQ(kmGLStackDepth(KM_GL_PROJECTION), 1u);
    kmGLGetMatrix(KM_GL_MODELVIEW, &m);
    EXPECT_EQ(m.mat[12], 4.0f);
}

TEST_F(kmGLStackTest, PopWithoutPushAndUnknownModeEndTheProcess)
{
    // In this style GoogleTest runs the test binary again for each death test, which avoids
    // forking a process that has other threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The fixture leaves each stack with its single base entry, which may not be popped. The text
    // is matched against the error output of the dying process.
    EXPECT_DEATH(kmGLPopMatrix(), "pop without a matching push");
    EXPECT_DEATH(kmGLMatrixMode(0x1703), "unknown matrix mode");
}

} // namespace
} // namespace engine2d::test
