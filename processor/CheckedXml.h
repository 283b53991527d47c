#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <memory>

// Reads XML that arrives from outside (a host's project, a preset file) for the state restore and
// the preset load. The framework's parser is not safe on such text: it loops for ever on some
// invalid UTF-8 and recurses once per nesting level. So the text must be strict UTF-8 and is
// parsed by expat, which neither recurses nor expands anything but the predefined and numeric
// character references; the elements and their attributes are then built as the framework's
// parser builds them, and handed on as its result would be. Text content carries nothing in these
// formats and is dropped, as the value tree made from the element drops it anyway.
namespace CheckedXml
{
// The formats read here are two levels deep and hold a few dozen elements with a few attributes
// each. Far larger documents are refused: whatever reads the result recurses once per level, the
// framework adds attributes one by one through the whole list, and every name joins a global pool
// of identifiers kept sorted, so each of these counts would otherwise cost time beyond its share.
constexpr int maxDepth = 16;
constexpr int maxElements = 1024;
constexpr int maxAttributesPerElement = 64;
constexpr int maxNames = 256; // different element and attribute names

// The document in the text, which ends at its first zero byte or after numBytes; null when the
// text is not strict UTF-8, not well-formed, has a document type or goes beyond a limit above.
std::unique_ptr<juce::XmlElement> parse(const char* text, std::size_t numBytes);

// The document inside the framework's state wrapper (juce::AudioProcessor::copyXmlToBinary:
// "VC2!", the text's length, the text); null as for parse, or when the wrapper is not there.
std::unique_ptr<juce::XmlElement> parseBinary(const void* data, int sizeInBytes);
}
