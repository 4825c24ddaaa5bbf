// Reading tuning-file text: lines, whitespace and numbers, independent of the C locale.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tinar
{

/** Tuning files are small text files; anything larger is not one. */
constexpr std::uintmax_t kMaxTuningFileBytes = 1 << 20;

/** Space, tab, carriage return and line feed; vertical tab and form feed are not whitespace here. */
bool isTuningWhitespace (char c) noexcept;

/** The text without leading and trailing whitespace. */
std::string_view trimWhitespace (std::string_view text) noexcept;

/**
    The text cut at every line end: a line feed, a carriage return and line feed pair, or a
    carriage return alone (classic Mac OS files). The part after the last line end is the last
    line (empty when the text ends with one), so an empty text gives one empty line.
*/
std::vector<std::string_view> splitLines (std::string_view text);

/**
    Leading whitespace, an optional sign and base-10 digits; anything after the digits is
    ignored. True when at least one digit was read: the value, saturated to the int64 range
    when it does not fit, is stored and `overflowed` tells whether it had to be. False, with
    the targets untouched, when no digit was read.
*/
bool readLeadingInt64 (std::string_view text, int64_t& value, bool& overflowed) noexcept;

/** As readLeadingInt64, the value saturated to the int32 range. */
bool parseDecimalInt (std::string_view text, int32_t& value) noexcept;

/**
    Leading whitespace, an optional sign and a decimal floating-point number with an optional
    exponent, always with "." as the decimal point; anything after it is ignored. True only
    for a finite number that fits a double; "nan", "inf" and overflowing values are not read.
*/
bool readLeadingFiniteDouble (std::string_view text, double& value) noexcept;

/** As readLeadingFiniteDouble; `rest` receives the text after the number. */
bool readLeadingFiniteDouble (std::string_view text, double& value, std::string_view& rest) noexcept;

/** As readLeadingFiniteDouble, but the whole text (after trimming) must be the number. */
bool readPlainFiniteDouble (std::string_view text, double& value) noexcept;

/** Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF. */
bool isValidUtf8 (std::string_view text) noexcept;

/** A to Z lowered; every other byte, UTF-8 sequences included, is kept. */
std::string lowerAscii (std::string_view text);

/**
    The text of a tuning file's bytes as valid UTF-8: a leading UTF-8 byte-order mark is
    dropped; bytes that are not valid UTF-8 as a whole are read as Latin-1.
*/
std::string decodeTuningFileBytes (std::string_view bytes);

} // namespace tinar
