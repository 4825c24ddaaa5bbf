// MIDI Tuning Standard messages: the bulk tuning dump and the single-note tuning change.
#pragma once

#include "tuning/TuningTable.h"

#include <cstdint>

namespace tinar
{

/**
    Applies one system-exclusive message (`length` bytes, with or without the leading F0 and
    the trailing F7) to `live` if it is a bulk tuning dump or a single-note tuning change;
    true when the table changed. Anything else, malformed or truncated, is ignored and leaves
    `live` untouched. Never reads outside data[0..length). Audio thread: no allocation, no lock.
*/
bool parseMidiTuningSysEx (TuningTable& live, const uint8_t* data, int length) noexcept;

} // namespace tinar
