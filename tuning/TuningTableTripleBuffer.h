// Carries rebuilt tuning tables from the message thread to the audio thread.
#pragma once

#include "tuning/TripleBuffer.h"
#include "tuning/TuningTable.h"

namespace tinar
{

/** Writer: the tuning rebuild on the message thread. Reader: the engine on the audio thread,
    which copies each new table into its live table with acquire (live). */
using TuningTableTripleBuffer = TripleBuffer<TuningTable>;

} // namespace tinar
