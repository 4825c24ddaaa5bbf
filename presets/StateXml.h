// The XML document of the saved state, as the host chunk and the user preset files carry it:
// checked before JUCE's lenient parser sees it, and written with locale-free numbers.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <string_view>

namespace tinar
{

/** The plug-in's version, from the CMake project; it is also the state's `schemaVersion`. */
constexpr const char* kPluginVersionText = JucePlugin_VersionString;

/** The type of the parameter tree and so the root tag of every saved state. */
constexpr const char* kStateType = "TinarEngineState";

/**
    True when `text` is a well-formed XML document that needs no document type: valid UTF-8 with
    no control characters but tab, CR and LF; an optional byte-order mark, declaration, comments
    and processing instructions around exactly one root element; names, quoted attributes (each
    once per element), balanced tags, and references that are the five predefined entities or
    character numbers. Anything with a "<!DOCTYPE" (so "<!ENTITY" too) is refused, as is nesting
    deeper than any state goes, so JUCE's parser never expands an entity or recurses without end.
*/
bool isWellFormedStateXml (std::string_view text);

/** The document's root element when the text passes isWellFormedStateXml; null otherwise. */
std::unique_ptr<juce::XmlElement> parseStateXml (std::string_view text);

/**
    The XML inside a host state chunk ("VC2!", a 32-bit little-endian length N, N bytes of XML, a
    zero byte; anything after that is ignored). Null for data of 8 bytes or fewer, another magic,
    a zero length, a length with the top bit set, or XML that parseStateXml refuses; a length
    beyond the data takes only the bytes there are.
*/
std::unique_ptr<juce::XmlElement> readStateChunk (const void* data, int sizeInBytes);

/** The tree as XML, every numeric property written by formatStateNumber. */
std::unique_ptr<juce::XmlElement> createStateXml (const juce::ValueTree& state);

/** The tree as a host state chunk (the layout readStateChunk reads); false when it cannot be built. */
bool writeStateChunk (const juce::ValueTree& state, juce::MemoryBlock& destData);

} // namespace tinar
