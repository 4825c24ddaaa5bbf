// Measurements on rendered audio, shared by every test that listens to the engine.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace tinar::test
{

using Signal = std::vector<double>;

/** A rendered stereo pair. */
struct StereoSignal
{
    Signal left;
    Signal right;
};

/** The mean of the two channels. */
Signal monoMix (const StereoSignal& s);

/** True when every sample is a finite number. */
bool allFinite (const Signal& x);

/** Largest absolute sample. */
double peakAbs (const Signal& x);

/** Root mean square over [start, start + length) (length 0 = to the end). */
double rms (const Signal& x, size_t start = 0, size_t length = 0);

/** True when every sample is exactly 0. */
bool isExactSilence (const Signal& x);

/** Cents from reference to measured: 1200 log2(measured / reference). */
double centsBetween (double measuredHz, double referenceHz);

/** Fundamental estimate by normalised autocorrelation with parabolic refinement, searched in [minHz, maxHz]. */
double estimatePitchHz (const Signal& x, double sampleRate, double minHz, double maxHz);

/** Frequency of the strongest spectral peak in [minHz, maxHz] (Hann-windowed DFT, zero-padded, parabolic refinement). */
double dominantFrequencyHz (const Signal& x, double sampleRate, double minHz, double maxHz);

/** Magnitude of the single-frequency DFT (Goertzel) of x at hz, normalised by length. */
double magnitudeAt (const Signal& x, double sampleRate, double hz);

/** Energy envelope in dB: mean square over consecutive windows of windowSamples, as 10 log10. */
std::vector<double> energyEnvelopeDb (const Signal& x, size_t windowSamples);

/**
 * Time in seconds for the energy to fall by dropDb, fitted as a straight line through the
 * envelope between the first window at -startDb and the first at -(startDb + dropDb) below the
 * peak, then scaled to 60 dB. Returns a negative value if the signal never falls that far.
 */
double decayTimeT60 (const Signal& x, double sampleRate, double startDb = 5.0, double dropDb = 30.0);

/** Index of the first sample whose magnitude exceeds threshold, or -1. */
long firstIndexAbove (const Signal& x, double threshold, size_t from = 0);

/** Mean of the signal (DC). */
double mean (const Signal& x, size_t start = 0, size_t length = 0);

/** One peak of a magnitude spectrum. */
struct SpectralPeak
{
    double hz = 0.0;
    double magnitude = 0.0;
};

/**
 * Local maxima of the Hann-windowed, zero-padded spectrum in [minHz, maxHz], strongest first,
 * with parabolic refinement of each frequency. Peaks more than floorDb below the strongest one
 * are left out; at most maxPeaks are returned.
 */
std::vector<SpectralPeak> spectralPeaks (const Signal& x, double sampleRate, double minHz, double maxHz,
                                         size_t maxPeaks, double floorDb = 60.0);

/** A partial of a decaying tone: where it sounds, how loud, and how fast it dies away. */
struct DecayingPartial
{
    double hz = 0.0;
    double levelDb = 0.0;   // dB of its spectralPeaks magnitude in the first window
    double decaySec = 0.0;  // time to fall 60 dB, from its level in the two windows (infinity if it rose)
};

/**
 * The strongest partials in [minHz, maxHz] of the window of windowSec from startSec (at most
 * maxPartials, within floorDb of the strongest), each with its decay time measured against the
 * same partial in the window laterSec after the first. A partial not found there (within 0.3% of
 * its frequency) counts as decayed by 120 dB.
 */
std::vector<DecayingPartial> decayingPartials (const Signal& x, double sampleRate, double minHz, double maxHz,
                                               size_t maxPartials, double startSec, double windowSec, double laterSec,
                                               double floorDb = 40.0);

/** Centre frequencies of the third-octave bands from 25 Hz to 16 kHz. */
std::vector<double> thirdOctaveCentresHz();

/**
 * Level in dB of each third-octave band of thirdOctaveCentresHz (edges a sixth of an octave either
 * side), from the Hann-windowed spectrum of the whole signal, as a mean square that does not
 * depend on the sample rate: the same sound at two rates gives the same levels.
 */
std::vector<double> thirdOctaveLevelsDb (const Signal& x, double sampleRate);

/** Indices of the bands (of thirdOctaveLevelsDb) that lie within rangeDb of the loudest one. */
std::vector<size_t> bandsNearTheLoudest (const std::vector<double>& levelsDb, double rangeDb);

/** Sample i of a raised-cosine pulse `width` samples long (0 from there on). */
double hannPulse (size_t i, size_t width);

/** Magnitude-weighted mean frequency of the Hann-windowed spectrum (0 for silence). */
double spectralCentroidHz (const Signal& x, double sampleRate);

/** Where a click is and how strongly it stands out. */
struct ClickReport
{
    size_t index = 0;   // sample at which the largest jump lands
    double ratio = 0.0; // that jump over the RMS of the other jumps within +-window samples
};

/**
 * Finds the largest sample-to-sample jump against its local envelope: the jump is divided by
 * the RMS of the neighbouring jumps (plus floor, so silence around a step still counts as a click).
 * A smooth tone gives ratios near sqrt(2); a discontinuity gives large ones.
 */
ClickReport findLargestClick (const Signal& x, size_t window = 256, double floor = 1e-9);

/**
 * Times in seconds of the note starts heard in x: windows of windowMs whose energy rises by at
 * least riseDb over the window before and lies within rangeDb of the loudest window. Starts
 * closer than minGapMs to the previous one are merged into it.
 */
std::vector<double> onsetTimes (const Signal& x, double sampleRate, double windowMs = 10.0, double riseDb = 6.0,
                                double rangeDb = 40.0, double minGapMs = 50.0);

/** How much an event (a knob step, a steal, a program change) stands out of two steady renders. */
struct EventExcess
{
    double hfExcessDb = 0.0; // largest energy above 7 kHz in a 2 ms window over the louder steady render's, in dB
    double audibleHfExcessDb = 0.0; // the same from 7 to 20 kHz, which at 88.2 kHz and up leaves out what nobody hears
    double jumpRatio = 0.0;  // largest sample-to-sample step over the larger of the steady renders' largest steps
    double peakRatio = 0.0;  // largest magnitude over the larger of the steady renders' peaks

    /** The four figures, for a test's message. */
    std::string describe() const;
};

/**
 * Compares the render with the event against the sound held at its start and at its end from the
 * beginning (`before`, `after`), over [from, to): the change of timbre that the event should make
 * is in one of the steady renders, so only what the event itself adds counts. Windows are aligned
 * at `from`; the high-pass runs over the whole signal, so its own start is not measured.
 */
EventExcess eventExcess (const Signal& withEvent, const Signal& before, const Signal& after, double sampleRate,
                         size_t from, size_t to);

/** The larger of each figure of a and b. */
EventExcess worseOf (const EventExcess& a, const EventExcess& b);

/** eventExcess on each side of stereo renders: each figure is that of the worse side. */
EventExcess eventExcess (const StereoSignal& withEvent, const StereoSignal& before, const StereoSignal& after,
                         double sampleRate, size_t from, size_t to);

} // namespace tinar::test
