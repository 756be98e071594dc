// Feeds arbitrary bytes to the classifier model reader. Every input must
// either load or fail with one of the reader's codes: no over-read, no
// out-of-range index, no huge allocation, no crash. A model that loads is
// then run on a few frames, so indices and labels taken from the file are
// exercised. Run with -close_fd_mask=1 to silence the reader's printing;
// corpus/ holds valid models and the inputs that once failed here.
#include "vlClassifier.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const int result = classifierLoadModelFromMemory(data, size);
    const bool known = result == 0 || result == -1 || result == -2 || result == -3 ||
                       result == -4 || (result <= -16 && result >= -24) || result == -32;
    if (!known)
        std::abort();
    if (result == 0) {
        const int frameSize = classifierFrameSize();
        std::vector<float> frame(static_cast<size_t>(frameSize));
        for (int i = 0; i < frameSize; ++i)
            frame[static_cast<size_t>(i)] = 0.5f * std::sin(0.05f * float(i)) + 0.01f * float(i % 7);
        float probabilities[kClassifierProbabilityCount];
        const int label = classifierClassify(frame.data(), probabilities);
        if (label < 0 || label > kClassifierMaxLabel)
            std::abort();
        // A silent frame and a frame fed in odd blocks.
        std::vector<float> silence(static_cast<size_t>(frameSize), 0.0f);
        classifierClassifyCurrent(silence.data());
        for (int done = 0; done < frameSize; done += 37)
            classifierFeed(frame.data() + done, frameSize - done < 37 ? frameSize - done : 37);
        float copy[kClassifierProbabilityCount];
        classifierCompare(copy);
        classifierRelease();
    }
    // The tree reader on its own, from the start of the input.
    size_t offset = 0;
    std::unique_ptr<GaussTreeNode> tree = classifierReadTree(data, size, &offset, 16);
    if (tree && offset > size)
        std::abort();
    return 0;
}
