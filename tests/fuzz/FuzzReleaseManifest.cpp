// The update server's reply to a check, read as a whole reply of status 200 is: the bounded JSON
// parser, the version, the platform entry and its signature. A release is offered only when its
// signature covers what the prompt shows and the download fetches. The parser reads what
// nlohmann's own strict parser reads, as it reads it, and within its caps refuses nothing else.
#include "FuzzJuceSupport.h"
#include "updater/BoundedJson.h"
#include "updater/ReleaseSignature.h"
#include "../updater/UpdaterTestSupport.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace tinar;

namespace
{
// The seeds in tests/fuzz/corpus/manifest were signed with a key made for them alone, whose
// private half was not kept.
constexpr const char* kSeedPublicKeyHex = "2bbf5a461966153bffa4d1a98386323e3a4f40c3e7e435d2a354a98cb5636d0b";

UpdateService fuzzService()
{
    UpdateService service;
    service.host = "updates.example.org";
    service.publicKeyHex = kSeedPublicKeyHex;
    return service;
}

UpdateManager& getManager()
{
    static auto* manager = []
    {
        fuzz::initialiseJuce();
        return new UpdateManager (fuzzService());
    }();
    return *manager;
}

using Json = nlohmann::json;

/** The same values in the same arrays; in objects the same keys, each with the value nlohmann
    keeps for it (the last). Deep only to the parser's cap: `ours` was read within it. */
bool isSameValue (const juce::var& ours, const Json& theirs)
{
    switch (theirs.type())
    {
        case Json::value_t::null:            return ours.isVoid();
        case Json::value_t::boolean:         return ours.isBool() && static_cast<bool> (ours) == theirs.get<bool>();
        case Json::value_t::number_integer:  return (ours.isInt() || ours.isInt64()) && static_cast<juce::int64> (ours) == theirs.get<std::int64_t>();
        case Json::value_t::number_unsigned: return (ours.isInt() || ours.isInt64()) && static_cast<juce::int64> (ours) >= 0
                                                    && static_cast<std::uint64_t> (static_cast<juce::int64> (ours)) == theirs.get<std::uint64_t>();
        case Json::value_t::number_float:
        {
            const double a = ours, b = theirs.get<double>();
            return ours.isDouble() && a == b && std::signbit (a) == std::signbit (b);
        }
        case Json::value_t::string:          return ours.isString() && ours.toString().toStdString() == theirs.get_ref<const std::string&>();
        case Json::value_t::array:
        {
            const auto* array = ours.getArray();
            if (array == nullptr || static_cast<size_t> (array->size()) != theirs.size())
                return false;
            for (size_t i = 0; i < theirs.size(); ++i)
                if (! isSameValue (array->getReference (static_cast<int> (i)), theirs[i]))
                    return false;
            return true;
        }
        case Json::value_t::object:
        {
            auto* object = ours.getDynamicObject();
            if (object == nullptr || static_cast<size_t> (object->getProperties().size()) != theirs.size())
                return false;
            for (const auto& property : object->getProperties())
            {
                const auto found = theirs.find (property.name.toString().toStdString());
                if (found == theirs.end() || ! isSameValue (property.value, *found))
                    return false;
            }
            return true;
        }
        case Json::value_t::binary:
        case Json::value_t::discarded:       break;
    }
    return false;
}

/** What, in the events of nlohmann's own parse, breaks one of the parser's rules: deeper than its
    cap, an empty key, or a U+0000 in a key or text (also in a value a later key replaces). */
struct RuleBreaks
{
    int depth = 0;
    bool broken = false;

    static bool hasNul (const std::string& text) { return text.find ('\0') != std::string::npos; }

    bool null()                                          { return true; }
    bool boolean (bool)                                  { return true; }
    bool number_integer (Json::number_integer_t)         { return true; }
    bool number_unsigned (Json::number_unsigned_t)       { return true; }
    bool number_float (Json::number_float_t, const std::string&) { return true; }
    bool binary (Json::binary_t&)                        { return true; }
    bool string (std::string& text)                      { broken |= hasNul (text); return true; }
    bool key (std::string& text)                         { broken |= text.empty() || hasNul (text); return true; }
    bool start_object (std::size_t)                      { broken |= ++depth > BoundedJson::kMaxDepth; return true; }
    bool start_array (std::size_t)                       { broken |= ++depth > BoundedJson::kMaxDepth; return true; }
    bool end_object()                                    { --depth; return true; }
    bool end_array()                                     { --depth; return true; }
    bool parse_error (std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }
};

/** Whether a text nlohmann reads breaks one of the parser's own rules: those above, a NUL byte or
    a byte-order mark, a value at the top that is no container, more colons than keys may be, or
    a run of digits past a digit cap (colons and digits anywhere, even in a text: that only skips
    the check). */
bool breaksAReadersRule (const uint8_t* data, size_t size, const Json& theirs)
{
    if (! (theirs.is_object() || theirs.is_array()) || std::memchr (data, 0, size) != nullptr
        || (size >= 3 && std::memcmp (data, "\xef\xbb\xbf", 3) == 0)
        || std::count (data, data + size, ':') > BoundedJson::kMaxKeys)
        return true;

    const auto isDigit = [&] (size_t i) { return data[i] >= '0' && data[i] <= '9'; };
    for (size_t i = 0; i < size; ++i)
    {
        if (! isDigit (i) || (i > 0 && isDigit (i - 1)))
            continue;
        size_t end = i;
        while (end < size && isDigit (end))
            ++end;
        size_t before = i;
        if (before > 0 && (data[before - 1] == '+' || data[before - 1] == '-'))
            --before;
        const bool isExponent = before > 0 && (data[before - 1] == 'e' || data[before - 1] == 'E');
        if (end - i > static_cast<size_t> (isExponent ? BoundedJson::kMaxExponentDigits : BoundedJson::kMaxIntegerDigits))
            return true;
    }

    RuleBreaks breaks;
    Json::sax_parse (data, data + size, &breaks, Json::input_format_t::json, true, false);
    return breaks.broken;
}

void checkTheParserAgainstNlohmann (const uint8_t* data, size_t size)
{
    juce::var ours;
    const bool read = BoundedJson::parse (data, size, ours);
    const auto theirs = Json::parse (data, data + size, nullptr, false, false);

    if (read)
    {
        fuzz::require (! theirs.is_discarded(), "what the parser reads, nlohmann reads too");
        fuzz::require (isSameValue (ours, theirs), "the parser reads a text as nlohmann does");
    }
    else if (! theirs.is_discarded())
    {
        fuzz::require (breaksAReadersRule (data, size, theirs), "the parser refuses only what nlohmann refuses or its own rules do");
    }
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    getManager();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size > 2 * BoundedJson::kMaxBytes)
        return -1;
    checkTheParserAgainstNlohmann (data, size);

    auto& manager = getManager();
    const juce::MemoryBlock body (data, size);
    for (const bool manual : { true, false })
    {
        UpdateManagerTestAccess::setSnapshot (manager, {});
        UpdateManagerTestAccess::readCheckReply (manager, body, manual);

        const auto s = manager.getSnapshot();
        if (s.state != UpdateState::available)
            continue;
        const auto& r = s.release;
        fuzz::require (r.valid, "an offered release is valid");
        fuzz::require (ReleaseSignature::verify (kSeedPublicKeyHex, ReleaseSignature::buildMessage (r), r.signature),
                       "an offered release is signed as it is shown");
        fuzz::require (r.url.startsWith (fuzzService().getBaseAddress()), "an offered release lies on the service");
        fuzz::require (r.fileName.isNotEmpty() && ! r.fileName.containsAnyOf ("/\\") && ! r.fileName.startsWithChar ('.'),
                       "an offered release file is one plain name");
    }
    return 0;
}
