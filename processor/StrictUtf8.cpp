/*
 * Walks the bytes one sequence at a time, takes a lead byte's length only when every continuation
 * byte falls in its allowed range, and gives false at the first sequence that does not.
 */
#include "processor/StrictUtf8.h"

bool StrictUtf8::isValid(const void* bytes, std::size_t numBytes) noexcept
{
    const auto* p = static_cast<const unsigned char*>(bytes);
    const auto* const end = p + numBytes;

    // Checks the remaining length first, so a sequence cut short by the end of the buffer fails
    // without reading past it.
    const auto inRange = [&](std::ptrdiff_t offset, unsigned char low, unsigned char high) {
        return end - p > offset && p[offset] >= low && p[offset] <= high;
    };

    // The well-formed sequences: the lead byte fixes the range of the second byte, which is
    // where overlong forms, surrogates and values above U+10FFFF are shut out.
    while (p < end)
    {
        const unsigned char lead = *p;
        int length = 0;

        if (lead < 0x80)
            length = 1;
        else if (lead >= 0xc2 && lead <= 0xdf)
            length = inRange(1, 0x80, 0xbf) ? 2 : 0;
        else if (lead >= 0xe0 && lead <= 0xef)
        {
            const unsigned char low = lead == 0xe0 ? 0xa0 : 0x80;
            const unsigned char high = lead == 0xed ? 0x9f : 0xbf;
            length = inRange(1, low, high) && inRange(2, 0x80, 0xbf) ? 3 : 0;
        }
        else if (lead >= 0xf0 && lead <= 0xf4)
        {
            const unsigned char low = lead == 0xf0 ? 0x90 : 0x80;
            const unsigned char high = lead == 0xf4 ? 0x8f : 0xbf;
            length = inRange(1, low, high) && inRange(2, 0x80, 0xbf) && inRange(3, 0x80, 0xbf) ? 4 : 0;
        }

        // Lead bytes 0x80 to 0xc1 and above 0xf4 leave the length at 0, as does any failed range
        // check.
        if (length == 0)
            return false;

        p += length;
    }

    // Also reached at once by an empty buffer, which counts as valid.
    return true;
}
