#include "processor/StrictUtf8.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

// The edges of each well-formed range, and the forms just beyond them.
TEST(StrictUtf8, AcceptsExactlyTheWellFormedSequences)
{
    const std::pair<std::string, bool> cases[] = {
        { "", true },
        { "plain ASCII \x7f", true },
        { "\xc2\x80", true },
        { "\xdf\xbf", true },
        { "\xe0\xa0\x80", true },
        { "\xed\x9f\xbf", true },
        { "\xee\x80\x80", true },
        { "\xef\xbf\xbf", true },
        { "\xf0\x90\x80\x80", true },
        { "\xf4\x8f\xbf\xbf", true },
        { std::string("a\0b", 3), true },
        { "\xc0\x80", false },         // overlong zero
        { "\xc1\xbf", false },         // overlong ASCII
        { "\xe0\x9f\xbf", false },     // overlong three-byte form
        { "\xe0\x80\x81", false },
        { "\xf0\x8f\xbf\xbf", false }, // overlong four-byte form
        { "\xed\xa0\x80", false },     // surrogate
        { "\xed\xbf\xbf", false },
        { "\xf4\x90\x80\x80", false }, // above U+10FFFF
        { "\xf5\x80\x80\x80", false },
        { "\xff", false },
        { "\x80", false },             // continuation without a lead
        { "\xbb\xb4", false },
        { "\xe2\x82", false },         // cut short
        { "ok\xf0\x9f\x8e", false },
        { "\xc2\x41", false },         // lead followed by no continuation
    };

    for (const auto& [bytes, valid] : cases)
        EXPECT_EQ(StrictUtf8::isValid(bytes.data(), bytes.size()), valid) << testing::PrintToString(bytes);
}

// A sequence cut at the very end of the text is judged without reading past it: each lies at the
// end of a heap buffer of exactly its size, where the sanitizers see a read one byte beyond.
TEST(StrictUtf8, ASequenceCutAtTheEndIsRefusedWithoutReadingPastIt)
{
    for (const std::string cut : { "\xc2", "a\xe2", "ab\xe2\x82", "\xf0", "\xf0\x9f", "ok\xf0\x9f\x8e", "\xf4\x8f\xbf" })
    {
        const auto bytes = std::make_unique<char[]>(cut.size());
        std::copy(cut.begin(), cut.end(), bytes.get());
        EXPECT_FALSE(StrictUtf8::isValid(bytes.get(), cut.size())) << testing::PrintToString(cut);
    }
}
