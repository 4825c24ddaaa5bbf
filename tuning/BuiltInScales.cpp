/*
 * Builds the scale for each built-in id in one of three ways: listed ratios, an equal division of
 * a period, or cents turned into ratios. Each list holds the ratios of degrees 1..n above 1/1 and
 * ends with the period. Scale::ratioForDegree takes that last entry as the period to repeat the
 * pattern. The custom id, and any id matching no case, fall through to 12-TET.
 */
#include "tuning/BuiltInScales.h"

#include "tuning/TuningScaleId.h"

#include <cmath>
#include <initializer_list>

namespace tinar
{

namespace
{
Scale makeScale (const char* name, std::initializer_list<double> ratios)
{
    Scale s;
    s.name = name;
    s.ratios.assign (ratios);
    s.valid = true;
    return s;
}

// Ratios are period^(k/n) for k = 1..n, so the last one is the period itself. For example, 13
// steps of 3.0 start at about 1.088.
Scale makeEqualDivision (const char* name, int n, double period)
{
    Scale s;
    s.name = name;
    fillEqualDivisionTable (s, n, period);
    s.valid = true;
    return s;
}

// Each value is in cents above 1/1: 1200 becomes 2.0 and 700 about 1.498.
Scale makeFromCents (const char* name, std::initializer_list<double> cents)
{
    Scale s;
    s.name = name;
    for (double c : cents)
        s.ratios.push_back (std::pow (2.0, c / 1200.0));
    s.valid = true;
    return s;
}
} // namespace

Scale getBuiltInScale (int id)
{
    switch (static_cast<TuningScaleId> (id))
    {
        case TuningScaleId::tet12:
            return makeEqualDivision ("12-TET", 12, 2.0);
        // Same ratios as 12-TET; here only the name differs.
        case TuningScaleId::tet12At432:
            return makeEqualDivision ("12-TET (432 Hz)", 12, 2.0);
        // The twelve ratios rise to 2.0, which ratioForDegree uses as the period.
        case TuningScaleId::just5Limit:
            return makeScale ("Just Intonation (5-Limit)",
                              { 16.0 / 15.0, 9.0 / 8.0, 6.0 / 5.0, 5.0 / 4.0, 4.0 / 3.0, 45.0 / 32.0,
                                3.0 / 2.0, 8.0 / 5.0, 5.0 / 3.0, 9.0 / 5.0, 15.0 / 8.0, 2.0 });
        case TuningScaleId::pythagorean:
            return makeScale ("Pythagorean (3-Limit)",
                              { 256.0 / 243.0, 9.0 / 8.0, 32.0 / 27.0, 81.0 / 64.0, 4.0 / 3.0, 729.0 / 512.0,
                                3.0 / 2.0, 128.0 / 81.0, 27.0 / 16.0, 16.0 / 9.0, 243.0 / 128.0, 2.0 });
        case TuningScaleId::quarterCommaMeantone:
            return makeFromCents ("1/4-Comma Meantone",
                                  { 76.049, 193.157, 310.265, 386.314, 503.422, 579.471, 696.578, 772.627,
                                    889.735, 1006.843, 1082.892, 1200.0 });
        case TuningScaleId::edo19:
            return makeEqualDivision ("19-EDO", 19, 2.0);
        case TuningScaleId::edo24:
            return makeEqualDivision ("24-EDO (Quarter-Tone)", 24, 2.0);
        case TuningScaleId::edo31:
            return makeEqualDivision ("31-EDO", 31, 2.0);
        case TuningScaleId::edo53:
            return makeEqualDivision ("53-EDO (Makam)", 53, 2.0);
        case TuningScaleId::pelog: // 120, 270, 540, 670, 785, 955, 1200 cents
            return makeScale ("Pelog (7-Tone Gamelan)",
                              { 1.0717734625362931, 1.1687772485612455, 1.3660402567543954, 1.4725670581005257,
                                1.5737066819311916, 1.7360798838040696, 2.0 });
        case TuningScaleId::slendro: // five equal steps of the octave
            return makeScale ("Slendro (5-Tone Gamelan)",
                              { 1.148698354997035, 1.3195079107728942, 1.5157165665103982, 1.7411011265922482, 2.0 });
        case TuningScaleId::bohlenPierce:
            return makeEqualDivision ("Bohlen-Pierce (13-Step Tritave 3:1)", 13, 3.0);
        // The Carlos scales have one step that is its own period: they never repeat.
        case TuningScaleId::carlosAlpha: // 78.0 cents
            return makeScale ("Wendy Carlos Alpha (78.0c)", { 1.0460849397925291 });
        case TuningScaleId::carlosBeta: // 63.8 cents
            return makeScale ("Wendy Carlos Beta (63.8c)", { 1.0375397909392194 });
        case TuningScaleId::carlosGamma: // 35.1 cents
            return makeScale ("Wendy Carlos Gamma (35.1c)", { 1.0204814798928243 });
        case TuningScaleId::harmonic: // harmonics 23, 25, 29 and 31 are left out
            // The list still has twelve entries, and its last, 32/16 = 2.0, is the period.
            return makeScale ("Harmonic Series (16..32)",
                              { 17.0 / 16.0, 18.0 / 16.0, 19.0 / 16.0, 20.0 / 16.0, 21.0 / 16.0, 22.0 / 16.0,
                                24.0 / 16.0, 26.0 / 16.0, 27.0 / 16.0, 28.0 / 16.0, 30.0 / 16.0, 32.0 / 16.0 });
        // Custom has no built-in ratios; it breaks out of the switch and gets the 12-TET fallback
        // below.
        case TuningScaleId::custom:
            break;
    }
    // Also reached by any id outside the enum's cases.
    return makeEqualDivision ("12-TET", 12, 2.0);
}

} // namespace tinar
