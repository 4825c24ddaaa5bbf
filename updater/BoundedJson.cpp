#include "updater/BoundedJson.h"

#include <nlohmann/json.hpp>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <string>
#include <vector>
#include <sys/stat.h>
#include <unistd.h>

namespace tinar
{

namespace
{
constexpr std::uint64_t powerOfTen (int n)
{
    return n == 0 ? 1 : 10 * powerOfTen (n - 1);
}

// The smallest integer with more digits than the cap: JSON integers have no leading zeros.
constexpr auto kIntegerDigitsLimit = powerOfTen (BoundedJson::kMaxIntegerDigits);

std::uint64_t magnitude (juce::int64 value)
{
    return value < 0 ? 0 - static_cast<std::uint64_t> (value) : static_cast<std::uint64_t> (value);
}

bool isDigit (char c)
{
    return c >= '0' && c <= '9';
}

/** How many digits start at `i`; `i` is moved past them. */
int skipDigits (const std::string& text, size_t& i)
{
    const auto start = i;
    while (i < text.size() && isDigit (text[i]))
        ++i;
    return static_cast<int> (i - start);
}

/** Whether the text of a number the parser already read has no more digits than the caps allow.
    Its point is whatever the C locale calls one, since that is what the parser hands on. */
bool isWithinDigitCaps (const std::string& number)
{
    size_t i = number.empty() || number[0] != '-' ? 0 : 1;
    if (skipDigits (number, i) > BoundedJson::kMaxIntegerDigits)
        return false;
    if (i < number.size() && number[i] != 'e' && number[i] != 'E' && skipDigits (number, ++i) > BoundedJson::kMaxFractionDigits)
        return false;
    if (i < number.size())
    {
        if (++i < number.size() && (number[i] == '+' || number[i] == '-'))
            ++i;
        if (skipDigits (number, i) > BoundedJson::kMaxExponentDigits)
            return false;
    }
    return true;
}

/** Builds the `juce::var` from the parser's events, holding the open containers on a stack of its
    own; any event it refuses ends the parse there. */
class VarBuilder
{
public:
    using Json = nlohmann::json;

    juce::var root;

    bool null()                 { return add (juce::var()); }
    bool boolean (bool value)   { return add (value); }
    bool binary (Json::binary_t&) { return false; }

    bool number_unsigned (Json::number_unsigned_t value)
    {
        return value < kIntegerDigitsLimit && add (integer (static_cast<juce::int64> (value)));
    }

    bool number_integer (Json::number_integer_t value)
    {
        return magnitude (value) < kIntegerDigitsLimit && add (integer (value));
    }

    bool number_float (Json::number_float_t value, const Json::string_t& text)
    {
        return isWithinDigitCaps (text) && add (value);
    }

    bool string (Json::string_t& text)
    {
        return isStorable (text) && add (toString (text));
    }

    bool key (Json::string_t& text)
    {
        if (text.empty() || ! isStorable (text) || ++keys > BoundedJson::kMaxKeys)
            return false;
        open.back().key = juce::Identifier (toString (text));
        return true;
    }

    bool start_object (std::size_t) { return startContainer (juce::var (new juce::DynamicObject())); }
    bool start_array (std::size_t)  { return startContainer (juce::var (juce::Array<juce::var>())); }
    bool end_object()               { open.pop_back(); return true; }
    bool end_array()                { open.pop_back(); return true; }

    bool parse_error (std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

private:
    struct Open
    {
        juce::var container;
        juce::Identifier key;   // of the next value, in an object
    };
    std::vector<Open> open;
    int keys = 0;

    /** As JUCE's own parser stores them: an int when the magnitude fits 31 bits. */
    static juce::var integer (juce::int64 value)
    {
        return magnitude (value) >> 31 == 0 ? juce::var (static_cast<int> (value)) : juce::var (value);
    }

    static bool isStorable (const std::string& text)
    {
        return text.find ('\0') == std::string::npos;
    }

    static juce::String toString (const std::string& text)
    {
        return juce::String::fromUTF8 (text.data(), static_cast<int> (text.size()));
    }

    /** A value at the top must be a container; below it, it joins the innermost one. */
    bool add (const juce::var& value)
    {
        if (open.empty())
            return false;
        auto& parent = open.back();
        if (auto* array = parent.container.getArray())
            array->add (value);
        else
            parent.container.getDynamicObject()->setProperty (parent.key, value);
        return true;
    }

    bool startContainer (const juce::var& container)
    {
        if (open.size() >= static_cast<size_t> (BoundedJson::kMaxDepth))
            return false;
        if (open.empty())
            root = container;
        else
            add (container);
        open.push_back ({ container, {} });
        return true;
    }
};
} // namespace

bool BoundedJson::parse (const void* data, size_t size, juce::var& result)
{
    result = juce::var();

    if (data == nullptr || size == 0 || size > kMaxBytes)
        return false;

    const auto* text = static_cast<const char*> (data);

    // The parser takes a NUL for the end of its input and skips a byte-order mark; JSON has neither.
    if (std::memchr (text, 0, size) != nullptr || (size >= 3 && std::memcmp (text, "\xef\xbb\xbf", 3) == 0))
        return false;

    VarBuilder builder;
    if (! nlohmann::json::sax_parse (text, text + size, &builder, nlohmann::json::input_format_t::json, true, false))
        return false;

    result = builder.root;
    return true;
}

bool BoundedJson::parseFile (const juce::File& file, juce::var& result)
{
    result = juce::var();

    // O_NONBLOCK keeps a FIFO planted under the name from blocking the open; fstat then refuses it.
    const int fd = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return false;

    struct stat info {};
    std::string bytes;
    bool ok = ::fstat (fd, &info) == 0 && S_ISREG (info.st_mode) && info.st_size > 0
              && static_cast<unsigned long long> (info.st_size) <= kMaxBytes;

    if (ok)
    {
        bytes.resize (static_cast<size_t> (info.st_size) + 1);
        size_t got = 0;

        // One byte more than the size seen, so a file that grew meanwhile is caught as oversized.
        while (got < bytes.size())
        {
            const auto n = ::read (fd, bytes.data() + got, bytes.size() - got);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            got += static_cast<size_t> (n);
        }

        bytes.resize (got);
        ok = got <= kMaxBytes;
    }

    ::close (fd);
    return ok && parse (bytes.data(), bytes.size(), result);
}

juce::int64 BoundedJson::toInt64 (const juce::var& value)
{
    if (value.isInt() || value.isInt64())
        return static_cast<juce::int64> (value);

    if (value.isDouble())
    {
        const double d = static_cast<double> (value);

        if (std::isnan (d))
            return 0;

        // 2^63 is exactly representable; anything at or past it saturates.
        constexpr double limit = 9223372036854775808.0;
        if (d >= limit)
            return std::numeric_limits<juce::int64>::max();
        if (d <= -limit)
            return std::numeric_limits<juce::int64>::min();
        return static_cast<juce::int64> (d);
    }

    return 0;
}

bool BoundedJson::getText (const juce::var& object, const juce::Identifier& key, juce::String& out)
{
    out.clear();
    const auto* obj = object.getDynamicObject();

    if (obj == nullptr || ! obj->hasProperty (key))
        return false;

    const auto& value = obj->getProperty (key);
    if (! value.isString())
        return false;

    out = value.toString();
    return true;
}

} // namespace tinar
