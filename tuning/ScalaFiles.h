// Scala scale (".scl") and keyboard mapping (".kbm") files.
#pragma once

#include "tuning/KeyboardMapping.h"
#include "tuning/Scale.h"

#include <string>
#include <string_view>

namespace tinar
{

/** The largest note count a ".scl" file may give. */
constexpr int kMaxScalaNotes = 4096;

/**
    Reads a ".scl" text (UTF-8). On success `out` is a valid scale named after the description
    line. On failure `out` is untouched and, when `reason` is given, it receives a short
    explanation for the user.
*/
bool parseScalaScale (std::string_view text, Scale& out, std::string* reason = nullptr);

/**
    Reads a ".kbm" text into `out`, whose fields hold the defaults the file does not set. On
    failure `out` is untouched and `reason`, when given, says why.
*/
bool parseKeyboardMapping (std::string_view text, KeyboardMapping& out, std::string* reason = nullptr);

} // namespace tinar
