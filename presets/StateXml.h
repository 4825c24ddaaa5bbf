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
    no control characters but tab, CR and LF; an optional byte-order mark, then an optional
    declaration, comments and processing instructions before exactly one root element and only
    comments after it; ASCII names, quoted attributes (each once per element), balanced tags, and
    references that are the five predefined entities or character numbers. Refused as well: a
    "<!DOCTYPE" (so "<!ENTITY" too) anywhere, a processing instruction inside or after the root,
    nesting deeper than any state goes, and more elements, attributes or attribute references than
    a state could hold. So JUCE's parser never expands an entity, recurses without end, loops for
    ever or takes more than milliseconds.
*/
bool isWellFormedStateXml (std::string_view text);

/**
    The document's root element when the text passes isWellFormedStateXml; null otherwise. The
    entry point for every state chunk and preset file.
*/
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
