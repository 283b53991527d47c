#pragma once

#include <cstddef>

namespace StrictUtf8
{
// True when the bytes are well-formed UTF-8: no overlong form, no surrogate, nothing above
// U+10FFFF, no sequence cut short. The framework's own check lets overlong forms through, and its
// strings then copy such bytes into a buffer sized for the shorter form, so text from outside is
// checked here before it becomes a juce::String.
bool isValid(const void* bytes, std::size_t numBytes) noexcept;
}
