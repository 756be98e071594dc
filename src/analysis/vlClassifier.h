// Frame classifier: sorts consecutive, non-overlapping frames of the audio
// input into classes with a binary tree of Gaussian decisions over MFCC
// features. The model (MFCC parameters and tree) comes from a tagged binary
// model file, little-endian, no padding:
//
//   "vrcg"; int32 frameSize, sampleRate, minHz, maxHz, bandCount,
//   coefficientCount, classCount; "clsf"; the tree in pre-order, each node
//   either "brch", int32 featureCount, int32 indices[featureCount],
//   float32 meanA[], sigmaA[], meanB[], sigmaB[] (featureCount each), the
//   side-A subtree, the side-B subtree; or "deci", int32 label.
//
// Threads: classifierLoadModel / classifierLoadModelFromMemory /
// classifierRelease run on a set-up thread. A model and its MFCC front end
// are one object, built aside and swapped in under a mutex that the setup
// thread holds only for the pointer swap. classifierFeed,
// classifierFrameWillComplete, classifierClassify and
// classifierClassifyCurrent run on the audio thread: they only try the
// mutex, allocate nothing, print nothing, and act as if no model were loaded
// while a swap is under way. The accessors may be called from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

// Entries of the probability array: class probabilities by label, followed
// by the entropy of the frame at index (largest label + 1).
constexpr int kClassifierProbabilityCount = 16;
// Labels 0 .. kClassifierMaxLabel leave room for the entropy behind them.
constexpr int kClassifierMaxLabel = kClassifierProbabilityCount - 2;
// Most features a branch may test.
constexpr int kGaussTreeMaxFeatures = 16;
// Limits on a loaded tree: nesting depth and number of nodes.
constexpr int kGaussTreeMaxDepth = 64;
constexpr int kGaussTreeMaxNodes = 4096;
// Largest sample rate a model may give.
constexpr int kClassifierMaxSampleRate = 192000;
// Largest model file the loader reads.
constexpr size_t kClassifierMaxFileSize = size_t(16) << 20;

struct GaussPair {
  float mean;
  float sigma;
};

// A branch (label -1) or a leaf (label >= 0).
struct GaussTreeNode {
  int32_t label = -1;
  int32_t featureCount = 0;
  std::vector<int32_t> featureIndices;
  std::vector<GaussPair> gaussA;
  std::vector<GaussPair> gaussB;
  std::unique_ptr<GaussTreeNode> left;   // side A
  std::unique_ptr<GaussTreeNode> right;  // side B
  float probabilityA = 0.5f;
  float probabilityB = 0.5f;
};

// A branch testing featureCount features (the arrays hold featureCount
// entries), probabilities 0.5, no children; none when featureCount is
// outside 1 .. kGaussTreeMaxFeatures or memory ran out.
std::unique_ptr<GaussTreeNode> gaussTreeBranchNew(int featureCount, const int32_t* featureIndices,
                                                  const GaussPair* gaussA, const GaussPair* gaussB);
std::unique_ptr<GaussTreeNode> gaussTreeLeafNew(int label);
// out[i] = {means[i], sigmas[i]} for i < count.
void gaussTreeFeatureList(const float* means, const float* sigmas, int count, GaussPair* out);
void gaussTreeFree(std::unique_ptr<GaussTreeNode>& node);

// Label reached by taking the more likely side at every branch (a tie goes
// to side B); stores probabilityA and probabilityB in every branch of the
// tree. Every feature index of the tree must lie inside features.
int gaussTreeEvaluate(GaussTreeNode* node, const float* features);
// Writes each leaf's path probability (p times the branch probabilities on
// the way) into probabilities[label]; returns the largest label. Labels must
// lie inside the array.
int classifierPropagate(float* probabilities, const GaussTreeNode* node, float p);
// Entropy in bits of count probabilities; values of 0 or 1 add nothing, and
// values outside 0 .. 1 are reported and skipped.
float classifierEntropy(const float* probabilities, int count);

void gaussTreePrint(const GaussTreeNode* node, int depth);
void gaussTreePrintAll();

// Reads one node and its subtrees from data[*offset .. size), advancing
// *offset; none (with a message) on error. Feature indices are checked
// against coefficientCount.
std::unique_ptr<GaussTreeNode> classifierReadTree(const uint8_t* data, size_t size, size_t* offset,
                                                  int coefficientCount);

// Loads a model, replacing the current one; 0 on success or a negative code:
// -1 file not found, -2 file too short, -3 bad magic, -4 bad separator,
// -16 .. -22 a header value out of range, -23 no memory for the frame,
// -24 the MFCC front end could not be built, -32 a bad tree. Every failure
// prints its message and leaves no model loaded.
int classifierLoadModel(const char* path);
int classifierLoadModelFromMemory(const uint8_t* data, size_t size);
// Drops the current model.
void classifierRelease();
bool classifierModelLoaded();

// True when feeding n more samples completes a frame (false with no model).
bool classifierFrameWillComplete(int n);
// Appends n samples to the frame being filled and classifies every frame
// the block completes; samples beyond a completed frame start the next one.
// Returns fill + n - frameSize with fill taken before the call: negative
// while the frame is incomplete, else the number of samples of the block
// beyond the first completed frame. -1 with no model.
int classifierFeed(const float* samples, int n);
// Classifies one frame of frameSize samples into the module's probabilities.
int classifierClassifyCurrent(const float* frame);
// Classifies one frame into probabilities (kClassifierProbabilityCount
// floats); returns the label of the tree path, -1 with no model.
int classifierClassify(const float* frame, float* probabilities);

// Label of the last frame when its entropy was below 1.5 bits, else -1
// (0 before the first frame).
int classifierDecision();
int classifierClassCount();
int classifierFrameSize();
int classifierSampleRate();
// Copies classCount + 2 entries of the probability array to dst (at most
// kClassifierProbabilityCount); returns classCount (0 with no model).
int classifierCompare(float* dst);
