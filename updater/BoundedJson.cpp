#include "updater/BoundedJson.h"

#include <cerrno>
#include <cmath>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace tinar
{

namespace
{
bool isDigit (char c)
{
    return c >= '0' && c <= '9';
}

/** How many digits start at `i`; `i` is moved past them. */
int skipDigits (const char* text, size_t size, size_t& i)
{
    const auto start = i;
    while (i < size && isDigit (text[i]))
        ++i;
    return static_cast<int> (i - start);
}

/** Checks, outside strings, the nesting depth and the digits of every number, before JUCE's
    recursive parser and its number reading see the text. */
bool isWithinBounds (const char* text, size_t size)
{
    int depth = 0;
    char quote = 0;

    for (size_t i = 0; i < size;)
    {
        const char c = text[i];

        if (c == 0)
            return false;

        if (quote != 0)
        {
            if (c == '\\')
                ++i;
            else if (c == quote)
                quote = 0;
            ++i;
            continue;
        }

        if (isDigit (c))
        {
            // JUCE adds an integer part up in an int64 and an exponent in an int, unchecked: 19 and
            // 10 digits overflow. A long fraction is only cut, so its cap is just one with room.
            // The whole number at once, so an exponent's digits are not taken for a number of their own.
            if (skipDigits (text, size, i) > BoundedJson::kMaxIntegerDigits)
                return false;
            if (i < size && text[i] == '.' && skipDigits (text, size, ++i) > BoundedJson::kMaxFractionDigits)
                return false;
            if (i < size && (text[i] == 'e' || text[i] == 'E'))
            {
                if (++i < size && (text[i] == '+' || text[i] == '-'))
                    ++i;
                if (skipDigits (text, size, i) > BoundedJson::kMaxExponentDigits)
                    return false;
            }
            continue;
        }

        if (c == '"' || c == '\'')
            quote = c;
        else if ((c == '[' || c == '{') && ++depth > BoundedJson::kMaxDepth)
            return false;
        else if (c == ']' || c == '}')
            --depth;
        ++i;
    }

    return true;
}
} // namespace

bool BoundedJson::parse (const void* data, size_t size, juce::var& result)
{
    result = juce::var();

    if (data == nullptr || size == 0 || size > kMaxBytes)
        return false;

    const auto* text = static_cast<const char*> (data);

    if (! juce::CharPointer_UTF8::isValidString (text, static_cast<int> (size)))
        return false;

    if (! isWithinBounds (text, size))
        return false;

    juce::var parsed;
    if (! juce::JSON::parse (juce::String::fromUTF8 (text, static_cast<int> (size)), parsed).wasOk())
        return false;

    if (! (parsed.isObject() || parsed.isArray()))
        return false;

    result = parsed;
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
