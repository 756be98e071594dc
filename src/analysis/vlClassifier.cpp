// Gaussian decision-tree frame classifier and its model file reader.
#include "vlClassifier.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>

#include "vlMfcc.h"

namespace {

// One loaded model: its MFCC front end, its tree and the state of the frame
// being filled. Built completely before it is installed.
struct ClassifierModel {
  MfccFrontEnd mfcc;
  std::unique_ptr<GaussTreeNode> root;
  // Sized once when the model loads, so classifying a frame writes into it without allocating.
  std::vector<float> features;
  std::vector<float> frameBuffer;
  // Indexed by decision label. The slot after the tree's largest label holds the entropy of the
  // frame's distribution, when it fits.
  float probabilities[kClassifierProbabilityCount] = {};
  // Samples waiting in frameBuffer. Between calls it stays below frameSize, because classifierFeed
  // sets it back to 0 as soon as a frame is full.
  int fill = 0;
  int frameSize = 0;
  int coefficientCount = 0;
  int classCount = 0;
  // Label of the last frame classified, or -1 when its distribution was too uncertain. It is 0
  // until a first frame has been classified.
  int decision = 0;
};

// Guards the pointer to the installed model. The set-up thread holds it only
// to swap the pointer; the audio-thread functions only try it.
std::mutex gModelMutex;
std::unique_ptr<ClassifierModel> gModel;

// Prints a message the way the platform's error print does: the message,
// a colon and the system's error text.
void reportError(const char* format, ...) __attribute__((format(printf, 1, 2)));
void reportError(const char* format, ...) {
  // Saved before anything else runs, since the formatting calls below may change errno.
  const int savedErrno = errno;
  char message[256];
  va_list args;
  va_start(args, format);
  std::vsnprintf(message, sizeof message, format, args);
  va_end(args);
  std::fprintf(stderr, "%s: %s\n", message, std::strerror(savedErrno));
}

// Sequential little-endian reads from a byte range, never past its end.
struct ByteReader {
  const uint8_t* data;
  size_t size;
  size_t pos;

  // Cannot wrap below zero: a reader starts with pos at or before size, and bytes moves pos only
  // after checking what is left.
  size_t remaining() const { return size - pos; }
  bool bytes(void* out, size_t n) {
    // A read is all or nothing: when too few bytes remain, neither out nor pos changes.
    if (remaining() < n) return false;
    std::memcpy(out, data + pos, n);
    pos += n;
    return true;
  }
  // Puts the value together byte by byte, so the result does not depend on the host's byte order.
  // The bytes 01 02 00 00 give 1 + 2 * 256 = 513.
  bool int32(int32_t* out) {
    uint8_t b[4];
    if (!bytes(b, 4)) return false;
    *out =
        int32_t(uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24);
    return true;
  }
  bool float32(float* out) {
    int32_t bits;
    if (!int32(&bits)) return false;
    // Copies the bit pattern; a cast would convert the integer's value instead.
    std::memcpy(out, &bits, sizeof *out);
    return true;
  }
};

// The four bytes of a tag as a printable string.
void tagText(const char* tag, size_t length, char* text) {
  // The caller's text buffer must hold length + 1 characters, the last for the terminator.
  for (size_t i = 0; i < length; ++i) {
    const unsigned char c = static_cast<unsigned char>(tag[i]);
    text[i] = (c >= 0x20 && c < 0x7f) ? char(c) : '?';
  }
  text[length] = '\0';
}

// Entropy in bits; invalid values are skipped and, when asked, printed.
float entropyBits(const float* probabilities, int count, bool report) {
  float h = 0.0f;
  for (int i = 0; i < count; ++i) {
    const float p = probabilities[i];
    // 0 and 1 add nothing to the entropy and are passed over silently. A NaN fails every
    // comparison here, so it counts as invalid and never reaches the sum.
    if (p > 0.0f && p < 1.0f) {
      // Dividing by ln 2 turns natural logarithms into bits: two labels at 0.5 each give 0.5 + 0.5
      // = 1 bit.
      h -= p * (std::log(p) / 0.693147f);
    } else if (!(p == 0.0f || p == 1.0f) && report) {
      std::printf("probability value invalid: %.3f\n", double(p));
    }
  }
  return h;
}

// Shared by the whole recursion of readNode, so that the node count covers the entire tree and not
// one path.
struct TreeReadState {
  ByteReader& reader;
  int coefficientCount;
  int nodes;
};

// Reads one subtree in pre-order: a tag, the node's own data, then for a branch its left and right
// subtrees. On success the reader stands just after the subtree. On failure the result is null,
// and the nodes already built are freed with their owners.
std::unique_ptr<GaussTreeNode> readNode(TreeReadState& s, int depth) {
  ByteReader& r = s.reader;
  if (r.remaining() == 0) {
    reportError("cannot read any more");
    return nullptr;
  }
  // The root is depth 0, so at most kGaussTreeMaxDepth levels are accepted. This bounds the stack
  // used here and in every later recursive walk of the tree.
  if (depth >= kGaussTreeMaxDepth) {
    reportError("classification tree deeper than %d levels", kGaussTreeMaxDepth);
    return nullptr;
  }
  // Counted before the node is read, so exactly kGaussTreeMaxNodes nodes pass. The limit also
  // bounds the work per frame, as gaussTreeEvaluate visits the whole tree.
  if (++s.nodes > kGaussTreeMaxNodes) {
    reportError("classification tree has more than %d nodes", kGaussTreeMaxNodes);
    return nullptr;
  }
  char tag[4];
  if (r.remaining() < 4) {
    reportError("unknown classification tree label");
    return nullptr;
  }
  r.bytes(tag, 4);

  if (std::memcmp(tag, "brch", 4) == 0) {
    int32_t count = 0;
    if (!r.int32(&count)) {
      reportError("cannot read any more");
      return nullptr;
    }
    // Must come before the reads below, which fill fixed arrays of kGaussTreeMaxFeatures entries.
    if (count < 1 || count > kGaussTreeMaxFeatures) {
      reportError("parameter error: ff_count < 1 or > max_buffer");
      return nullptr;
    }
    int32_t indices[kGaussTreeMaxFeatures];
    float values[4][kGaussTreeMaxFeatures];  // meanA, sigmaA, meanB, sigmaB
    for (int i = 0; i < count; ++i) {
      if (!r.int32(&indices[i])) {
        reportError("cannot read any more");
        return nullptr;
      }
      // gaussTreeEvaluate uses these indices on the feature vector without a check of its own, so
      // a bad one has to be refused here.
      if (indices[i] < 0 || indices[i] >= s.coefficientCount) {
        reportError("feature index %d outside the %d coefficients", int(indices[i]),
                    s.coefficientCount);
        return nullptr;
      }
    }
    // The file holds four complete arrays one after another, not one group per feature. With count
    // 2 that is 8 floats: both meanA, both sigmaA, both meanB, both sigmaB.
    for (auto& array : values)
      for (int i = 0; i < count; ++i)
        if (!r.float32(&array[i])) {
          reportError("cannot read any more");
          return nullptr;
        }
    for (int i = 0; i < count; ++i) {
      const bool meansOk = std::isfinite(values[0][i]) && std::isfinite(values[2][i]);
      // The evaluation takes the logarithm of each sigma and divides by its square, so zero,
      // negative or NaN values would spoil the likelihoods of every frame.
      const bool sigmasOk = std::isfinite(values[1][i]) && values[1][i] > 0.0f &&
                            std::isfinite(values[3][i]) && values[3][i] > 0.0f;
      if (!meansOk || !sigmasOk) {
        reportError("invalid Gaussian of feature %d: finite mean and positive sigma expected", i);
        return nullptr;
      }
    }
    GaussPair a[kGaussTreeMaxFeatures], b[kGaussTreeMaxFeatures];
    gaussTreeFeatureList(values[0], values[1], count, a);
    gaussTreeFeatureList(values[2], values[3], count, b);
    std::unique_ptr<GaussTreeNode> node = gaussTreeBranchNew(count, indices, a, b);
    if (!node) {
      reportError("cannot init space for int[] ff_indices");
      return nullptr;
    }
    // The order is fixed by the file: the left subtree, taken when Gaussian A is the more likely,
    // is stored first. A branch is never returned with a child missing.
    node->left = readNode(s, depth + 1);
    if (!node->left) return nullptr;
    node->right = readNode(s, depth + 1);
    if (!node->right) return nullptr;
    return node;
  }

  if (std::memcmp(tag, "deci", 4) == 0) {
    int32_t label = 0;
    if (!r.int32(&label)) {
      reportError("cannot read any more");
      return nullptr;
    }
    // A negative label would make the leaf look like a branch, since label >= 0 is how every walk
    // tells the two apart.
    if (label < 0) {
      reportError("decision label should be positive");
      return nullptr;
    }
    // classifierPropagate writes to probabilities[label] unchecked, so this limit keeps that write
    // inside the array.
    if (label > kClassifierMaxLabel) {
      reportError("decision label %d above %d", int(label), kClassifierMaxLabel);
      return nullptr;
    }
    std::unique_ptr<GaussTreeNode> leaf = gaussTreeLeafNew(label);
    if (!leaf) reportError("cannot init space for a decision");
    return leaf;
  }

  char text[5];
  tagText(tag, 4, text);
  reportError("Unknown identifier: %s", text);
  return nullptr;
}

// The caller holds the model lock. Evaluation must run before propagation, because it stores in
// each branch the probabilities that propagation multiplies. The returned label is the tree's
// choice even when the decision is set to -1.
int classifyWith(ClassifierModel& m, const float* frame, float* probabilities) {
  m.mfcc.compute(frame, m.features.data());
  const int label = gaussTreeEvaluate(m.root.get(), m.features.data());
  // Propagation writes only the labels found in the tree, so the rest, and the entropy slot, would
  // otherwise keep old values.
  std::fill(probabilities, probabilities + kClassifierProbabilityCount, 0.0f);
  const int largest = classifierPropagate(probabilities, m.root.get(), 1.0f);
  // Loaded labels are at most kClassifierMaxLabel, so the entropy fits.
  const float h = entropyBits(probabilities, largest + 1, false);
  if (largest + 1 < kClassifierProbabilityCount) probabilities[largest + 1] = h;
  // Only a fairly concentrated distribution counts as a decision. Probabilities 0.9 and 0.1 give
  // about 0.47 bits and keep the label; three labels at one third each give about 1.58 bits and
  // yield -1.
  m.decision = h < 1.5f ? label : -1;
  return label;
}

void printTree(const GaussTreeNode* node, int depth) {
  if (!node) return;
  const auto indent = [depth] {
    for (int i = 0; i < depth; ++i) std::printf("  ");
  };
  indent();
  if (node->label >= 0) {
    std::printf("Decision: %d\n", int(node->label));
    return;
  }
  std::printf("Classifier #ff = %d\n", int(node->featureCount));
  indent();
  std::printf("  - INDEX: ");
  for (int32_t index : node->featureIndices) std::printf("%02d ", int(index));
  std::printf("\n");
  indent();
  std::printf("  - GAUSS: ");
  for (const GaussPair& g : node->gaussA)
    std::printf("%5.3f(%5.3f) ", double(g.mean), double(g.sigma));
  std::printf("\n");
  indent();
  std::printf("           ");
  for (const GaussPair& g : node->gaussB)
    std::printf("%5.3f(%5.3f) ", double(g.mean), double(g.sigma));
  std::printf("\n");
  printTree(node->left.get(), depth + 1);
  printTree(node->right.get(), depth + 1);
}

// Installs model (possibly none) and frees the one it replaces outside the lock.
void installModel(std::unique_ptr<ClassifierModel> model) {
  {
    std::lock_guard<std::mutex> lock(gModelMutex);
    gModel.swap(model);
  }
  // After the swap this owns the former model. Freeing a tree takes longer than a swap, and the
  // audio functions would be refused for that time if the lock were still held.
  model.reset();
}

// Parses the header, builds the front end and the tree in a local model, and installs it as the
// last step. Returns 0, or a negative code that tells which check failed; every early return
// leaves no model installed and frees what was built.
int loadModel(const uint8_t* data, size_t size) {
  // Any previous model goes first, as a failed load leaves none.
  installModel(nullptr);

  // Null data becomes an empty range, so the first read fails with -2.
  ByteReader r{data, data ? size : 0, 0};
  char magic[4];
  if (!r.bytes(magic, 4)) {
    reportError("invalid file length char[4]");
    return -2;
  }
  if (std::memcmp(magic, "vrcg", 4) != 0) {
    reportError("invalid file header: [vrcg] expected");
    char text[5];
    tagText(magic, 4, text);
    std::printf("%s\n", text);
    return -3;
  }
  int32_t header[7];
  int read = 0;
  // The count is tested before the read, so header[7] is never written. On a short file, read
  // tells how many values were complete.
  while (read < 7 && r.int32(&header[read])) {
    std::printf("%d ", int(header[read]));
    ++read;
  }
  std::printf("\n");
  if (read < 7) {
    reportError("invalid file length int[7]");
    std::printf("true len = %d\n", read);
    return -2;
  }
  char separator[4];
  if (!r.bytes(separator, 4)) {
    reportError("invalid file length char[5]");
    return -2;
  }
  if (std::memcmp(separator, "clsf", 4) != 0) {
    reportError("invalid separator: [clsf] expected");
    return -4;
  }

  const int32_t frameSize = header[0], sampleRate = header[1], minHz = header[2], maxHz = header[3],
                bandCount = header[4], coefficientCount = header[5], classCount = header[6];
  if (frameSize < 128 || frameSize > 65536) {
    reportError("invalid frame size");
    return -16;
  }
  if (sampleRate < 25 || sampleRate > kClassifierMaxSampleRate || sampleRate % 25 != 0) {
    reportError("invalid sample rate");
    return -17;
  }
  if (minHz < 0 || minHz > sampleRate) {
    reportError("invalid min frequency: <0 or >fs");
    return -18;
  }
  if (maxHz <= minHz) {
    reportError("invalid max frequency: <0 or >fs or <= min freq");
    return -19;
  }
  // The upper limit follows the rate: at 44100 Hz, 5 to 441 bands are accepted. A rate below 500
  // Hz leaves no valid count.
  if (bandCount < 5 || bandCount > sampleRate / 100) {
    reportError("invalid num of bands: < 5 or too many");
    return -20;
  }
  if (coefficientCount < 1 || coefficientCount > bandCount) {
    reportError("invalid num of coefs < 1 or more than num of bands");
    return -21;
  }
  // Labels start at 0, so the number of classes may be one more than the largest label.
  if (classCount < 1 || classCount > kClassifierMaxLabel + 1) {
    reportError("invalid num of classes < 1 or more than %d", kClassifierMaxLabel + 1);
    return -22;
  }

  std::unique_ptr<ClassifierModel> model;
  try {
    model = std::make_unique<ClassifierModel>();
    model->frameBuffer.assign(size_t(frameSize), 0.0f);
  } catch (const std::bad_alloc&) {
    reportError("cannot allocate the frame buffer");
    return -23;
  }
  const int mfccResult =
      model->mfcc.init(frameSize, sampleRate, minHz, maxHz, bandCount, coefficientCount);
  if (mfccResult != 0) {
    reportError("cannot build the MFCC front end (%d)", mfccResult);
    return -24;
  }
  try {
    model->features.assign(size_t(coefficientCount), 0.0f);
  } catch (const std::bad_alloc&) {
    reportError("cannot allocate the feature buffer");
    return -23;
  }
  model->mfcc.printParameters();
  model->frameSize = frameSize;
  model->coefficientCount = coefficientCount;
  model->classCount = classCount;

  // Reading goes on with the same reader, just after the 4 + 28 + 4 = 36 bytes of tag, header and
  // separator.
  TreeReadState state{r, coefficientCount, 0};
  try {
    model->root = readNode(state, 0);
  } catch (const std::bad_alloc&) {
    reportError("cannot init space for int[] ff_indices");
    // An empty root sends this case through the same failure return as a malformed tree.
    model->root.reset();
  }
  if (!model->root) {
    reportError("Cannot load classification tree.");
    return -32;
  }
  printTree(model->root.get(), 0);
  // Done only once the tree is complete, so the audio functions see either no model or a finished
  // one.
  installModel(std::move(model));
  return 0;
}

}  // namespace

// Copies the arrays into a new branch, marked by label -1. Returns null for a bad count, a null
// array or exhausted memory. The children are still empty, and the caller attaches them.
std::unique_ptr<GaussTreeNode> gaussTreeBranchNew(int featureCount, const int32_t* featureIndices,
                                                  const GaussPair* gaussA,
                                                  const GaussPair* gaussB) {
  if (featureCount < 1 || featureCount > kGaussTreeMaxFeatures || !featureIndices || !gaussA ||
      !gaussB)
    return nullptr;
  try {
    auto node = std::make_unique<GaussTreeNode>();
    node->label = -1;
    node->featureCount = featureCount;
    node->featureIndices.assign(featureIndices, featureIndices + featureCount);
    node->gaussA.assign(gaussA, gaussA + featureCount);
    node->gaussB.assign(gaussB, gaussB + featureCount);
    return node;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

std::unique_ptr<GaussTreeNode> gaussTreeLeafNew(int label) {
  if (label < 0) return nullptr;
  try {
    auto node = std::make_unique<GaussTreeNode>();
    node->label = label;
    return node;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

void gaussTreeFeatureList(const float* means, const float* sigmas, int count, GaussPair* out) {
  for (int i = 0; i < count; ++i) out[i] = GaussPair{means[i], sigmas[i]};
}

void gaussTreeFree(std::unique_ptr<GaussTreeNode>& node) { node.reset(); }

// Compares how well the features fit the branch's two Gaussians, treating the features as
// independent, and follows the more likely side to a leaf's label. It also stores both
// probabilities in each branch, which is why node is not const. A null node gives -1.
int gaussTreeEvaluate(GaussTreeNode* node, const float* features) {
  if (!node) return -1;
  if (node->label >= 0) return node->label;
  float la = 0.0f, lb = 0.0f;
  for (int i = 0; i < node->featureCount; ++i) {
    const float x = features[node->featureIndices[size_t(i)]];
    const GaussPair& a = node->gaussA[size_t(i)];
    const GaussPair& b = node->gaussB[size_t(i)];
    // Sums log densities, as a product of many small densities could underflow. The constant term
    // of the Gaussian is left out because it is equal on both sides and cancels in la - lb. With x
    // = 1, both sigmas 1 and means 1 and 3, la is 0 and lb is -2, so the ratio is about 7.39 and A
    // gets about 0.88.
    la += -std::log(a.sigma) - (x - a.mean) * (x - a.mean) * 0.5f / (a.sigma * a.sigma);
    lb += -std::log(b.sigma) - (x - b.mean) * (x - b.mean) * 0.5f / (b.sigma * b.sigma);
  }
  const float ratio = std::exp(la - lb);
  // A float exp overflows once la - lb passes about 88.7. Infinity divided by infinity would be
  // NaN, so A then gets probability 1 directly.
  const bool infinite = std::isinf(ratio);
  node->probabilityA = infinite ? 1.0f : ratio / (ratio + 1.0f);
  node->probabilityB = 1.0f - node->probabilityA;
  // Both sides are evaluated so that every branch holds its probabilities.
  const int left = gaussTreeEvaluate(node->left.get(), features);
  const int right = gaussTreeEvaluate(node->right.get(), features);
  // A ratio of exactly 1, both sides equally likely, goes right.
  return (ratio > 1.0f || infinite) ? left : right;
}

// Carries p down the tree, multiplying by each branch's probability, and stores the product at the
// leaf's label. With 0.8 for A at the root and 0.5 for A below it, the leftmost leaf gets 0.4.
// Needs a gaussTreeEvaluate on the same tree first, and an array with room for its largest label,
// which is the return value.
int classifierPropagate(float* probabilities, const GaussTreeNode* node, float p) {
  if (!node) return -1;
  if (node->label >= 0) {
    probabilities[node->label] = p;
    return node->label;
  }
  const int left = classifierPropagate(probabilities, node->left.get(), p * node->probabilityA);
  const int right = classifierPropagate(probabilities, node->right.get(), p * node->probabilityB);
  return std::max(left, right);
}

// Unlike the entropy taken during classification, this one prints each invalid value.
float classifierEntropy(const float* probabilities, int count) {
  return entropyBits(probabilities, count, true);
}

void gaussTreePrint(const GaussTreeNode* node, int depth) { printTree(node, depth); }

void gaussTreePrintAll() {
  // Held for the whole print, so that installModel cannot replace and free the tree halfway
  // through.
  std::lock_guard<std::mutex> lock(gModelMutex);
  if (gModel) printTree(gModel->root.get(), 0);
}

// Reads a tree on its own, without touching the installed model. The offset moves past the tree
// only on success, so after a null result it still marks where the tree began.
std::unique_ptr<GaussTreeNode> classifierReadTree(const uint8_t* data, size_t size, size_t* offset,
                                                  int coefficientCount) {
  if (!data || !offset || *offset > size) return nullptr;
  ByteReader r{data, size, *offset};
  TreeReadState state{r, coefficientCount, 0};
  std::unique_ptr<GaussTreeNode> root;
  try {
    root = readNode(state, 0);
  } catch (const std::bad_alloc&) {
    reportError("cannot init space for int[] ff_indices");
    return nullptr;
  }
  if (root) *offset = r.pos;
  return root;
}

// Reads the file into memory and hands it to loadModel. Every failure on the way also removes the
// model installed before, just as a failed parse does.
int classifierLoadModel(const char* path) {
  std::FILE* file = path ? std::fopen(path, "rb") : nullptr;
  if (!file) {
    installModel(nullptr);
    reportError("file not found.");
    return -1;
  }
  // A valid tree is far smaller than the cap; bytes beyond it are never read.
  std::vector<uint8_t> bytes;
  uint8_t chunk[65536];
  size_t got = 0;
  try {
    // Each read asks for no more than the room left under the cap, so bytes never exceeds it. The
    // loop ends when fread returns nothing.
    while (bytes.size() < kClassifierMaxFileSize &&
           (got = std::fread(
                chunk, 1, std::min(sizeof chunk, kClassifierMaxFileSize - bytes.size()), file)) > 0)
      bytes.insert(bytes.end(), chunk, chunk + got);
  } catch (const std::bad_alloc&) {
    std::fclose(file);
    installModel(nullptr);
    reportError("cannot read the model file");
    return -23;
  }
  std::fclose(file);
  return loadModel(bytes.data(), bytes.size());
}

int classifierLoadModelFromMemory(const uint8_t* data, size_t size) {
  return loadModel(data, size);
}

void classifierRelease() { installModel(nullptr); }

bool classifierModelLoaded() {
  std::lock_guard<std::mutex> lock(gModelMutex);
  return gModel != nullptr;
}

// Tells whether feeding n more samples would fill the current frame, without changing anything.
// With 1000 samples waiting of a 1024-sample frame, 30 more give true and 10 more give false.
// False also stands for no model or a busy lock.
bool classifierFrameWillComplete(int n) {
  std::unique_lock<std::mutex> lock(gModelMutex, std::try_to_lock);
  if (!lock.owns_lock() || !gModel) return false;
  return int64_t(gModel->fill) + int64_t(n) >= int64_t(gModel->frameSize);
}

// Collects samples into frames and classifies each frame as it fills. The result is how far the
// block reaches past the end of the current frame: with 1000 of 1024 samples waiting, 30 more give
// 6 and 10 more give -14. The result is also -1 without a model or when the lock is busy.
int classifierFeed(const float* samples, int n) {
  std::unique_lock<std::mutex> lock(gModelMutex, std::try_to_lock);
  if (!lock.owns_lock() || !gModel) return -1;
  ClassifierModel& m = *gModel;
  if (!samples || n < 0) n = 0;
  // fill + n may pass INT_MAX for a huge block; the result saturates there.
  const int result = int(std::min<int64_t>(int64_t(m.fill) + n - m.frameSize, INT32_MAX));
  while (n > 0) {
    // The last bound stops the copy at the frame's end, so a long block can complete several
    // frames in one call; the stored probabilities are then those of the last. As fill is below
    // frameSize here, every pass advances.
    const int count = std::min({16, n, m.frameSize - m.fill});
    std::memcpy(m.frameBuffer.data() + m.fill, samples, size_t(count) * sizeof(float));
    m.fill += count;
    samples += count;
    n -= count;
    if (m.fill == m.frameSize) {
      m.fill = 0;
      classifyWith(m, m.frameBuffer.data(), m.probabilities);
    }
  }
  return result;
}

// Classifies a full frame from the caller and keeps the result in the model. Samples gathered by
// classifierFeed are left as they are.
int classifierClassifyCurrent(const float* frame) {
  std::unique_lock<std::mutex> lock(gModelMutex, std::try_to_lock);
  if (!lock.owns_lock() || !gModel || !frame) return -1;
  return classifyWith(*gModel, frame, gModel->probabilities);
}

// The caller's array must hold kClassifierProbabilityCount floats, because that many are cleared
// first. The model's stored probabilities stay unchanged, but its decision becomes that of this
// frame.
int classifierClassify(const float* frame, float* probabilities) {
  std::unique_lock<std::mutex> lock(gModelMutex, std::try_to_lock);
  if (!lock.owns_lock() || !gModel || !frame || !probabilities) return -1;
  return classifyWith(*gModel, frame, probabilities);
}

int classifierDecision() {
  std::lock_guard<std::mutex> lock(gModelMutex);
  return gModel ? gModel->decision : 0;
}

int classifierClassCount() {
  std::lock_guard<std::mutex> lock(gModelMutex);
  return gModel ? gModel->classCount : 0;
}

int classifierFrameSize() {
  std::lock_guard<std::mutex> lock(gModelMutex);
  return gModel ? gModel->mfcc.frameSize() : 0;
}

int classifierSampleRate() {
  std::lock_guard<std::mutex> lock(gModelMutex);
  return gModel ? gModel->mfcc.sampleRate() : 0;
}

int classifierCompare(float* dst) {
  std::lock_guard<std::mutex> lock(gModelMutex);
  if (!gModel || !dst) return 0;
  // Two values more than the classes are copied when they fit, so that dst[classCount] includes
  // the entropy if the tree's largest label is classCount - 1. dst needs room for this count,
  // which is more than the returned class count.
  const int count = std::min(gModel->classCount + 2, kClassifierProbabilityCount);
  for (int i = 0; i < count; ++i) {
    dst[i] = gModel->probabilities[i];
    // A copy that reads back differently is reported and made again.
    if (std::memcmp(&dst[i], &gModel->probabilities[i], sizeof(float)) != 0) {
      std::printf("%g != %g\n", double(dst[i]), double(gModel->probabilities[i]));
      dst[i] = gModel->probabilities[i];
    }
  }
  return gModel->classCount;
}
