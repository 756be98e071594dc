// Frame classifier: the model reader's error codes, classification with
// hand-built models, feeding in blocks that do not divide the frame, and
// loading while another thread feeds.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "vlClassifier.h"
#include "vlMfcc.h"

namespace {

// Builds model files byte by byte, little-endian.
struct ModelBytes {
  // Each call below appends to this buffer and returns the builder, so the order of chained calls
  // is the order of the fields in the model.
  std::vector<uint8_t> bytes;

  // Copies n raw characters with no terminator. A count below 4 produces the cut-off tags that the
  // error cases need, and a string holding a zero byte works too.
  ModelBytes& tag(const char* t, size_t n = 4) {
    bytes.insert(bytes.end(), t, t + n);
    return *this;
  }
  // The value becomes unsigned before it is shifted, so negative numbers give their plain bit
  // pattern. 1000 is 0x3E8 and is stored as E8 03 00 00.
  ModelBytes& i32(int32_t v) {
    for (int i = 0; i < 4; ++i) bytes.push_back(uint8_t(uint32_t(v) >> (8 * i)));
    return *this;
  }
  ModelBytes& f32(float v) {
    int32_t bits;
    std::memcpy(&bits, &v, 4);
    return i32(bits);
  }
  // Writes 36 bytes: a four-byte tag, seven integers and the closing tag. The defaults form a
  // header that loads, so an error case changes just the fields it is about.
  ModelBytes& header(int frame = 1000, int rate = 16000, int minHz = 0, int maxHz = 8000,
                     int bands = 20, int coefs = 12, int classes = 4) {
    tag("vrcg").i32(frame).i32(rate).i32(minHz).i32(maxHz).i32(bands).i32(coefs).i32(classes);
    return tag("clsf");
  }
  // A leaf takes 8 bytes: the tag and its label.
  ModelBytes& leaf(int label) { return tag("deci").i32(label); }
  // A branch header and its Gaussians; the two subtrees follow.
  ModelBytes& branch(const std::vector<int>& indices, const std::vector<float>& meanA,
                     const std::vector<float>& sigmaA, const std::vector<float>& meanB,
                     const std::vector<float>& sigmaB) {
    // The count comes from indices alone and the float lists are written at whatever length they
    // have. Callers must keep all four as long as indices, or the reader would take the next tag
    // for a number.
    tag("brch").i32(int32_t(indices.size()));
    for (int i : indices) i32(i);
    // The means and sigmas are stored as four whole runs, not interleaved by feature. With one
    // feature a branch takes 4 + 4 + 4 + 16 = 28 bytes.
    for (const auto* v : {&meanA, &sigmaA, &meanB, &sigmaB})
      for (float x : *v) f32(x);
    return *this;
  }
  // A branch over feature 0 whose two sides are the same Gaussian.
  ModelBytes& evenBranch() { return branch({0}, {0.0f}, {1.0f}, {0.0f}, {1.0f}); }
};

int load(const ModelBytes& m) {
  return classifierLoadModelFromMemory(m.bytes.data(), m.bytes.size());
}

std::vector<float> tone(double hz, int n, int rate) {
  std::vector<float> x(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) x[size_t(i)] = float(0.4 * std::sin(2 * M_PI * hz * i / rate + 0.2));
  return x;
}

// One row of the error table: a model image and the value that loading it must return, 0 where it
// has to load.
struct ErrorCase {
  const char* name;
  ModelBytes model;
  int code;
};

// GoogleTest finds this overload by argument lookup and prints the case name in place of the raw
// bytes of the struct.
void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.name; }

// Every branch gets a leaf as side A, and the next branch in the bytes becomes its side B. The
// final leaf closes the last branch. chain(2) is branch, leaf 0, branch, leaf 0, leaf 1, so its
// deepest leaf lies two branches below the root.
ModelBytes chain(int depth) {
  ModelBytes m;
  m.header();
  for (int i = 0; i < depth; ++i) m.evenBranch().leaf(0);
  return m.leaf(1);
}

std::vector<ErrorCase> errorCases() {
  std::vector<ErrorCase> c;
  // The builder calls return a reference to a temporary, so m is taken by value: the copy is made
  // before that temporary ends and is then moved into the table.
  const auto add = [&c](const char* name, ModelBytes m, int code) {
    c.push_back({name, std::move(m), code});
  };
  // Bytes that end before the header is complete give -2, whichever field they stop in.
  add("Empty", ModelBytes{}, -2);
  add("OnlyMagic", ModelBytes{}.tag("vrcg"), -2);
  add("ShortMagic", ModelBytes{}.tag("vrc", 3), -2);
  // These bytes are also too short for a header, yet -3 is expected: a wrong first tag is reported
  // ahead of the missing integers.
  add("UpperCaseMagic", ModelBytes{}.tag("Vrcg").i32(1000), -3);
  // Starts as a loadable model. The next two lines then change the last letter of its tag and the
  // expected code, so they must follow this add directly.
  add("OtherMagic", ModelBytes{}.header().leaf(0), 0);
  c.back().model.bytes[3] = 'x';
  c.back().code = -3;
  add("ThreeHeaderInts", ModelBytes{}.tag("vrcg").i32(1000).i32(16000).i32(0), -2);
  // Spelled out by hand because header() always appends the separator.
  add("NoSeparator",
      ModelBytes{}.tag("vrcg").i32(1000).i32(16000).i32(0).i32(8000).i32(20).i32(12).i32(4), -2);
  add("ShortSeparator",
      ModelBytes{}.tag("vrcg").i32(1000).i32(16000).i32(0).i32(8000).i32(20).i32(12).i32(4).tag(
          "cl", 2),
      -2);
  // A separator of full length with the wrong letters gives -4, while a missing or cut one gives
  // -2.
  add("WrongSeparator",
      ModelBytes{}
          .tag("vrcg")
          .i32(1000)
          .i32(16000)
          .i32(0)
          .i32(8000)
          .i32(20)
          .i32(12)
          .i32(4)
          .tag("CLSF")
          .leaf(0),
      -4);
  // Frame sizes 128 and 65536 are both accepted, and one step outside either end gives -16.
  add("FrameSize127", ModelBytes{}.header(127).leaf(0), -16);
  add("FrameSize65537", ModelBytes{}.header(65537).leaf(0), -16);
  add("FrameSize65536", ModelBytes{}.header(65536).leaf(0), 0);
  add("FrameSize128", ModelBytes{}.header(128).leaf(0), 0);
  // 44101 leaves a remainder of 1 when divided by 25. The other refused rates below are multiples
  // of 25, so they test the range and not the divisibility.
  add("RateNotMultipleOf25", ModelBytes{}.header(1000, 44101).leaf(0), -17);
  add("RateZero", ModelBytes{}.header(1000, 0).leaf(0), -17);
  add("RateNegative", ModelBytes{}.header(1000, -16000).leaf(0), -17);
  add("RateTooHigh", ModelBytes{}.header(1000, 2000000000).leaf(0), -17);
  add("MinHzNegative", ModelBytes{}.header(1000, 16000, -1).leaf(0), -18);
  // The upper frequency stays above the lower one here, so the expected -18 can only concern the
  // lower one.
  add("MinHzAboveRate", ModelBytes{}.header(1000, 16000, 16001, 17000).leaf(0), -18);
  add("MaxHzEqualsMin", ModelBytes{}.header(1000, 16000, 300, 300).leaf(0), -19);
  // The coefficient count drops to 4 as well, so that it does not exceed the bands and the band
  // count is the only fault.
  add("FourBands", ModelBytes{}.header(1000, 16000, 0, 8000, 4, 4).leaf(0), -20);
  // With these settings the band limit lies between 441, which loads, and 442, which does not.
  add("441BandsAt44100", ModelBytes{}.header(1024, 44100, 0, 22050, 441, 13).leaf(0), 0);
  add("442BandsAt44100", ModelBytes{}.header(1024, 44100, 0, 22050, 442, 13).leaf(0), -20);
  add("NoCoefficients", ModelBytes{}.header(1000, 16000, 0, 8000, 20, 0).leaf(0), -21);
  add("MoreCoefficientsThanBands", ModelBytes{}.header(1000, 16000, 0, 8000, 20, 21).leaf(0), -21);
  add("NoClasses", ModelBytes{}.header(1000, 16000, 0, 8000, 20, 12, 0).leaf(0), -22);
  add("SixteenClasses", ModelBytes{}.header(1000, 16000, 0, 8000, 20, 12, 16).leaf(0), -22);
  // From here on the headers are valid and the tree is at fault. All tree errors share the code
  // -32.
  add("NoTree", ModelBytes{}.header(), -32);
  add("ShortTag", ModelBytes{}.header().tag("de", 2), -32);
  add("UnknownTag", ModelBytes{}.header().tag("leaf").i32(0), -32);
  add("LeafWithoutLabel", ModelBytes{}.header().tag("deci").tag("\1\0", 2), -32);
  add("NegativeLabel", ModelBytes{}.header().leaf(-1), -32);
  add("LabelBeyondProbabilities", ModelBytes{}.header().leaf(15), -32);
  // Label 14 loads although the header announces 4 classes, so the reader's limit on labels is not
  // the class count.
  add("LargestLabel", ModelBytes{}.header().leaf(14), 0);
  add("SeventeenFeatures", ModelBytes{}.header().tag("brch").i32(17), -32);
  add("NoFeatures", ModelBytes{}.header().tag("brch").i32(0), -32);
  add("BranchWithoutCount", ModelBytes{}.header().tag("brch").tag("\1", 1), -32);
  // Two features need eight floats after the indices, but only two follow.
  add("TruncatedGaussians", ModelBytes{}.header().tag("brch").i32(2).i32(0).i32(1).f32(0).f32(1),
      -32);
  // Twelve coefficients allow the indices 0 to 11. LastIndex below checks that 11 itself is
  // accepted.
  add("IndexAtCoefficientCount",
      ModelBytes{}.header().branch({12}, {0}, {1}, {0}, {1}).leaf(0).leaf(1), -32);
  add("NegativeIndex", ModelBytes{}.header().branch({-1}, {0}, {1}, {0}, {1}).leaf(0).leaf(1), -32);
  add("LastIndex", ModelBytes{}.header().branch({11}, {0}, {1}, {0}, {1}).leaf(0).leaf(1), 0);
  // This row spoils the sigma of side A and the next one that of side B, so both runs have to be
  // checked.
  add("ZeroSigma", ModelBytes{}.header().branch({0}, {0}, {0}, {0}, {1}).leaf(0).leaf(1), -32);
  add("NegativeSigma", ModelBytes{}.header().branch({0}, {0}, {1}, {0}, {-1}).leaf(0).leaf(1), -32);
  add("NanMean", ModelBytes{}.header().branch({0}, {NAN}, {1}, {0}, {1}).leaf(0).leaf(1), -32);
  add("MissingSideB", ModelBytes{}.header().evenBranch().leaf(0), -32);
  add("BadSideA", ModelBytes{}.header().evenBranch().leaf(-3).leaf(1), -32);
  // The deepest tree that loads has 63 branches in a row. One more is refused.
  add("Depth63", chain(63), 0);
  add("Depth64", chain(64), -32);
  return c;
}

class ModelReaderErrors : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(ModelReaderErrors, ReturnsTheCodeAndLeavesNoModelOnFailure) {
  const ErrorCase& c = GetParam();
  // A valid model loaded first must be gone after a failed load.
  ASSERT_EQ(load(ModelBytes{}.header().leaf(1)), 0);
  EXPECT_EQ(load(c.model), c.code);
  EXPECT_EQ(classifierModelLoaded(), c.code == 0);
  // The loaded model is state behind free functions, shared by all tests in the process, so each
  // test drops it at the end.
  classifierRelease();
}

INSTANTIATE_TEST_SUITE_P(Table, ModelReaderErrors, ::testing::ValuesIn(errorCases()),
                         [](const ::testing::TestParamInfo<ErrorCase>& info) {
                           // The case name becomes part of the test name. GoogleTest needs these
                           // names to be unique and made of letters, digits and underscores only.
                           return std::string(info.param.name);
                         });

TEST(ModelReader, LoadsFromFilesAndReportsMissingOnes) {
  const std::string path = std::string(VL_FIXTURES_DIR) + "/analysis/classifier/leaf2.vrcg";
  ASSERT_EQ(classifierLoadModel(path.c_str()), 0);
  EXPECT_EQ(classifierFrameSize(), 512);
  EXPECT_EQ(classifierSampleRate(), 16000);
  EXPECT_EQ(classifierClassCount(), 3);
  // A file that cannot be opened also discards the model loaded above, as the next check shows.
  EXPECT_EQ(classifierLoadModel((path + ".missing").c_str()), -1);
  EXPECT_FALSE(classifierModelLoaded());
  const std::string bad = std::string(VL_FIXTURES_DIR) + "/analysis/classifier/deep-branch-17.vrcg";
  EXPECT_EQ(classifierLoadModel(bad.c_str()), -32);
  EXPECT_FALSE(classifierModelLoaded());
}

// Releases first, since an earlier test may have left a model behind.
TEST(Classifier, NothingHappensWithoutAModel) {
  classifierRelease();
  std::vector<float> frame(1000, 0.1f);
  float p[kClassifierProbabilityCount];
  EXPECT_EQ(classifierFeed(frame.data(), 1000), -1);
  EXPECT_EQ(classifierClassify(frame.data(), p), -1);
  EXPECT_EQ(classifierClassifyCurrent(frame.data()), -1);
  // 100000 samples exceed the largest frame a model may have, 65536, so the answer is false for
  // want of a model and not because the block is short.
  EXPECT_FALSE(classifierFrameWillComplete(100000));
  EXPECT_EQ(classifierCompare(p), 0);
}

struct TreeCase {
  const char* name;
  ModelBytes model;
  int label;
  std::vector<float> probabilities;  // classCount + 2 entries, the entropy included
  // Can differ from label: the four even leaves give label 3 but decision -1.
  int decision;
};

TEST(Classifier, HandBuiltTreesGiveLabelProbabilitiesEntropyAndDecision) {
  // An even branch gives each side 0.5, so two levels give each leaf 0.5 * 0.5 = 0.25. The entropy
  // follows the class entries: 1 bit for two equal classes, 2 bits for four. On a tie the walk
  // takes side B, which is why the last leaf supplies the label.
  const TreeCase cases[] = {
      {"single leaf 2",
       ModelBytes{}.header(512, 16000, 0, 8000, 20, 12, 3).leaf(2),
       2,
       {0, 0, 1, 0, 0},
       2},
      {"identical Gaussians take side B",
       ModelBytes{}.header(512, 16000, 0, 8000, 20, 12, 2).evenBranch().leaf(0).leaf(1),
       1,
       {0.5f, 0.5f, 1.0f, 0},
       1},
      {"four even leaves",
       ModelBytes{}
           .header(512, 16000, 0, 8000, 20, 12, 4)
           .evenBranch()
           .evenBranch()
           .leaf(0)
           .leaf(1)
           .evenBranch()
           .leaf(2)
           .leaf(3),
       3,
       {0.25f, 0.25f, 0.25f, 0.25f, 2.0f, 0},
       -1},
  };
  const std::vector<float> frame = tone(440, 512, 16000);
  for (const TreeCase& c : cases) {
    ASSERT_EQ(load(c.model), 0) << c.name;
    // Loading resets the decision left by the previous case. The value 0 is also what a decision
    // for class 0 looks like.
    EXPECT_EQ(classifierDecision(), 0) << c.name << ": no frame yet";
    EXPECT_EQ(classifierClassifyCurrent(frame.data()), c.label) << c.name;
    // Prefilled with -1 so that an entry the call fails to write shows up.
    std::vector<float> got(c.probabilities.size(), -1.0f);
    EXPECT_EQ(classifierCompare(got.data()), int(c.probabilities.size()) - 2);
    for (size_t i = 0; i < got.size(); ++i)
      EXPECT_NEAR(got[i], c.probabilities[i], 1e-6) << c.name << ", entry " << i;
    EXPECT_EQ(classifierDecision(), c.decision) << c.name;
  }
  classifierRelease();
}

TEST(Classifier, GaussiansFittedToTwoTonesTellThemApart) {
  const int rate = 16000, n = 1000;
  MfccFrontEnd mfcc;
  // Must use the same parameters as the model header below. The Gaussian means are only meaningful
  // for features computed in the same way.
  ASSERT_EQ(mfcc.init(n, rate, 0, 8000, 20, 12), 0);
  const std::vector<float> low = tone(300, n, rate), high = tone(2500, n, rate);
  std::vector<float> a(12), b(12);
  mfcc.compute(low.data(), a.data());
  mfcc.compute(high.data(), b.data());
  const std::vector<int> indices = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
  const std::vector<float> sigma(12, 2.0f);
  ModelBytes m;
  // Side A is centred on the features of the low tone and leads to leaf 0, side B on those of the
  // high tone and leads to leaf 1.
  m.header(n, rate, 0, 8000, 20, 12, 2).branch(indices, a, sigma, b, sigma).leaf(0).leaf(1);
  ASSERT_EQ(load(m), 0);

  float p[kClassifierProbabilityCount];
  EXPECT_EQ(classifierClassify(low.data(), p), 0);
  EXPECT_GT(p[0], 0.99f);
  EXPECT_NEAR(p[0] + p[1], 1.0f, 1e-6f);
  EXPECT_EQ(classifierDecision(), 0);
  EXPECT_EQ(classifierClassify(high.data(), p), 1);
  EXPECT_GT(p[1], 0.99f);
  EXPECT_EQ(classifierDecision(), 1);
  classifierRelease();
}

// Frames of a 1000-sample model fed in blocks of many sizes: every block
// size sees the same frames (tone A, tone B, tone A) at the same places.
TEST(Classifier, FeedingBlocksThatDoNotDivideTheFrame) {
  const int rate = 16000, n = 1000;
  MfccFrontEnd mfcc;
  ASSERT_EQ(mfcc.init(n, rate, 0, 8000, 20, 12), 0);
  const std::vector<float> low = tone(300, n, rate), high = tone(2500, n, rate);
  std::vector<float> a(12), b(12);
  mfcc.compute(low.data(), a.data());
  mfcc.compute(high.data(), b.data());
  const std::vector<float> sigma(12, 2.0f);
  ModelBytes m;
  m.header(n, rate, 0, 8000, 20, 12, 2)
      .branch({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, a, sigma, b, sigma)
      .leaf(0)
      .leaf(1);

  std::vector<float> signal;
  for (const auto* part : {&low, &high, &low})
    signal.insert(signal.end(), part->begin(), part->end());
  // Ten samples beyond the third frame, 3010 in all, so that an unfinished frame remains at the
  // end.
  signal.resize(signal.size() + 10, 0.25f);
  const int labels[] = {0, 1, 0};

  // Covers single samples, lengths just below, at and above the frame, and blocks that complete
  // several frames in one call.
  for (int block : {1, 7, 15, 16, 17, 100, 999, 1000, 1001, 2500, 3010}) {
    // Loading again empties the partly filled frame left by the previous block size.
    ASSERT_EQ(load(m), 0);
    // Mirrors the number of samples that the classifier holds for its unfinished frame.
    int fill = 0;
    size_t done = 0;
    while (done < signal.size()) {
      const int count = int(std::min<size_t>(size_t(block), signal.size() - done));
      // Copy into a block of exactly count floats so an over-read is caught.
      std::vector<float> piece(signal.begin() + long(done),
                               signal.begin() + long(done + size_t(count)));
      // Has to be asked before the feed, which changes the fill level.
      EXPECT_EQ(classifierFrameWillComplete(count), fill + count >= n) << "block " << block;
      const int result = classifierFeed(piece.data(), count);
      // Negative while samples are missing, otherwise the count past the end of the first frame
      // completed. A first block of 7 gives -993. A first block of 2500 gives 1500, although it
      // completes two frames.
      EXPECT_EQ(result, fill + count - n) << "block " << block << " at " << done;
      const size_t before = done / size_t(n);
      done += size_t(count);
      fill = int(done % size_t(n));
      const size_t frames = done / size_t(n);
      if (frames > before) {
        // The decision belongs to the last frame completed, so a first block of 2500 is compared
        // with the label of frame 2.
        EXPECT_EQ(classifierDecision(), labels[frames - 1])
            << "block " << block << ", frame " << frames;
        // A call that completes several frames is checked by its decision alone.
        if (frames == before + 1) {
          float fed[4], direct[kClassifierProbabilityCount];
          // Read before the direct classification below, which sets the classifier's result anew.
          // That call must leave the waiting samples alone, or the fill checks of the next blocks
          // would fail.
          classifierCompare(fed);
          classifierClassify(signal.data() + (frames - 1) * size_t(n), direct);
          for (int i = 0; i < 3; ++i)
            EXPECT_FLOAT_EQ(fed[i], direct[i]) << "block " << block << ", frame " << frames;
        }
      }
    }
    // 10 + 989 is one sample short of the frame, and 10 + 990 fills it.
    EXPECT_FALSE(classifierFrameWillComplete(n - 11)) << "10 samples wait for the next frame";
    EXPECT_TRUE(classifierFrameWillComplete(n - 10));
  }
  // A block length near INT_MAX: the result saturates instead of overflowing.
  ASSERT_EQ(load(m), 0);
  ASSERT_EQ(classifierFeed(signal.data(), 10), 10 - n);
  // Ten samples are waiting, so a plain int sum with this length would overflow.
  EXPECT_TRUE(classifierFrameWillComplete(INT32_MAX));
  EXPECT_EQ(classifierFeed(signal.data(), 0), 10 - n) << "an empty block changes nothing";
  classifierRelease();
}

TEST(Classifier, EntropyInBits) {
  // Values outside the range 0 to 1 add nothing: with 1.5 or -0.2 in the list, the two halves
  // still give 1 bit. Zero adds nothing either, and an empty list gives 0.
  const struct {
    std::vector<float> p;
    float bits;
  } cases[] = {
      {{0.5f, 0.5f}, 1.0f},       {{0.25f, 0.25f, 0.25f, 0.25f}, 2.0f}, {{1.0f, 0.0f}, 0.0f},
      {{0.5f, 1.5f, 0.5f}, 1.0f}, {{-0.2f, 0.5f, 0.5f}, 1.0f},          {{}, 0.0f},
  };
  for (const auto& c : cases)
    EXPECT_NEAR(classifierEntropy(c.p.data(), int(c.p.size())), c.bits, 1e-5f)
        << c.p.size() << " values";
}

// Label 1 sits on two leaves, directly left of the root and at the far right, with label 3 between
// them.
TEST(Classifier, PropagateKeepsTheLastLeafOfARepeatedLabel) {
  const int32_t index = 0;
  const GaussPair g{0.0f, 1.0f};
  std::unique_ptr<GaussTreeNode> root = gaussTreeBranchNew(1, &index, &g, &g);
  ASSERT_TRUE(root);
  root->left = gaussTreeLeafNew(1);
  root->right = gaussTreeBranchNew(1, &index, &g, &g);
  root->right->left = gaussTreeLeafNew(3);
  root->right->right = gaussTreeLeafNew(1);
  // Both factories return null for arguments they refuse: too many features or a negative label.
  EXPECT_FALSE(gaussTreeBranchNew(17, &index, &g, &g));
  EXPECT_FALSE(gaussTreeLeafNew(-1));

  const float features[1] = {0.0f};
  // Evaluating also stores the side probabilities in the branches. The lower branch keeps its 0.5
  // and 0.5 for the propagation below, while the root's are replaced by hand.
  EXPECT_EQ(gaussTreeEvaluate(root.get(), features), 1);
  EXPECT_FLOAT_EQ(root->probabilityA, 0.5f);
  root->probabilityA = 0.2f;
  root->probabilityB = 0.8f;
  float p[kClassifierProbabilityCount] = {};
  // The left leaf gives label 1 a value of 0.2, then label 3 gets 0.8 * 0.5 = 0.4, and the right
  // leaf overwrites label 1 with 0.4. Adding up would give 0.6. Labels 1 and 3 tie, and 3 is
  // returned.
  EXPECT_EQ(classifierPropagate(p, root.get(), 1.0f), 3);
  EXPECT_FLOAT_EQ(p[3], 0.4f);
  EXPECT_FLOAT_EQ(p[1], 0.4f) << "the right leaf of label 1 is visited last";
  gaussTreePrint(root.get(), 0);
  // Takes the owning pointer itself and leaves it null.
  gaussTreeFree(root);
  EXPECT_FALSE(root);
}

TEST(ModelReader, ReadTreeAdvancesTheOffset) {
  ModelBytes m;
  // One complete tree of 28 + 8 + 8 bytes, then a separate leaf of 8 bytes.
  m.evenBranch().leaf(0).leaf(1).leaf(7);
  size_t offset = 0;
  auto tree = classifierReadTree(m.bytes.data(), m.bytes.size(), &offset, 1);
  ASSERT_TRUE(tree);
  // The first read stops right after its own tree, so the second can start at the same offset
  // variable and find leaf 7.
  EXPECT_EQ(offset, m.bytes.size() - 8);
  auto next = classifierReadTree(m.bytes.data(), m.bytes.size(), &offset, 1);
  ASSERT_TRUE(next);
  EXPECT_EQ(next->label, 7);
  EXPECT_FALSE(classifierReadTree(m.bytes.data(), m.bytes.size(), &offset, 1)) << "at the end";
}

// A feeding thread runs through repeated loads; the swap keeps it safe.
TEST(Classifier, LoadingWhileAnotherThreadFeeds) {
  // The two models differ in frame size and rate, so each load changes the frame length under the
  // feeding thread.
  ModelBytes small, large;
  small.header(128, 8000, 0, 4000, 10, 5, 2).evenBranch().leaf(0).leaf(1);
  large.header(1000, 16000, 0, 8000, 20, 12, 2).evenBranch().leaf(1).leaf(0);
  std::atomic<bool> stop{false};
  std::atomic<long> frames{0};
  std::thread feeder([&] {
    // 77 divides neither 128 nor 1000, so loads tend to arrive while a frame is partly filled.
    std::vector<float> block(77, 0.1f);
    while (!stop.load())
      if (classifierFeed(block.data(), 77) >= 0) ++frames;
  });
  for (int i = 0; i < 40; ++i) {
    ASSERT_EQ(load(i % 2 ? small : large), 0);
    // Gives the feeder time to complete frames between two loads.
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  // The thread uses these locals by reference, so it has to be stopped and joined before they go
  // out of scope.
  stop = true;
  feeder.join();
  EXPECT_GT(frames.load(), 0);
  classifierRelease();
}

}  // namespace
