// AnaMark tuning (".tun") files.
#pragma once

#include "tuning/TuningTable.h"

#include <string>
#include <string_view>

namespace tinar
{

/**
    Reads a ".tun" text (UTF-8) into a full table: notes the file gives from [Exact Tuning]
    (cents above the base frequency) or [Tuning] / [Functional Tuning] (cents above MIDI
    note 0 at A4 = 440), every other note at 12-TET 440, all available and clamped to
    8..22000 Hz. A file without any note entry fails. On failure `out` is untouched and
    `reason`, when given, says why.
*/
bool parseAnaMarkTuning (std::string_view text, TuningTable& out, std::string* reason = nullptr);

} // namespace tinar
