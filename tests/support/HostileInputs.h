#pragma once

#include <juce_core/juce_core.h>

#include <string>
#include <vector>

// Inputs that once hung or crashed the state restore, the preset load and the preset listing, and
// the framework's state wrapper to put a text in. The regression tests and the fuzzers' seeds
// both take them from here; the large ones are generated.
namespace HostileInputs
{
// The framework's state wrapper around a text: "VC2!", the text's length, the text, a zero byte.
inline juce::MemoryBlock stateAround(const std::string& text)
{
    juce::MemoryBlock blob;
    juce::MemoryOutputStream out(blob, false);
    out.writeInt(0x21324356);
    out.writeInt((int) text.size());
    out.write(text.data(), text.size());
    out.writeByte(0);
    return blob;
}

// An entity cut short by bytes that are not UTF-8: the framework's parser spun on it for ever.
inline std::string entityCutByInvalidUtf8()
{
    return "<S p=\"&\xbb\xb4";
}

// A root holding `depth` nested elements; left open when `closed` is false, which keeps a deep
// document small (the framework's parser recursed before it found the missing ends).
inline std::string nestedInRoot(int depth, bool closed = true)
{
    std::string text = "<PARAMS presetName=\"Deep\">";
    text.reserve(text.size() + (size_t) depth * 7 + 9);
    for (int i = 0; i < depth; ++i)
        text += "<P>";
    if (closed)
    {
        for (int i = 0; i < depth; ++i)
            text += "</P>";
        text += "</PARAMS>";
    }
    return text;
}

// A state nested deep enough to overflow an 8 MB stack in the framework's parser.
inline std::string deepState() { return nestedInRoot(26000); }

// A preset file under the 1 MiB limit nested deeper still.
inline std::string deepPresetFile() { return nestedInRoot(150000, false); }

// Preset file names whose leading bytes are overlong UTF-8 forms: the framework's directory
// listing built a String from each and wrote past its buffer.
inline std::vector<std::string> overlongFileNames()
{
    const auto repeated = [](const std::string& unit, int times) {
        std::string s;
        for (int i = 0; i < times; ++i)
            s += unit;
        return s;
    };
    return { "\xc0\x80" + std::string(40, 'A') + ".k7ss", repeated("\xc1\x81", 20) + ".k7ss",
             repeated("\xe0\x80\x81", 20) + ".k7ss" };
}

// A state whose "presetName" is `bytes` long: the name was once cleaned in quadratic time.
inline std::string stateWithLongPresetName(size_t bytes)
{
    return "<PARAMS presetName=\"" + std::string(bytes, 'N') + "\"/>";
}
} // namespace HostileInputs
