// The 16 scales that the tuningScale parameter selects without a file.
#pragma once

#include "tuning/Scale.h"

namespace tinar
{

/** The built-in scale of a TuningScaleId (0..15), always valid; any other id gives 12-TET. */
Scale getBuiltInScale (int id);

} // namespace tinar
