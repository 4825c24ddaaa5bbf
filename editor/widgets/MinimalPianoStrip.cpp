/*
 * Draws a 73-key keyboard and turns mouse presses into note-on and note-off calls, one note at a
 * time. geometry() derives key sizes from the bounds. getKeyBounds, findKeyAt and paint all walk
 * the keys while counting white keys, because a black key is placed by the number of whites before
 * it. heldKey is the only note the mouse owns, and handleMouseAt, mouseUp and the destructor each
 * send its note-off before letting it go. A 30 Hz timer polls the level callbacks into
 * velocityLevels and pressureLevels, which paint turns into key colours.
 */
#include "editor/widgets/MinimalPianoStrip.h"

#include "editor/EditorStyle.h"
#include "editor/Palette.h"

namespace tinar
{

namespace
{
constexpr int kTimerHz = 30;
constexpr float kBlackKeyShare = 0.62f;  // of the white key's width and height
constexpr float kLevelChange = 0.01f;    // smaller level changes are not redrawn
constexpr float kHeldKeyLevel = 0.85f;   // how lit a key held by the mouse looks
} // namespace

MinimalPianoStrip::MinimalPianoStrip (std::function<void (int, float)> noteOn, std::function<void (int)> noteOff,
                                      std::function<float (int)> velocityLevel, std::function<float (int)> pressureLevel)
    : noteOnCallback (std::move (noteOn)),
      noteOffCallback (std::move (noteOff)),
      velocityLevelCallback (std::move (velocityLevel)),
      pressureLevelCallback (std::move (pressureLevel))
{
    setWantsKeyboardFocus (false);
    setOpaque (true);
    startTimerHz (kTimerHz);
}

MinimalPianoStrip::~MinimalPianoStrip()
{
    stopTimer();
    // Closed while a key is held there is no mouse-up: release the note, or it sounds for good.
    if (heldKey >= 0 && noteOffCallback)
        noteOffCallback (heldKey);
    heldKey = -1;
}

bool MinimalPianoStrip::isBlackKey (int note) noexcept
{
    switch (note % 12)
    {
        case 1: case 3: case 6: case 8: case 10: return true;
        default: return false;
    }
}

MinimalPianoStrip::Geometry MinimalPianoStrip::geometry() const
{
    const auto b = getLocalBounds().toFloat();
    Geometry g {};
    g.x = b.getX();
    // Every white key gets step pixels including a 1 px gap. Width 430 gives step 10 and
    // whiteWidth 9 across the 43 white keys from C1 to C7.
    g.step = b.getWidth() / static_cast<float> (kNumWhiteKeys);
    g.whiteWidth = g.step - 1.0f;
    g.top = b.getY() + 1.0f;
    g.whiteHeight = b.getHeight() - 1.0f;
    g.blackWidth = kBlackKeyShare * g.whiteWidth;
    g.blackHeight = kBlackKeyShare * g.whiteHeight;
    return g;
}

juce::Rectangle<float> MinimalPianoStrip::getKeyBounds (int note) const
{
    const auto g = geometry();
    int whites = 0;
    for (int k = 0; k < kNumKeys; ++k)
    {
        const int n = kFirstNote + k;
        const bool black = isBlackKey (n);
        if (n == note)
            return black ? juce::Rectangle<float> (g.blackLeft (whites), g.top, g.blackWidth, g.blackHeight)
                         : juce::Rectangle<float> (g.whiteLeft (whites), g.top, g.whiteWidth, g.whiteHeight);
        if (! black)
            ++whites;
    }
    // Notes outside C1..C7 fall through to an empty rectangle.
    return {};
}

MinimalPianoStrip::Hit MinimalPianoStrip::findKeyAt (juce::Point<float> p) const
{
    const auto g = geometry();

    int whites = 0;
    for (int k = 0; k < kNumKeys; ++k)
    {
        const int note = kFirstNote + k;
        // Black keys are tested in a first pass because they are drawn over the white ones, so
        // their area must win.
        if (! isBlackKey (note))
        {
            ++whites;
            continue;
        }
        const float left = g.blackLeft (whites);
        if (p.x >= left && p.y >= g.top && p.x < left + g.blackWidth && p.y < g.top + g.blackHeight)
            return { note, juce::jlimit (0.2f, 1.0f, 1.0f - 0.75f * (p.y - g.top) / juce::jmax (g.blackHeight, 1.0f)) };
    }

    whites = 0;
    for (int k = 0; k < kNumKeys; ++k)
    {
        const int note = kFirstNote + k;
        if (isBlackKey (note))
            continue;
        const float left = g.whiteLeft (whites) - 0.6f; // white keys also cover the gaps beside them
        // Each region runs from 0.6 before the key to 0.4 before the next one, so neighbours
        // overlap by 0.2 and a point in the 1 px gap still finds a key. The lower note wins
        // because it is tested first.
        const float width = juce::jmax (g.step + 0.2f, 0.0f);
        ++whites;
        if (p.x >= left && p.y >= g.top && p.x < left + width && p.y < g.top + juce::jmax (g.whiteHeight, 0.0f))
            return { note, juce::jlimit (0.18f, 1.0f, 1.0f - 0.78f * (p.y - g.top) / juce::jmax (g.whiteHeight, 1.0f)) };
    }
    return {};
}

//==============================================================================
void MinimalPianoStrip::handleMouseAt (juce::Point<float> position, bool isDrag)
{
    const auto hit = findKeyAt (position);
    if (hit.note < 0)
        return; // a drag off the keys keeps the note it holds
    // Dragging within one key must not retrigger it. A fresh mouse-down on the held key does
    // retrigger, since isDrag is false.
    if (isDrag && hit.note == heldKey)
        return;

    // The old note is released before the new one starts, so at most one mouse note sounds.
    if (heldKey >= 0 && noteOffCallback)
        noteOffCallback (heldKey);
    heldKey = hit.note;
    if (noteOnCallback)
        noteOnCallback (hit.note, hit.velocity);
    repaint();
}

void MinimalPianoStrip::mouseDown (const juce::MouseEvent& e)
{
    handleMouseAt (e.position, false);
}

void MinimalPianoStrip::mouseDrag (const juce::MouseEvent& e)
{
    handleMouseAt (e.position, true);
}

void MinimalPianoStrip::mouseUp (const juce::MouseEvent&)
{
    if (heldKey >= 0 && noteOffCallback)
        noteOffCallback (heldKey);
    heldKey = -1;
    repaint();
}

void MinimalPianoStrip::timerCallback()
{
    // Nothing to follow while hidden or with no level callback.
    if (! isShowingOnScreen (*this) || ! (velocityLevelCallback || pressureLevelCallback))
        return;

    bool changed = false;
    auto follow = [&changed] (float& stored, float now)
    {
        // Changes of 0.01 or less are dropped, so a stored level can lag its source by up to that
        // much, and steady levels cause no repaint.
        if (std::abs (now - stored) > kLevelChange)
        {
            stored = now;
            changed = true;
        }
    };
    for (int k = 0; k < kNumKeys; ++k)
    {
        const int note = kFirstNote + k;
        const auto index = static_cast<size_t> (k);
        if (velocityLevelCallback)
            follow (velocityLevels[index], velocityLevelCallback (note));
        if (pressureLevelCallback)
            follow (pressureLevels[index], pressureLevelCallback (note));
    }
    if (changed)
        repaint();
}

//==============================================================================
void MinimalPianoStrip::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    // Too small to hold legible keys, so nothing is drawn.
    if (bounds.getWidth() < 40.0f || bounds.getHeight() < 16.0f)
        return;

    const float x = bounds.getX(), y = bounds.getY(), w = bounds.getWidth(), h = bounds.getHeight();
    g.setColour (juce::Colour (0xff0a0c10));
    g.fillRect (bounds);
    g.setColour (juce::Colour (0xff1e222b));
    g.fillRect (x, y, w, 1.0f);
    g.setColour (juce::Colour (0xff191c24));
    g.fillRect (x, y + 1.0f, 1.0f, h - 1.0f);

    const auto geo = geometry();
    // A key held by the mouse shows at least 0.85, even when its sounding level is lower.
    auto litOf = [this] (int k) { return juce::jmax (kFirstNote + k == heldKey ? kHeldKeyLevel : 0.0f, velocityLevels[static_cast<size_t> (k)]); };
    auto inkOf = [this] (int k)
    {
        const float p = pressureLevels[static_cast<size_t> (k)];
        // Above 0.02 pressure, the colour moves from strike ink toward resonance ink in
        // proportion, reaching it at pressure 1.
        return p > 0.02f ? Palette::strikeInk.interpolatedWith (Palette::resonanceInk, juce::jmin (p, 1.0f)) : Palette::strikeInk;
    };

    // White keys.
    int whites = 0;
    for (int k = 0; k < kNumKeys; ++k)
    {
        const int note = kFirstNote + k;
        if (isBlackKey (note))
            continue;
        const float left = geo.whiteLeft (whites++);
        const float lit = litOf (k);
        const juce::Rectangle<float> key (left, geo.top, geo.whiteWidth, geo.whiteHeight);
        if (lit > 0.01f)
        {
            // Lit 0.85 mixes 0.35 + 0.55 × 0.85 ≈ 0.82 of the ink into the key colour.
            const auto c = juce::Colour (0xffd6dae2).interpolatedWith (inkOf (k), 0.35f + 0.55f * juce::jlimit (0.0f, 1.0f, lit));
            g.setGradientFill (juce::ColourGradient (c.darker (0.14f), left, geo.top, c, left, geo.top + geo.whiteHeight, false));
        }
        else
        {
            juce::ColourGradient gradient (juce::Colour (0xffc5cad3), left, geo.top,
                                           juce::Colour (0xffd3d7df), left, geo.top + geo.whiteHeight - 4.0f, false);
            gradient.addColour (0.95, juce::Colour (0xffb3b9c4));
            g.setGradientFill (gradient);
        }
        g.fillRect (key);

        if (note % 12 == 0)
        {
            g.setColour (lit > 0.01f ? juce::Colour (0xff14171e) : juce::Colour (0xff606674));
            g.setFont (makeMonoFont (7.8f, false, 0.0f));
            // Octave number from the MIDI note: 24 gives C1 and 96 gives C7.
            g.drawText ("C" + juce::String (note / 12 - 1),
                        juce::Rectangle<float> (left, geo.top + geo.whiteHeight - 14.0f, geo.whiteWidth, 12.0f),
                        juce::Justification::centred, true);
        }
    }

    // Black keys over them.
    whites = 0;
    // A second pass, so black keys paint over the whites already drawn.
    for (int k = 0; k < kNumKeys; ++k)
    {
        const int note = kFirstNote + k;
        if (! isBlackKey (note))
        {
            ++whites;
            continue;
        }
        const float left = geo.blackLeft (whites);
        const float lit = litOf (k);
        const juce::Rectangle<float> key (left, geo.top, geo.blackWidth, geo.blackHeight);

        g.setColour (juce::Colours::black.withAlpha (0.32f));
        // A drop shadow offset down and right, under the key body.
        g.fillRect (key.translated (1.0f, 1.5f));
        if (lit > 0.01f)
        {
            g.setColour (juce::Colour (0xff1a1e28).interpolatedWith (inkOf (k), 0.4f + 0.55f * juce::jlimit (0.0f, 1.0f, lit)));
        }
        else
        {
            juce::ColourGradient gradient (juce::Colour (0xff1e222b), left, geo.top,
                                           juce::Colour (0xff0d0f14), left, geo.top + geo.blackHeight - 5.0f, false);
            gradient.addColour (0.88, juce::Colour (0xff282d38));
            g.setGradientFill (gradient);
        }
        g.fillRect (key);
        g.setColour (juce::Colours::black.withAlpha (0.75f));
        g.drawRect (key, 0.8f);
        if (lit <= 0.01f)
        {
            g.setColour (juce::Colours::white.withAlpha (0.1f));
            g.fillRect (left + 1.0f, geo.top + geo.blackHeight - 4.0f, geo.blackWidth - 2.0f, 1.0f);
        }
    }

    // A 5 px shade along the top edge, drawn last so it lies over both kinds of key.
    g.setGradientFill (juce::ColourGradient (juce::Colours::black.withAlpha (0.36f), x, geo.top,
                                             juce::Colours::transparentBlack, x, geo.top + 5.0f, false));
    g.fillRect (x, y, w, 5.0f);
}

} // namespace tinar
