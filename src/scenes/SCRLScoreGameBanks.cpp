#include "SCRLScoreGameBanks.h"

#include "VLSampleLoader.h"
#include "platform/CCFileUtils.h"

#include <chrono>
#include <cstdio>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

namespace {

// The wait before decoding; none unless set (see setBankLoadHold).
// Constant-initialised, so a hold set while the program's statics are made
// is kept.
std::atomic<scrl::BankLoadHold> bankLoadHold{nullptr};

using BankPaths = std::array<std::string, kScoreGameBankCount>;

// The process's one decoding of the banks. The decoding thread writes the
// banks and whether it was called off under the mutex, then raises ready;
// the main thread reads them under the mutex (and joins the thread before
// it takes them).
class BankLoading {
public:
    ~BankLoading() { end(); }

    void begin()
    {
        if (begun_)
            return;
        begun_ = true;
        // File lookup is main-thread work; the thread gets plain paths.
        BankPaths paths;
        for (int i = 0; i < kScoreGameBankCount; ++i)
            paths[i] = engine2d::CCFileUtils::sharedFileUtils()->fullPathForFilenameCString(
                kScoreGameBankFiles[i].name);
        try {
            thread_ = std::thread([this, paths] { decode(paths); });
        } catch (const std::system_error& e) {
            // No thread to be had: decoded here, as a slow launch, rather
            // than not at all.
            std::printf("Sample banks: no thread to decode them on (%s); decoding on the main thread\n", e.what());
            decode(paths);
        }
    }

    bool ready() const { return ready_.load(std::memory_order_acquire); }

    DecodedScoreGameBanks take()
    {
        begin();
        if (thread_.joinable())
            thread_.join();
        std::lock_guard<std::mutex> lock(mutex_);
        return std::exchange(banks_, DecodedScoreGameBanks{});
    }

    const int16_t* decoded(int bank)
    {
        if (bank < 0 || bank >= kScoreGameBankCount || !ready())
            return nullptr;
        std::lock_guard<std::mutex> lock(mutex_);
        return banks_[bank].samples.get();
    }

    void end()
    {
        if (!thread_.joinable())
            return;
        stop_.store(true);
        thread_.join();
        stop_.store(false);
        std::lock_guard<std::mutex> lock(mutex_);
        if (!calledOff_)
            return;  // it had ended: its banks stay
        std::printf("Sample banks: decoding called off\n");
        banks_ = DecodedScoreGameBanks{};
        calledOff_ = false;
        begun_ = false;
    }

private:
    // The decoding thread: files into buffers, nothing else.
    void decode(const BankPaths& paths)
    {
        const auto began = std::chrono::steady_clock::now();
        if (const scrl::BankLoadHold hold = bankLoadHold.load())
            hold(stop_);
        DecodedScoreGameBanks banks;
        for (int i = 0; i < kScoreGameBankCount && !stop_.load(); ++i)
            banks[i].samples = loadSampleFileWithLength(paths[i].c_str(), &banks[i].length, &stop_);
        const bool calledOff = stop_.load();
        if (!calledOff) {
            // Said before the banks are handed over: a launch that waited
            // for them goes on only after this line.
            int loaded = 0;
            for (const DecodedSampleBank& bank : banks)
                loaded += bank.samples ? 1 : 0;
            const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                std::chrono::steady_clock::now() - began);
            std::printf("Sample banks: decoded, %d of %d loaded, in %lld ms\n", loaded, kScoreGameBankCount,
                        static_cast<long long>(ms.count()));
            std::fflush(stdout);
        }
        {
            std::lock_guard<std::mutex> lock(mutex_);
            banks_ = std::move(banks);
            calledOff_ = calledOff;
        }
        if (!calledOff)
            ready_.store(true, std::memory_order_release);
    }

    bool begun_ = false;  // main thread
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> ready_{false};
    std::mutex mutex_;
    DecodedScoreGameBanks banks_;  // under mutex_
    bool calledOff_ = false;       // under mutex_
};

BankLoading& loading()
{
    static BankLoading instance;
    return instance;
}

} // namespace

void beginLoadingScoreGameBanks()
{
    loading().begin();
}

bool scoreGameBanksReady()
{
    return loading().ready();
}

DecodedScoreGameBanks takeScoreGameBanks()
{
    return loading().take();
}

const int16_t* decodedScoreGameBank(int bank)
{
    return loading().decoded(bank);
}

void endLoadingScoreGameBanks()
{
    loading().end();
}

namespace scrl {

BankLoadHold setBankLoadHold(BankLoadHold hold)
{
    return bankLoadHold.exchange(hold);
}

} // namespace scrl
