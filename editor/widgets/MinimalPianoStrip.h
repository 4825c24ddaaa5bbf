// The on-screen keyboard: 73 keys from C1 to C7, played with the mouse, lit by the sounding notes.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>

namespace tinar
{

/**
 * Plays one note at a time with the mouse (a drag across the keys is a glissando; the press
 * height sets the velocity) and colours each key from its sounding level and pressure, so notes
 * from MIDI or the arpeggiator light up too. Any callback may be empty.
 */
class MinimalPianoStrip : public juce::Component,
                          private juce::Timer
{
public:
    static constexpr int kFirstNote = 24; // C1
    static constexpr int kNumKeys = 73;   // to C7
    static constexpr int kNumWhiteKeys = 43;

    MinimalPianoStrip (std::function<void (int, float)> noteOn, std::function<void (int)> noteOff,
                       std::function<float (int)> velocityLevel, std::function<float (int)> pressureLevel);
    ~MinimalPianoStrip() override;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    struct Hit
    {
        int note = -1;
        float velocity = 0.0f;
    };

    /** The key under a local point (black keys first) and the velocity its height gives. */
    Hit findKeyAt (juce::Point<float> position) const;

    /** Where a key is drawn (black keys at their full size, over the white ones). */
    juce::Rectangle<float> getKeyBounds (int note) const;

    static bool isBlackKey (int note) noexcept;

    int getHeldKey() const noexcept { return heldKey; }

private:
    struct Geometry
    {
        float x, step, whiteWidth, top, whiteHeight, blackWidth, blackHeight;
        float whiteLeft (int whitesBefore) const { return x + 1.0f + static_cast<float> (whitesBefore) * step; }
        float blackLeft (int whitesBefore) const { return whiteLeft (whitesBefore) - 0.5f - blackWidth / 2.0f; }
    };
    Geometry geometry() const;

    void handleMouseAt (juce::Point<float> position, bool isDrag);
    void timerCallback() override;

    std::function<void (int, float)> noteOnCallback;
    std::function<void (int)> noteOffCallback;
    std::function<float (int)> velocityLevelCallback;
    std::function<float (int)> pressureLevelCallback;
    std::array<float, kNumKeys> velocityLevels {};
    std::array<float, kNumKeys> pressureLevels {};
    int heldKey = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MinimalPianoStrip)
};

} // namespace tinar
