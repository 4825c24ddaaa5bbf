// How much of a ringing mode the instrument's output carries, by the mode's frequency.
#pragma once

namespace tinar
{

struct BodyResonator;

/**
 * The gain of the body's linear path (BodyResonator::linearGainAt) at its target settings and of
 * the output's DC blocker, for the voices' centre and for their sides, on a grid of twelfth-octave
 * steps from 10 Hz: how loud a mode comes out at one frequency against another, by which a far
 * move of the pitch weighs a slot's level. The engine updates it on the audio thread whenever it
 * configures the body, and its voices read it there.
 */
struct OutputAudibility
{
    static constexpr int kPoints = 133; // 10 Hz to 20.48 kHz
    static constexpr double kLowestHz = 10.0;

    /** Recomputes the grid when the body's targets or the blocker's pole moved since the last time. */
    void update (const BodyResonator& body, double dcBlockerPole) noexcept;

    /** The gain at hz (clamped to the grid) of a panned mode's sides or of the centre. */
    double gainAt (double hz, bool panned) const noexcept;

    double centre[kPoints] {};
    double side[kPoints] {};

    // The body's targets the grid was computed for.
    double cavityA1 = 0.0;
    double air = -1.0;
    double sheen = -1.0;
    double lowBody = -1.0;
    double sampleRate = 0.0;
    double dcPole = -1.0;
};

} // namespace tinar
