// Counts every heap allocation made on the test's thread by replacing the global allocation
// functions of this test program, and plays the processor hard while counting.
#include "support/ProcessorTestAccess.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <limits>
#include <new>

namespace
{
std::atomic<long> allocations { 0 };
thread_local bool counting = false;

void noteAllocation() noexcept
{
    if (counting)
        allocations.fetch_add(1, std::memory_order_relaxed);
}

void* allocate(std::size_t size)
{
    noteAllocation();
    if (void* p = std::malloc(size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void* allocateAligned(std::size_t size, std::align_val_t alignment)
{
    noteAllocation();
    const auto align = static_cast<std::size_t>(alignment);
    if (void* p = std::aligned_alloc(align, (size + align - 1) / align * align))
        return p;
    throw std::bad_alloc();
}

// Counting switched on for one scope of this thread.
struct Counting
{
    Counting() { counting = true; }
    ~Counting() { counting = false; }
};
} // namespace

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void* operator new(std::size_t size, std::align_val_t a) { return allocateAligned(size, a); }
void* operator new[](std::size_t size, std::align_val_t a) { return allocateAligned(size, a); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    noteAllocation();
    return std::malloc(size == 0 ? 1 : size);
}
void* operator new[](std::size_t size, const std::nothrow_t& t) noexcept { return operator new(size, t); }
void* operator new(std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept
{
    try
    {
        return allocateAligned(size, a);
    }
    catch (const std::bad_alloc&)
    {
        return nullptr;
    }
}
void* operator new[](std::size_t size, std::align_val_t a, const std::nothrow_t& t) noexcept
{
    return operator new(size, a, t);
}

void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }

// The framework's containers allocate with malloc and realloc, not new. Without a sanitizer those
// are counted too, forwarding to the C library's own allocator; a sanitizer owns them itself, so
// under one only the operator new family is counted.
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
extern "C"
{
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void* __libc_memalign(std::size_t, std::size_t);

void* malloc(std::size_t size) noexcept
{
    noteAllocation();
    return __libc_malloc(size);
}

void* calloc(std::size_t count, std::size_t size) noexcept
{
    noteAllocation();
    return __libc_calloc(count, size);
}

void* realloc(void* p, std::size_t size) noexcept
{
    noteAllocation();
    return __libc_realloc(p, size);
}

void* aligned_alloc(std::size_t alignment, std::size_t size) noexcept
{
    noteAllocation();
    return __libc_memalign(alignment, size);
}

void* memalign(std::size_t alignment, std::size_t size) noexcept
{
    noteAllocation();
    return __libc_memalign(alignment, size);
}

int posix_memalign(void** out, std::size_t alignment, std::size_t size) noexcept
{
    noteAllocation();
    *out = __libc_memalign(alignment, size);
    return *out != nullptr ? 0 : ENOMEM;
}
}
#endif

namespace
{
struct MovingPlayhead : juce::AudioPlayHead
{
    juce::AudioPlayHead::PositionInfo info;
    juce::Optional<PositionInfo> getPosition() const override { return info; }
};

// A cheap deterministic sequence of normalised values.
struct Sequence
{
    std::uint32_t state = 12345u;
    float next()
    {
        state = state * 1664525u + 1013904223u;
        return (float) (state >> 8) / 16777216.0f;
    }
};
} // namespace

TEST(NoAllocation, CountingSeesAnAllocationOnThisThread)
{
    const long before = allocations.load();
    {
        Counting scope;
        auto* p = new std::vector<int>(100);
        delete p;
    }
    EXPECT_GE(allocations.load() - before, 2);
}

TEST(NoAllocation, AudioThreadAllocatesNothingWhilePlayedHard)
{
    SuperSawVK7Processor processor;
    MovingPlayhead playhead;
    processor.setPlayHead(&playhead);
    processor.prepareToPlay(48000.0, 512);
    processor.midiLearn.bindCC(74, processor.midiLearn.indexOf("cutoff"));

    constexpr int numBlocks = 480;
    const int sizes[] = { 512, 512, 333, 1, 0, 512, 2048, 64 };

    // Everything the host would hand over, built before counting starts.
    juce::AudioBuffer<float> stereo(2, 2048), mono(1, 2048);
    std::vector<juce::MidiBuffer> midi((size_t) numBlocks);
    for (int block = 0; block < numBlocks; ++block)
    {
        auto& m = midi[(size_t) block];
        const int note = 36 + (block * 7) % 60;
        m.addEvent(juce::MidiMessage::noteOn(1 + block % 16, note, 0.9f), 0);
        m.addEvent(juce::MidiMessage::pitchWheel(1, (block * 977) % 16384), 3);
        m.addEvent(juce::MidiMessage::controllerEvent(1, 74, block % 128), 5);
        m.addEvent(juce::MidiMessage::controllerEvent(2, 1, (block * 3) % 128), 6);
        m.addEvent(juce::MidiMessage::controllerEvent(1, 64, (block / 20) % 2 == 0 ? 0 : 127), 7);
        m.addEvent(juce::MidiMessage::channelPressureChange(1, block % 128), 8);
        if (block >= 24)
            m.addEvent(juce::MidiMessage::noteOff(1 + (block - 24) % 16, 36 + ((block - 24) * 7) % 60), 10);
        if (block % 97 == 0)
            m.addEvent(juce::MidiMessage::allNotesOff(1), 20);
    }

    auto& parameters = processor.getParameters();
    auto* oscModel = processor.apvts.getParameter("oscModel");
    auto* filterSlope = processor.apvts.getParameter("filterSlope");
    auto* voiceCount = processor.apvts.getParameter("voiceCount");
    Sequence values;
    const long before = allocations.load();
    {
        Counting scope;
        for (int block = 0; block < numBlocks; ++block)
        {
            for (auto* p : parameters)
                p->setValueNotifyingHost(values.next());
            oscModel->setValueNotifyingHost(oscModel->convertTo0to1((float) ((block / 8) % 4)));
            filterSlope->setValueNotifyingHost(filterSlope->convertTo0to1((float) ((block / 32) % 2)));
            voiceCount->setValueNotifyingHost(1.0f);

            playhead.info.setBpm(block % 50 == 0 ? std::numeric_limits<double>::quiet_NaN() : 100.0 + block % 60);
            playhead.info.setPpqPosition(block * 0.5);
            playhead.info.setIsPlaying(block % 3 != 0);

            const int n = sizes[(size_t) block % std::size(sizes)];
            auto& target = block % 5 == 4 ? mono : stereo;
            juce::AudioBuffer<float> view(target.getArrayOfWritePointers(), target.getNumChannels(), n);
            if (block % 40 == 39)
                processor.processBlockBypassed(view, midi[(size_t) block]);
            else
                processor.processBlock(view, midi[(size_t) block]);
        }
    }
    EXPECT_EQ(allocations.load() - before, 0);
    EXPECT_GT(processor.diag.meterPeak.load(), 0.0f);
}
