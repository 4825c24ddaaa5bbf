#include "presets/StateXml.h"

#include "presets/StateText.h"
#include "tuning/TuningText.h"

#include <algorithm>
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

bool isXmlSpace (char c) noexcept
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool isNameStart (unsigned char c) noexcept
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':' || c >= 0x80;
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

/** A single pass over the document; each method starts at the construct it reads and moves past it. */
class XmlScanner
{
public:
    explicit XmlScanner (std::string_view textToScan) : text (textToScan) {}

    bool document()
    {
        if (startsWith (kByteOrderMark))
            pos += kByteOrderMark.size();
        if (! skipMisc() || ! startsWith ("<") || startsWith ("</") || startsWith ("<!") || startsWith ("<?"))
            return false;
        if (! rootElement() || ! skipMisc())
            return false;
        return atEnd();
    }

private:
    std::string_view text;
    size_t pos = 0;

    bool atEnd() const noexcept { return pos >= text.size(); }
    char peek() const noexcept { return atEnd() ? '\0' : text[pos]; }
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

    /** Blanks, comments and processing instructions between the markup that matters. */
    bool skipMisc() noexcept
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
                if (! processingInstruction())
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
        return name (target) && skipPast ("?>");
    }

    /** "&amp;" and its four siblings, or a character number such as "&#10;" or "&#x2F;". */
    bool reference() noexcept
    {
        ++pos;
        if (peek() == '#')
        {
            ++pos;
            const bool hex = peek() == 'x';
            if (hex)
                ++pos;
            unsigned long code = 0;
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
                    return false;
                code = code * (hex ? 16u : 10u) + static_cast<unsigned long> (digit);
            }
            if (digits == 0 || atEnd() || code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
                return false;
            ++pos;
            return true;
        }

        std::string_view entity;
        if (! name (entity) || peek() != ';')
            return false;
        ++pos;
        return entity == "amp" || entity == "lt" || entity == "gt" || entity == "quot" || entity == "apos";
    }

    bool characterData() noexcept
    {
        while (! atEnd() && text[pos] != '<')
        {
            if (text[pos] == '&')
            {
                if (! reference())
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

    bool attributeValue() noexcept
    {
        const char quote = peek();
        if (quote != '"' && quote != '\'')
            return false;
        ++pos;
        while (! atEnd() && text[pos] != quote)
        {
            if (text[pos] == '<')
                return false;
            if (text[pos] == '&')
            {
                if (! reference())
                    return false;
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
        if (! name (tagName))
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
                if (! characterData() || atEnd())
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
                    if (! skipPast ("]]>"))
                        return false;
                }
                else if (startsWith ("<?"))
                {
                    if (! processingInstruction())
                        return false;
                }
                else if (startsWith ("<!"))
                {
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
    if (text.find ("<!DOCTYPE") != std::string_view::npos || text.find ("<!ENTITY") != std::string_view::npos)
        return false;
    if (! isValidUtf8 (text) || hasForbiddenControlCharacter (text))
        return false;
    return XmlScanner (text).document();
}

std::unique_ptr<juce::XmlElement> parseStateXml (std::string_view text)
{
    if (! isWellFormedStateXml (text))
        return {};
    // JUCE's parser does not skip a byte-order mark in a string.
    if (text.substr (0, kByteOrderMark.size()) == kByteOrderMark)
        text.remove_prefix (kByteOrderMark.size());
    return juce::XmlDocument (juce::String::fromUTF8 (text.data(), static_cast<int> (text.size()))).getDocumentElement();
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
