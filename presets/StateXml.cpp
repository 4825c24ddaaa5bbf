#include "presets/StateXml.h"

#include "presets/StateText.h"
#include "tuning/TuningText.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

namespace tinar
{

namespace
{
constexpr juce::uint32 kChunkMagic = 0x21324356; // "VC2!"
constexpr size_t kChunkHeaderBytes = 8;
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// A state is a root with one level of children; a document nested far deeper is no state, and
// JUCE's parser and ValueTree::fromXml recurse once per level.
constexpr size_t kMaxElementDepth = 32;

// A state holds about 130 elements and 280 attributes, a dozen of them on the root. JUCE pools
// every attribute name (ValueTree every tag) in one sorted array, and the state migration looks
// through all children for each parameter, so reading takes time that grows with the square of
// these counts: 200,000 attributes took seconds. CDATA sections and text runs count as elements,
// which JUCE's parser makes of them.
constexpr size_t kMaxElements = 4096;
constexpr size_t kMaxAttributesPerElement = 64;
constexpr size_t kMaxAttributes = 8192;

// JUCE's parser builds an attribute value piece by piece, copying all of it so far at each
// reference: four megabytes of text with a line end every ten characters took 45 s. The references it still sees (see
// XmlScanner::withPlainAttributeValues) may cost together at most this many bytes before them.
constexpr uint64_t kMaxAttributeCopyBytes = uint64_t { 1 } << 28;

bool isXmlSpace (char c) noexcept
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Names are ASCII: JUCE's parser reads other characters as name characters or blanks by the
// locale's classes, so under a UTF-8 locale "a\u3000" would be the attribute "a".
bool isNameStart (unsigned char c) noexcept
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':';
}

bool isNameChar (unsigned char c) noexcept
{
    return isNameStart (c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

/** Only tab, CR and LF of the C0 controls may appear in XML text. */
bool hasForbiddenControlCharacter (std::string_view text) noexcept
{
    return std::any_of (text.begin(), text.end(), [] (char ch) {
        const auto c = static_cast<unsigned char> (ch);
        return c < 0x20 && c != '\t' && c != '\r' && c != '\n';
    });
}

void appendUtf8 (std::string& out, char32_t c)
{
    if (c < 0x80)
    {
        out += static_cast<char> (c);
        return;
    }
    const int extra = c < 0x800 ? 1 : (c < 0x10000 ? 2 : 3);
    constexpr unsigned char kLead[] = { 0, 0xC0, 0xE0, 0xF0 };
    out += static_cast<char> (kLead[extra] | (c >> (6 * extra)));
    for (int i = extra - 1; i >= 0; --i)
        out += static_cast<char> (0x80 | ((c >> (6 * i)) & 0x3F));
}

/**
    A single pass over the document; each method starts at the construct it reads and moves past
    it. It accepts only what JUCE's parser reads to the end as written, within the limits above.
*/
class XmlScanner
{
public:
    explicit XmlScanner (std::string_view textToScan) : text (textToScan) {}

    bool document()
    {
        if (startsWith (kByteOrderMark))
            pos += kByteOrderMark.size();
        // The declaration comes first, after blanks at most (which JUCE's parser skips and a
        // hand-edited file may have), or not at all; elsewhere its target is a reserved one.
        skipWhitespace();
        if (startsWith ("<?xml") && isXmlSpace (charAt (pos + 5)) && ! skipPast ("?>"))
            return false;
        if (! skipMisc (true) || ! startsWith ("<") || startsWith ("</") || startsWith ("<!") || startsWith ("<?"))
            return false;
        if (! rootElement() || ! skipMisc (false))
            return false;
        return atEnd();
    }

    /**
        After document() accepted the text: the text with each reference in an attribute value
        written as its character, but for "&", "<", the value's own quote and controls other than
        blanks (so that the result passes this scan too). JUCE's parser reads both forms alike, and
        its writer turns every character outside ASCII and every line end into a reference, each
        of which would cost the parser a copy of the value so far.
    */
    std::string withPlainAttributeValues() const
    {
        return plain + std::string (text.substr (copiedUpTo));
    }

private:
    std::string_view text;
    size_t pos = 0;
    size_t elements = 0, attributes = 0;
    uint64_t attributeCopyBytes = 0;
    std::string plain;
    size_t copiedUpTo = 0;

    bool atEnd() const noexcept { return pos >= text.size(); }
    char charAt (size_t at) const noexcept { return at < text.size() ? text[at] : '\0'; }
    char peek() const noexcept { return charAt (pos); }
    bool startsWith (std::string_view s) const noexcept { return text.substr (pos, s.size()) == s; }

    bool skipWhitespace() noexcept
    {
        const size_t start = pos;
        while (! atEnd() && isXmlSpace (text[pos]))
            ++pos;
        return pos > start;
    }

    bool skipPast (std::string_view terminator) noexcept
    {
        const size_t found = text.find (terminator, pos);
        if (found == std::string_view::npos)
            return false;
        pos = found + terminator.size();
        return true;
    }

    bool name (std::string_view& out) noexcept
    {
        const size_t start = pos;
        if (atEnd() || ! isNameStart (static_cast<unsigned char> (text[pos])))
            return false;
        while (! atEnd() && isNameChar (static_cast<unsigned char> (text[pos])))
            ++pos;
        out = text.substr (start, pos - start);
        return true;
    }

    bool countElement() noexcept { return ++elements <= kMaxElements; }

    /** Blanks, comments and (before the root only) processing instructions. */
    bool skipMisc (bool instructionsAllowed) noexcept
    {
        for (;;)
        {
            skipWhitespace();
            if (startsWith ("<!--"))
            {
                pos += 4;
                if (! skipPast ("-->"))
                    return false;
            }
            else if (startsWith ("<?"))
            {
                if (! instructionsAllowed || ! processingInstruction())
                    return false;
            }
            else
            {
                return true;
            }
        }
    }

    bool processingInstruction() noexcept
    {
        pos += 2;
        std::string_view target;
        if (! name (target) || lowerAscii (target) == "xml")
            return false;
        return (startsWith ("?>") || isXmlSpace (peek())) && skipPast ("?>");
    }

    /** "&amp;" and its four siblings, or a character number such as "&#10;" or "&#x2F;": the character, or 0. */
    char32_t reference() noexcept
    {
        ++pos;
        if (peek() == '#')
        {
            ++pos;
            const bool hex = peek() == 'x';
            if (hex)
                ++pos;
            char32_t code = 0;
            int digits = 0;
            for (; ! atEnd() && text[pos] != ';'; ++pos, ++digits)
            {
                const char c = text[pos];
                int digit = -1;
                if (c >= '0' && c <= '9')
                    digit = c - '0';
                else if (hex && c >= 'a' && c <= 'f')
                    digit = c - 'a' + 10;
                else if (hex && c >= 'A' && c <= 'F')
                    digit = c - 'A' + 10;
                if (digit < 0 || digits >= 8)
                    return 0;
                code = code * (hex ? 16u : 10u) + static_cast<char32_t> (digit);
            }
            if (digits == 0 || atEnd() || code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
                return 0;
            ++pos;
            return code;
        }

        std::string_view entity;
        if (! name (entity) || peek() != ';')
            return 0;
        ++pos;
        constexpr std::pair<std::string_view, char32_t> kEntities[] = {
            { "amp", '&' }, { "lt", '<' }, { "gt", '>' }, { "quot", '"' }, { "apos", '\'' }
        };
        for (const auto& [entityName, character] : kEntities)
            if (entity == entityName)
                return character;
        return 0;
    }

    /** Text up to the next markup; `hasText` tells whether it holds anything but blanks. */
    bool characterData (bool& hasText) noexcept
    {
        hasText = false;
        while (! atEnd() && text[pos] != '<')
        {
            hasText = hasText || ! isXmlSpace (text[pos]);
            if (text[pos] == '&')
            {
                if (reference() == 0)
                    return false;
            }
            else if (startsWith ("]]>"))
            {
                return false;
            }
            else
            {
                ++pos;
            }
        }
        return true;
    }

    bool attributeValue()
    {
        const char quote = peek();
        if (quote != '"' && quote != '\'')
            return false;
        ++pos;
        const size_t valueStart = pos;
        while (! atEnd() && text[pos] != quote)
        {
            if (text[pos] == '<')
                return false;
            if (text[pos] == '&')
            {
                const size_t referenceStart = pos;
                const char32_t c = reference();
                if (c == 0)
                    return false;
                if (c == '&' || c == '<' || c == static_cast<char32_t> (quote) || (c < 0x20 && ! isXmlSpace (static_cast<char> (c))))
                {
                    attributeCopyBytes += referenceStart - valueStart;
                    if (attributeCopyBytes > kMaxAttributeCopyBytes)
                        return false;
                }
                else
                {
                    plain.append (text.substr (copiedUpTo, referenceStart - copiedUpTo));
                    appendUtf8 (plain, c);
                    copiedUpTo = pos;
                }
            }
            else
            {
                ++pos;
            }
        }
        if (atEnd())
            return false;
        ++pos;
        return true;
    }

    bool startTag (std::string_view& tagName, bool& isEmpty)
    {
        ++pos;
        if (! countElement() || ! name (tagName))
            return false;
        std::vector<std::string_view> attributeNames;
        for (;;)
        {
            const bool spaced = skipWhitespace();
            if (startsWith ("/>") || startsWith (">"))
            {
                isEmpty = text[pos] == '/';
                pos += isEmpty ? 2 : 1;
                std::sort (attributeNames.begin(), attributeNames.end());
                return std::adjacent_find (attributeNames.begin(), attributeNames.end()) == attributeNames.end();
            }
            std::string_view attribute;
            if (! spaced || ! name (attribute))
                return false;
            if (attributeNames.size() == kMaxAttributesPerElement || ++attributes > kMaxAttributes)
                return false;
            skipWhitespace();
            if (peek() != '=')
                return false;
            ++pos;
            skipWhitespace();
            if (! attributeValue())
                return false;
            attributeNames.push_back (attribute);
        }
    }

    bool endTag (std::string_view expected) noexcept
    {
        pos += 2;
        std::string_view tagName;
        if (! name (tagName) || tagName != expected)
            return false;
        skipWhitespace();
        if (peek() != '>')
            return false;
        ++pos;
        return true;
    }

    bool rootElement()
    {
        std::vector<std::string_view> open;
        for (;;)
        {
            std::string_view tagName;
            bool isEmpty = false;
            if (! startTag (tagName, isEmpty))
                return false;
            if (! isEmpty)
                open.push_back (tagName);
            if (open.size() > kMaxElementDepth)
                return false;

            // Content up to the next start tag, or to the end of the root.
            for (;;)
            {
                if (open.empty())
                    return true;
                bool hasText = false;
                if (! characterData (hasText) || atEnd() || (hasText && ! countElement()))
                    return false;
                if (startsWith ("</"))
                {
                    if (! endTag (open.back()))
                        return false;
                    open.pop_back();
                }
                else if (startsWith ("<!--"))
                {
                    pos += 4;
                    if (! skipPast ("-->"))
                        return false;
                }
                else if (startsWith ("<![CDATA["))
                {
                    pos += 9;
                    if (! countElement() || ! skipPast ("]]>"))
                        return false;
                }
                else if (startsWith ("<!") || startsWith ("<?"))
                {
                    // After a processing instruction in an element JUCE's parser loops for ever
                    // at the next text: it skips the instruction as a blank, then backs up to it.
                    return false;
                }
                else
                {
                    break;
                }
            }
        }
    }
};

/** The checks of isWellFormedStateXml, `scanner`'s the last, so that it can give the plain text after. */
bool passesScan (std::string_view text, XmlScanner& scanner)
{
    if (text.size() > static_cast<size_t> (std::numeric_limits<int>::max()))
        return false;
    if (text.find ("<!DOCTYPE") != std::string_view::npos || text.find ("<!ENTITY") != std::string_view::npos)
        return false;
    if (! isValidUtf8 (text) || hasForbiddenControlCharacter (text))
        return false;
    return scanner.document();
}

void writeNumbersLocaleFree (const juce::ValueTree& node, juce::XmlElement& element)
{
    for (int i = 0; i < node.getNumProperties(); ++i)
    {
        const auto key = node.getPropertyName (i);
        const auto& value = node.getProperty (key);
        if (value.isDouble())
            element.setAttribute (key, formatStateNumber (static_cast<double> (value)));
    }
    int childIndex = 0;
    for (auto* childElement : element.getChildIterator())
        writeNumbersLocaleFree (node.getChild (childIndex++), *childElement);
}
} // namespace

bool isWellFormedStateXml (std::string_view text)
{
    XmlScanner scanner (text);
    return passesScan (text, scanner);
}

std::unique_ptr<juce::XmlElement> parseStateXml (std::string_view text)
{
    XmlScanner scanner (text);
    if (! passesScan (text, scanner))
        return {};
    auto plain = scanner.withPlainAttributeValues();
    // JUCE's parser does not skip a byte-order mark in a string.
    if (std::string_view (plain).substr (0, kByteOrderMark.size()) == kByteOrderMark)
        plain.erase (0, kByteOrderMark.size());
    return juce::XmlDocument (juce::String::fromUTF8 (plain.data(), static_cast<int> (plain.size()))).getDocumentElement();
}

std::unique_ptr<juce::XmlElement> readStateChunk (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= static_cast<int> (kChunkHeaderBytes))
        return {};
    const auto* bytes = static_cast<const char*> (data);
    if (juce::ByteOrder::littleEndianInt (bytes) != kChunkMagic)
        return {};
    const auto length = juce::ByteOrder::littleEndianInt (bytes + 4);
    if (length == 0 || (length & 0x80000000u) != 0)
        return {};
    const auto available = static_cast<size_t> (sizeInBytes) - kChunkHeaderBytes;
    return parseStateXml (std::string_view (bytes + kChunkHeaderBytes, std::min (static_cast<size_t> (length), available)));
}

std::unique_ptr<juce::XmlElement> createStateXml (const juce::ValueTree& state)
{
    auto xml = state.createXml();
    if (xml != nullptr)
        writeNumbersLocaleFree (state, *xml);
    return xml;
}

bool writeStateChunk (const juce::ValueTree& state, juce::MemoryBlock& destData)
{
    const auto xml = createStateXml (state);
    if (xml == nullptr)
        return false;
    juce::AudioProcessor::copyXmlToBinary (*xml, destData);
    return true;
}

} // namespace tinar
