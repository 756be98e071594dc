#include "platform/linux/CCFrameTimer.h"

#include <cmath>

namespace engine2d {

namespace {
constexpr double kTick = 1.0 / 60.0;
constexpr std::int64_t kDefaultRefreshMicros = 16667;
} // namespace

bool CCFrameTimer::isDisplayFramePeriod(double periodSeconds)
{
    // Whole ticks only: anything under one and a half ticks is one tick.
    return periodSeconds > 0.0 && periodSeconds < 1.5 * kTick;
}

void CCFrameTimer::start(double periodSeconds, std::int64_t nowMicros)
{
    m_period = periodSeconds > 0.0 && std::isfinite(periodSeconds) ? periodSeconds : kTick;
    m_start = nowMicros;
    m_next = 1;
    m_frameDrawn = false;
    m_lastFrame = 0;
}

std::int64_t CCFrameTimer::deadline(std::int64_t n) const
{
    return m_start + std::llround(static_cast<double>(n) * m_period * 1e6);
}

std::int64_t CCFrameTimer::fired(std::int64_t nowMicros)
{
    // The first deadline after now, found directly: a long stall costs no
    // loop over the deadlines it missed.
    const double elapsed = static_cast<double>(nowMicros - m_start) / (m_period * 1e6);
    std::int64_t next = static_cast<std::int64_t>(std::floor(elapsed)) + 1;
    while (next > 1 && deadline(next - 1) > nowMicros) {
        --next; // rounding put it one too far
    }
    while (deadline(next) <= nowMicros) {
        ++next;
    }
    if (next <= m_next) {
        next = m_next + 1; // an early firing still moves on by one
    }
    const std::int64_t come = next - m_next;
    m_next = next;
    return come;
}

bool CCFrameTimer::displayFrameDue(std::int64_t frameMicros, std::int64_t refreshMicros)
{
    if (refreshMicros <= 0) {
        refreshMicros = kDefaultRefreshMicros;
    }
    if (m_frameDrawn) {
        const double wanted = m_period * 1e6 - static_cast<double>(refreshMicros) / 2.0;
        if (static_cast<double>(frameMicros - m_lastFrame) < wanted) {
            return false;
        }
    }
    m_frameDrawn = true;
    m_lastFrame = frameMicros;
    return true;
}

} // namespace engine2d
