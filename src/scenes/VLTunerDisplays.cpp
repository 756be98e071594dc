// The tuner layer's per-frame displays: the meter, the latency calibration,
// the chord test and the peak-driven string tuner. They draw in the layer's
// points (y upward) through the layer's canvas.

#include "VLTunerLayer.h"

#include "MusicUtils.h"
#include "SCRLCanvas.h"
#include "VLAudioEngine.h"

#include "label_nodes/CCLabelTTF.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <string>

using namespace engine2d;

namespace {

// The meter's scale runs from cx - 200 to cx + 200 at cy - 80; the needle
// and the centre mark rise from it to cy.
constexpr float kScaleHalf = 200.0f;
constexpr float kScaleDrop = 80.0f;

// The chord test shows notes 32 to 71, one band each.
constexpr int kLowestRow = 32;
constexpr int kRows = 40;

// A value that may be negative taken modulo a positive count.
int wrap(int value, int count)
{
    const int r = value % count;
    return r < 0 ? r + count : r;
}

}  // namespace

int VLTunerLayer::nearestString(float pitch) const
{
    if (!std::isfinite(pitch))
        return -1;
    int best = 120;
    int nearest = -1;
    for (int s = 0; s < kStrings; ++s) {
        // The difference truncated toward zero, taken absolute: the whole
        // part of the distance. Distances of 120 or more never win.
        const float distance = std::fabs(static_cast<float>(m_stringPitches[s]) - pitch);
        if (distance >= 120.0f)
            continue;
        const int whole = static_cast<int>(distance);
        if (whole < best) {
            best = whole;
            nearest = s;
        }
    }
    return nearest;
}

float VLTunerLayer::stringScalePosition(float pitch) const
{
    if (!(pitch >= static_cast<float>(m_stringPitches[0])))
        return 0.0f;  // below the lowest string, or not a number
    if (pitch >= static_cast<float>(m_stringPitches[kStrings - 1]))
        return 1.0f;
    int i = 0;
    while (i + 1 < kStrings && static_cast<float>(m_stringPitches[i + 1]) <= pitch)
        ++i;
    const float low = static_cast<float>(m_stringPitches[i]);
    const float high = static_cast<float>(m_stringPitches[i + 1]);
    return 0.2f * static_cast<float>(i) + 0.2f * (pitch - low) / (high - low);
}

void VLTunerLayer::drawTuner()
{
    const CCSize size = getContentSize();
    const float cx = size.width / 2;
    const float cy = size.height / 2;

    m_peaks.clear();
    layoutRootPanel();
    if (m_noteLabel)
        m_noteLabel->setOpacity(0);

    m_canvas->setColor(0.6f, 0.6f, 0.6f, 1.0f);
    m_canvas->line(CCPoint(cx - kScaleHalf, cy - kScaleDrop), CCPoint(cx + kScaleHalf, cy - kScaleDrop));
    m_canvas->line(CCPoint(cx, cy - kScaleDrop), CCPoint(cx, cy));

    fillPeaks();

    const float level = m_engine->inputMeter();
    std::printf("input level %.3f\n", static_cast<double>(level));
    m_canvas->solidRect(CCPoint(0, 14), CCPoint(size.width * level, 2), ccColor4F{level, 0.5f, 1.0f - level, 1.0f});

    // The pair is read once, so the flag and the mean belong together. A
    // mean that is not finite (a report of no pitch among the five) fails
    // the range test before anything turns it into an integer.
    const VLTunerPitch::Reading reading = m_pitch.read();
    const double average = reading.average;
    const bool showPitch = reading.stable && std::isfinite(average) && average > 5.0 && average < 90.0;
    if (showPitch) {
        std::printf("%.3f \n", average);
        const int s = nearestString(static_cast<float>(average));
        if (s != -1) {
            const int note = static_cast<int>(average + 0.5);
            const char* name = noteName(note);
            if (m_markerLabel)
                m_markerLabel->setString(name);
            if (m_nameLabel)
                m_nameLabel->setString(name);
            const float dev = static_cast<float>(average - note);

            const float needle = cx + 250.0f * dev;
            m_canvas->solidRect(CCPoint(needle - 1, cy - kScaleDrop), CCPoint(needle + 1, cy),
                                ccColor4F{0.9f, 0.6f, 0.0f, 1.0f});
            if (dev > -0.025f && dev < 0.025f) {
                m_canvas->solidRect(CCPoint(cx + 8, cy - kScaleDrop), CCPoint(cx - 8, cy),
                                    ccColor4F{0.5f, 1.0f, 0.5f, 1.0f});
                m_stringTuned[s] = true;
                m_tunedString = s;
                m_tunedFlash = 1.0f;
            } else if (dev > 0.25f || dev < -0.25f) {
                m_stringTuned[s] = false;
                m_tunedString = -1;
            }

            m_deviation = dev;
            m_shownPitch = static_cast<float>(average);
            const float p = stringScalePosition(static_cast<float>(average));
            m_canvas->solidRect(CCPoint(cx - 202 + 400 * p, cy - 95), CCPoint(cx - 199 + 400 * p, cy - 60),
                                ccColor4F{1.0f, 1.0f, 1.0f, 1.0f});
            if (m_markerLabel)
                m_markerLabel->setPosition(CCPoint(cx - 200 + 400 * p, cy - 115));
        }
    } else {
        if (m_markerLabel)
            m_markerLabel->setString("");
        if (m_nameLabel)
            m_nameLabel->setString("--");
        m_noteHistory.clear();
        m_deviation = -100.0f;
    }

    m_tunedFlash = std::max(0.0f, m_tunedFlash - 0.01f);
}

void VLTunerLayer::drawCalibration()
{
    const CCSize size = getContentSize();
    const float cx = size.width / 2;
    const float cy = size.height / 2;

    // The widgets are placed for the layer's size here as in the tuner, so
    // the exit button shows however the layer was opened.
    layoutRootPanel();
    m_canvas->setColor(1, 1, 1, 1);
    const double t = static_cast<double>(now()) / 1000.0;

    // A tone once a second, as the clock passes the half second.
    const int toneSecond = static_cast<int>(t + 0.5);
    if (toneSecond != m_lastToneSecond) {
        m_engine->playTestTone();
        m_lastToneSecond = toneSecond;
    }

    // 0 when the tone is requested, rising to 0.5 at the next whole second,
    // where it wraps to -0.5.
    const double phase = (t - std::floor(t)) - 0.5;
    const float a = static_cast<float>(std::fabs(phase));
    const float spread = a * size.width / 4;
    m_canvas->line(CCPoint(cx - spread, cy - 20), CCPoint(cx - spread, cy + 160));
    m_canvas->line(CCPoint(cx + spread, cy - 20), CCPoint(cx + spread, cy + 160));

    // The delay is measured on the audio thread, from the frame the tone
    // went out at to the frame its return was found: neither when this
    // frame asked for the tone nor when it saw the jump enters it.
    double delay = 0.0;
    if (m_engine->takeToneDelay(&delay)) {
        m_latencySamples[m_latencySampleCount % kLatencyRing] = delay;
        ++m_latencySampleCount;
    }
    if (m_engine->takePeakFlag()) {
        m_canvas->setColor(1.0f, 0.5f, 0.5f, 1.0f);
        m_canvas->line(CCPoint(cx, cy - 20), CCPoint(cx, cy + 200));
    }

    if (m_latencySampleCount > kLatencyRing) {
        // The mean of the middle four of the last eight delays.
        double sorted[kLatencyRing];
        std::copy(std::begin(m_latencySamples), std::end(m_latencySamples), sorted);
        std::sort(std::begin(sorted), std::end(sorted));
        const double latency = (sorted[2] + sorted[3] + sorted[4] + sorted[5]) / 4.0;
        if (m_markerLabel) {
            m_markerLabel->setAnchorPoint(CCPoint(0.5f, 0.5f));
            m_markerLabel->setPosition(CCPoint(cx, size.height / 1.4f));
        }
        char text[64];
        std::snprintf(text, sizeof text, "%.1fms", latency * 1000.0);
        m_engine->setLatency(latency);
        if (m_nameLabel) {
            m_nameLabel->setFontSize(kNameFontSize);
            m_nameLabel->setString(text);
        }
        if (m_noteLabel)
            m_noteLabel->setString(text);
    }
}

void VLTunerLayer::chooseChord()
{
    m_chordNotes[0] = wrap(nextRandom(), 12) + 36;
    m_chordNoteCount = wrap(nextRandom(), 3) + 3;
    for (int i = 1; i < m_chordNoteCount; ++i)
        m_chordNotes[i] = m_chordNotes[i - 1] + 3 + wrap(nextRandom(), 2);
    std::string prompt = "Please play: ";
    for (int i = 0; i < m_chordNoteCount; ++i)
        prompt += noteNameWithOctave(m_chordNotes[i]) + " ";
    if (m_chordTitle)
        m_chordTitle->setString(prompt.c_str());
}

void VLTunerLayer::drawChordTest()
{
    const CCSize size = getContentSize();
    const float width = size.width;
    const float height = size.height;
    const double period = static_cast<double>(now()) / 1500.0;
    const double frac = period - std::floor(period);

    m_peaks.clear();
    fillPeaks();

    if (m_chordCountdown > INT_MIN)
        --m_chordCountdown;
    if (m_chordCountdown == 0)
        chooseChord();

    for (const TunerPeak& peak : m_peaks) {
        const double rounded = frequencyToNote(peak.frequency) + 0.5;
        if (!(rounded > kLowestRow && rounded < kLowestRow + kRows + 1))
            continue;
        const int n = static_cast<int>(rounded);
        if (n > kLowestRow && n < kLowestRow + kRows && peak.magnitude > 0.0f)
            m_noteEnergy[n] += peak.magnitude;
    }

    float total = 0.0f;
    for (float energy : m_noteEnergy)
        total += energy;

    int matched = 0;
    float chordEnergy = 0.0f;
    float otherEnergy = 0.0f;
    for (int l = kLowestRow; l < kLowestRow + kRows; ++l) {
        const float bandTop = height * (static_cast<float>(l - kLowestRow) - 0.5f) / kRows;
        const float bandBottom = height * (static_cast<float>(l - kLowestRow) + 0.5f) / kRows;

        bool chordRow = false;
        for (int i = 0; i < m_chordNoteCount; ++i) {
            const int c = m_chordNotes[i];
            if (c == l) {
                chordRow = true;
                // The note itself, or an octave below or above it.
                float found = 0.0f;
                for (int candidate : {l, l - 12, l + 12}) {
                    if (m_noteEnergy[candidate] > 0.0f) {
                        found = m_noteEnergy[candidate];
                        break;
                    }
                }
                const ccColor4F fill =
                    found > 0.0f ? ccColor4F{0.2f, 0.6f, 0.6f, 1.0f} : ccColor4F{0.2f, 0.3f, 0.5f, 1.0f};
                m_canvas->solidRect(CCPoint(0, bandTop), CCPoint(width, bandBottom), fill);
                if (found > 0.0f) {
                    chordEnergy += found;
                    ++matched;
                }
            } else if (c == l - 12 || c == l + 12) {
                chordRow = true;
            }
        }
        if (!chordRow && m_noteEnergy[l] > 0.0f)
            otherEnergy += m_noteEnergy[l];

        if (isNaturalNote(l)) {
            m_canvas->solidRect(CCPoint(0, bandTop), CCPoint(60, bandBottom), ccColor4F{1.0f, 1.0f, 1.0f, 0.8f});
            m_canvas->setColor(0, 0, 0, 1);
            m_canvas->rect(CCPoint(0, bandTop), CCPoint(60, bandBottom));
        } else {
            m_canvas->solidRect(CCPoint(0, bandTop), CCPoint(60, bandBottom), ccColor4F{0.2f, 0.2f, 0.2f, 1.0f});
        }
        const float bar = total > 0.0f ? width * m_noteEnergy[l] / total : 0.0f;
        m_canvas->solidRect(CCPoint(62, bandTop), CCPoint(62 + bar, bandBottom), ccColor4F{0.0f, 0.8f, 0.0f, 1.0f});

        if (m_noteEnergy[l] > 0.1f * total) {
            const float e = m_noteEnergy[l];
            const float y = height * static_cast<float>(l - kLowestRow) / kRows;
            m_canvas->setColor(e, e, e, 1);
            m_canvas->line(CCPoint(0, y), CCPoint(width, y));
        }
        if (m_noteEnergy[l] < 0.0f)
            m_noteEnergy[l] = 0.0f;
    }

    m_canvas->setColor(1, 1, 1, 0.9f);
    const float sweep = 60 + (width - 60) * static_cast<float>(frac);
    m_canvas->line(CCPoint(sweep, 0), CCPoint(sweep, height));

    // Energies gather over each 1.5 s period and are judged at its end: the
    // chord is played when every one of its notes was found and it holds
    // more energy than the other notes.
    const int whole = static_cast<int>(std::clamp(std::floor(period), static_cast<double>(INT_MIN), static_cast<double>(INT_MAX)));
    if (whole > m_chordPeriod) {
        m_chordPeriod = whole;
        for (int l = kLowestRow; l < kLowestRow + kRows; ++l)
            m_noteEnergy[l] = 0.0f;
        if (m_chordNoteCount > 0 && matched >= m_chordNoteCount && chordEnergy > otherEnergy) {
            m_chordCountdown = 30;
            if (m_chordTitle)
                m_chordTitle->setString("OK!");
        }
    }
}

void VLTunerLayer::drawStringTuner()
{
    const CCSize size = getContentSize();
    const float cx = size.width / 2;
    const float cy = size.height / 2;

    m_canvas->setColor(0.6f, 0.6f, 0.6f, 1.0f);
    m_canvas->line(CCPoint(cx - kScaleHalf, cy - kScaleDrop), CCPoint(cx + kScaleHalf, cy - kScaleDrop));
    m_canvas->line(CCPoint(cx, cy - kScaleDrop), CCPoint(cx, cy));

    m_peaks.clear();
    fillPeaks();

    // The note of the strongest peak joins the last three.
    const TunerPeak* strongest = nullptr;
    for (const TunerPeak& peak : m_peaks) {
        if (peak.magnitude > 0.0f && (!strongest || peak.magnitude > strongest->magnitude))
            strongest = &peak;
    }
    if (strongest) {
        const double note = frequencyToNote(strongest->frequency);
        if (std::isfinite(note) && note > 0.0 && note < 128.0) {
            m_noteHistory.push_back(static_cast<float>(note));
            if (m_noteHistory.size() > 3)
                m_noteHistory.erase(m_noteHistory.begin());
        }
    }

    bool agree = m_noteHistory.size() == 3;
    float mean = 0.0f;
    if (agree) {
        const long first = std::lround(m_noteHistory[0]);
        for (float note : m_noteHistory) {
            agree = agree && std::lround(note) == first;
            mean += note / 3.0f;
        }
    }
    const int s = agree ? nearestString(mean) : -1;
    if (s != -1) {
        const float dev = mean - static_cast<float>(m_stringPitches[s]);
        const float needle = cx + 100.0f * std::clamp(dev, -2.0f, 2.0f);
        m_canvas->solidRect(CCPoint(needle - 1, cy - kScaleDrop), CCPoint(needle + 1, cy),
                            ccColor4F{0.9f, 0.6f, 0.0f, 1.0f});
        if (dev > -0.1f && dev < 0.1f) {
            m_canvas->solidRect(CCPoint(cx + 8, cy - kScaleDrop), CCPoint(cx - 8, cy),
                                ccColor4F{0.5f, 1.0f, 0.5f, 1.0f});
            m_stringTuned[s] = true;
            m_tunedString = s;
            m_tunedFlash = 1.0f;
        } else if (dev > 0.25f || dev < -0.25f) {
            m_stringTuned[s] = false;
            m_tunedString = -1;
        }
        m_deviation = dev;
        m_shownPitch = mean;
        setStringLabels(noteName(m_stringPitches[s]));
        if (m_markerLabel)
            m_markerLabel->setString(noteNameWithOctave(static_cast<int>(std::lround(mean))).c_str());
    }

    // The lamp of the string last found in tune, fading.
    if (m_tunedString >= 0 && m_tunedFlash > 0.0f) {
        const float p = stringScalePosition(static_cast<float>(m_stringPitches[m_tunedString]));
        m_canvas->solidRect(CCPoint(cx - 206 + 400 * p, cy - 100), CCPoint(cx - 194 + 400 * p, cy - 88),
                            ccColor4F{0.5f, 1.0f, 0.5f, m_tunedFlash});
    }
    m_tunedFlash = std::max(0.0f, m_tunedFlash - 0.01f);
}
