/*
 * Checks the images built into the binary. Each resource must decode to its listed size and alpha,
 * and its PNG header must be 8-bit, non-interlaced RGB or RGBA. Film strips must hold 128 square
 * frames, with the knob pointer and meter needle moving the right way across them, and the
 * BinaryData lookups must return the right data, names and sizes. The resources table is the
 * shared reference, and its order must match BinaryData's named list. A final test compares an
 * editor opened before the background decode ends with one opened after it.
 */
#include <gtest/gtest.h>

#include "BinaryData.h"
#include "editor/EmbeddedImages.h"
#include "editor/PluginEditor.h"
#include "support/EditorProbes.h"
#include "support/MessageLoop.h"
#include "support/TempConfigHome.h"

#include <juce_graphics/juce_graphics.h>

#include <cstdlib>
#include <cstring>

namespace
{
struct Resource
{
    const char* name;
    const char* data;
    int size;
    const char* fileName;
    int width, height;
    bool alpha;
};

// Order matches BinaryData::namedResourceList, and indices 3 to 5 are the film strips. A strip is
// 128 frames tall, for example 70 x 128 = 8960.
const Resource resources[] = {
    { "logo_vk7_png", BinaryData::logo_vk7_png, BinaryData::logo_vk7_pngSize, "logo_vk7.png", 320, 251, true },
    { "logo_vusk_k7_png", BinaryData::logo_vusk_k7_png, BinaryData::logo_vusk_k7_pngSize, "logo_vusk_k7.png", 700, 108, true },
    { "panel_metal_png", BinaryData::panel_metal_png, BinaryData::panel_metal_pngSize, "panel_metal.png", 1344, 768, false },
    { "knob_strip_png", BinaryData::knob_strip_png, BinaryData::knob_strip_pngSize, "knob_strip.png", 70, 8960, true },
    { "knob_output_strip_png", BinaryData::knob_output_strip_png, BinaryData::knob_output_strip_pngSize, "knob_output_strip.png", 150, 19200, true },
    { "vu_meter_png", BinaryData::vu_meter_png, BinaryData::vu_meter_pngSize, "vu_meter.png", 220, 28160, true },
};

juce::Image decode (const Resource& r)
{
    return juce::ImageFileFormat::loadFrom (r.data, (size_t) r.size);
}

juce::File resourceFile (const char* fileName)
{
    // The source root is read from the environment, so the byte comparison runs against the files
    // in the source tree.
    const auto* root = std::getenv ("TOVAK_SOURCE_DIR");
    return juce::File (juce::String (root != nullptr ? root : "")).getChildFile ("resources").getChildFile (fileName);
}

juce::uint32 bigEndian (const char* p)
{
    const auto* b = reinterpret_cast<const unsigned char*> (p);
    // PNG header integers are big-endian: the bytes 00 00 01 40 give 320.
    return (juce::uint32) b[0] << 24 | (juce::uint32) b[1] << 16 | (juce::uint32) b[2] << 8 | b[3];
}

float luminance (juce::Colour c)
{
    // Standard luma weights for red, green and blue.
    return 0.299f * c.getFloatRed() + 0.587f * c.getFloatGreen() + 0.114f * c.getFloatBlue();
}

// Where, seen from the frame's centre, the brightest opaque pixels of a knob frame lie: the pointer.
juce::Point<float> pointerOffset (const juce::Image& strip, int frame)
{
    const auto side = strip.getWidth();
    // Frame k takes rows k * side to (k + 1) * side - 1 of the strip.
    const auto top = frame * side;
    float brightest = 0.0f;

    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
            brightest = juce::jmax (brightest, luminance (strip.getPixelAt (x, top + y)));

    juce::Point<float> sum;
    int count = 0;

    for (int y = 0; y < side; ++y)
    {
        for (int x = 0; x < side; ++x)
        {
            const auto c = strip.getPixelAt (x, top + y);

            // Only fully opaque pixels within 0.03 of the frame's brightest count, so anti-aliased
            // edges don't pull the mean away from the pointer.
            if (c.getAlpha() == 255 && luminance (c) >= brightest - 0.03f)
            {
                sum += { (float) x, (float) y };
                ++count;
            }
        }
    }

    const auto centre = (float) side / 2.0f;
    // Mean position minus the frame centre. In screen coordinates y grows downward, so a negative
    // y means above the centre.
    return sum / (float) count - juce::Point<float> (centre, centre);
}
}

TEST (EmbeddedImages, EachDecodesToItsSizeAndFormat)
{
    for (const auto& r : resources)
    {
        SCOPED_TRACE (r.name);
        const auto image = decode (r);
        ASSERT_TRUE (image.isValid());
        EXPECT_EQ (image.getWidth(), r.width);
        EXPECT_EQ (image.getHeight(), r.height);
        EXPECT_EQ (image.hasAlphaChannel(), r.alpha);
    }
}

TEST (EmbeddedImages, HeadersAreEightBitNonInterlacedRgbOrRgba)
{
    for (const auto& r : resources)
    {
        SCOPED_TRACE (r.name);
        // 33 bytes is the 8-byte signature plus the IHDR chunk: 4 for the length, 4 for the type,
        // 13 for the data and 4 for the CRC.
        ASSERT_GT (r.size, 33);
        // The PNG signature, then "IHDR" at offset 12, after the signature and the chunk's length
        // field.
        EXPECT_EQ (std::memcmp (r.data, "\x89PNG\r\n\x1a\n", 8), 0);
        EXPECT_EQ (std::memcmp (r.data + 12, "IHDR", 4), 0);
        EXPECT_EQ (bigEndian (r.data + 16), (juce::uint32) r.width);
        EXPECT_EQ (bigEndian (r.data + 20), (juce::uint32) r.height);
        EXPECT_EQ (r.data[24], 8);                     // bits per sample
        EXPECT_EQ (r.data[25], r.alpha ? 6 : 2);       // RGBA or RGB
        EXPECT_EQ (r.data[28], 0);                     // not interlaced
    }
}

TEST (EmbeddedImages, FilmStripsHold128SquareFrames)
{
    for (const auto* r : { &resources[3], &resources[4], &resources[5] })
    {
        SCOPED_TRACE (r->name);
        const auto image = decode (*r);
        EXPECT_EQ (image.getHeight(), 128 * image.getWidth());
    }
}

TEST (EmbeddedImages, KnobPointersTurnClockwiseFromLowerLeftThroughTopToLowerRight)
{
    for (const auto* r : { &resources[3], &resources[4] })
    {
        SCOPED_TRACE (r->name);
        const auto strip = decode (*r);
        const auto first = pointerOffset (strip, 0);
        const auto middle = pointerOffset (strip, 64);
        const auto last = pointerOffset (strip, 127);

        // Frame 0 points to lower left. Frame 64 points up, with a sideways offset of at most 10%
        // of its height.
        EXPECT_LT (first.x, 0.0f);
        EXPECT_GT (first.y, 0.0f);
        EXPECT_LT (middle.y, 0.0f);
        EXPECT_LT (std::abs (middle.x), 0.1f * -middle.y);
        EXPECT_GT (last.x, 0.0f);
        EXPECT_GT (last.y, 0.0f);

        // Clockwise on screen: the pointer passes the left side on its way to the top.
        const auto quarter = pointerOffset (strip, 32);
        EXPECT_LT (quarter.x, 0.0f);
        EXPECT_LT (quarter.y, 0.0f);
    }
}

TEST (EmbeddedImages, MeterNeedleSweepsFromLeftToRight)
{
    const auto strip = decode (resources[5]);
    const auto side = strip.getWidth();

    // The needle is where one frame is darker than the other.
    auto needleX = [&] (int frame, int other)
    {
        float sum = 0.0f;
        int count = 0;

        for (int y = 0; y < side; ++y)
        {
            for (int x = 0; x < side; ++x)
            {
                if (luminance (strip.getPixelAt (x, frame * side + y)) < luminance (strip.getPixelAt (x, other * side + y)) - 0.3f)
                {
                    sum += (float) x;
                    ++count;
                }
            }
        }

        return sum / (float) juce::jmax (1, count) - (float) side / 2.0f;
    };

    // At the extremes the needle lies more than 20 pixels left or right of centre; at frame 64 it
    // is within 5 pixels.
    EXPECT_LT (needleX (0, 127), -20.0f);
    EXPECT_GT (needleX (127, 0), 20.0f);
    EXPECT_LT (std::abs (needleX (64, 0)), 5.0f);
}

TEST (BinaryData, EveryNameGivesItsDataAndSize)
{
    // Exactly six entries, which keeps resources[i] in range below.
    ASSERT_EQ (BinaryData::namedResourceListSize, 6);

    for (int i = 0; i < BinaryData::namedResourceListSize; ++i)
    {
        const auto& r = resources[i];
        SCOPED_TRACE (r.name);
        EXPECT_STREQ (BinaryData::namedResourceList[i], r.name);
        EXPECT_STREQ (BinaryData::originalFilenames[i], r.fileName);

        int size = -1;
        EXPECT_EQ (BinaryData::getNamedResource (r.name, size), r.data);
        EXPECT_EQ (size, r.size);
    }
}

TEST (BinaryData, BytesEqualTheFilesAndEndInTwoZeros)
{
    for (const auto& r : resources)
    {
        SCOPED_TRACE (r.name);
        juce::MemoryBlock file;
        ASSERT_TRUE (resourceFile (r.fileName).loadFileAsData (file));
        ASSERT_EQ (file.getSize(), (size_t) r.size);
        EXPECT_EQ (std::memcmp (file.getData(), r.data, file.getSize()), 0);
        // The generated data carries two zero bytes past its stated size.
        EXPECT_EQ (r.data[r.size], 0);
        EXPECT_EQ (r.data[r.size + 1], 0);
    }
}

TEST (BinaryData, OtherNamesGiveNullAndSizeZero)
{
    // A file name instead of a resource name, an empty name, a missing suffix, the wrong case, and
    // null: none may match.
    for (const char* name : { "knob_strip.png", "", "knob_strip", "KNOB_STRIP_PNG", static_cast<const char*> (nullptr) })
    {
        SCOPED_TRACE (name != nullptr ? name : "null");
        int size = -1;
        EXPECT_EQ (BinaryData::getNamedResource (name, size), nullptr);
        EXPECT_EQ (size, 0);
    }
}

TEST (BinaryData, LookupGoesByHashAlone)
{
    // 31 * ('v' + 1) + ('u' - 31) == 31 * 'v' + 'u': the same hash as "vu_meter_png".
    int size = 0;
    EXPECT_EQ (BinaryData::getNamedResource ("wV_meter_png", size), BinaryData::vu_meter_png);
    EXPECT_EQ (size, BinaryData::vu_meter_pngSize);
}

TEST (BinaryData, OriginalFilenameIsExactAndNullSafe)
{
    EXPECT_STREQ (BinaryData::getNamedResourceOriginalFilename ("logo_vk7_png"), "logo_vk7.png");
    EXPECT_STREQ (BinaryData::getNamedResourceOriginalFilename ("vu_meter_png"), "vu_meter.png");

    // Unlike getNamedResource, this lookup needs the exact name; one changed letter or case gives
    // null.
    for (const char* name : { "Logo_vk7_png", "logo_VK7_png", "logo_vk7.png", "logo_vk7_pn", "", static_cast<const char*> (nullptr) })
        EXPECT_EQ (BinaryData::getNamedResourceOriginalFilename (name), nullptr) << (name != nullptr ? name : "null");
}

// The shared set decodes on a thread of its own: an editor opened before the set is complete does
// not wait for it, and takes each image as it arrives, ending as a window opened afterwards.
TEST (EmbeddedImages, AnEditorOpenedBeforeTheSetArrivesTakesEachImageAsItComes)
{
    // Points the config home at a temporary folder for the processor and both editors.
    TempConfigHome config;
    SuperSawVK7Processor processor;
    SuperSawVK7ProcessorEditor early (processor);
    // The decode must still be running when the first editor is built, or the test would not cover
    // an early open.
    EXPECT_LT (EmbeddedImages::get().numDone(), EmbeddedImages::numImages);

    EmbeddedImages::get().waitUntilComplete();
    // Runs the message loop so the early editor can take the images that arrived while it was
    // open.
    runMessageLoop (200);
    SuperSawVK7ProcessorEditor late (processor);

    const auto earlyPixels = probes::snapshot (early);
    const auto latePixels = probes::snapshot (late);
    int differing = 0;
    for (int y = 0; y < latePixels.getHeight(); ++y)
        for (int x = 0; x < latePixels.getWidth(); ++x)
            differing += earlyPixels.getPixelAt (x, y) != latePixels.getPixelAt (x, y) ? 1 : 0;
    // Every pixel of the two snapshots must match.
    EXPECT_EQ (differing, 0);
}
