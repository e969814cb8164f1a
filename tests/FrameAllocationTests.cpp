// Counts every heap allocation made on the testing thread while counting is on,
// so the tests can show that a prepared per-frame frame allocates nothing. The C
// library's allocation functions are replaced for the whole executable (the
// framework's buffers use malloc directly), and so are the global forms of
// operator new, which this executable sends through the same malloc.

#include "AudioProcessorVornack.h"
#include "SampleFileFixture.h"
#include "VornackKestrophonicAudioProcessor.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <new>

// The C library's own allocation entry points. The replacements below forward to these so that
// they never call themselves.
extern "C"
{
    void* __libc_malloc (std::size_t);
    void* __libc_calloc (std::size_t, std::size_t);
    void* __libc_realloc (void*, std::size_t);
    void* __libc_memalign (std::size_t, std::size_t);
    void __libc_free (void*);
}

namespace
{
    // Each thread has its own copy of these, so turning counting on only counts allocations made
    // on that same thread. Work done on other threads meanwhile never adds to the totals.
    thread_local bool counting = false;
    thread_local long allocations = 0;
    thread_local long frees = 0;

    // Runs inside malloc itself, so it does nothing but bump a plain per-thread counter.
    inline void noteAllocation() noexcept
    {
        if (counting)
            ++allocations;
    }
}

extern "C"
{
    // Each replacement counts first and then forwards. realloc counts as one allocation whether it
    // grows, shrinks or starts from a null pointer.
    void* malloc (std::size_t size)                   { noteAllocation(); return __libc_malloc (size); }
    void* calloc (std::size_t count, std::size_t size) { noteAllocation(); return __libc_calloc (count, size); }
    void* realloc (void* p, std::size_t size)         { noteAllocation(); return __libc_realloc (p, size); }
    // A free of null is not counted. Frees are kept apart from allocations, so a test can require
    // that a step neither allocates nor releases memory.
    void free (void* p)                               { if (counting && p != nullptr) ++frees; __libc_free (p); }
    void* memalign (std::size_t alignment, std::size_t size) { noteAllocation(); return __libc_memalign (alignment, size); }
    // aligned_alloc takes the same aligned path as memalign, so each call counts once.
    void* aligned_alloc (std::size_t alignment, std::size_t size) { noteAllocation(); return __libc_memalign (alignment, size); }

    // Counted even if the allocation fails. Returns 0 on success and ENOMEM when the aligned
    // allocation gives null.
    int posix_memalign (void** result, std::size_t alignment, std::size_t size)
    {
        noteAllocation();
        *result = __libc_memalign (alignment, size);
        return *result != nullptr ? 0 : ENOMEM;
    }
}

// Sends every throwing new through the replaced malloc, so C++ allocations are counted as well. A
// zero-size request asks for one byte, so the result is never null on success.
void* operator new (std::size_t size)
{
    if (auto* p = std::malloc (size == 0 ? 1 : size))
        return p;

    throw std::bad_alloc();
}

// The array forms reuse the throwing path. The nothrow forms return null on failure instead of
// throwing.
void* operator new[] (std::size_t size)                         { return operator new (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept   { return std::malloc (size == 0 ? 1 : size); }
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept { return std::malloc (size == 0 ? 1 : size); }
// Every delete form ends in the replaced free, matching the fact that every new form here
// allocates through malloc or memalign.
void operator delete (void* p) noexcept                         { std::free (p); }
void operator delete[] (void* p) noexcept                       { std::free (p); }
void operator delete (void* p, std::size_t) noexcept            { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept          { std::free (p); }

// Over-aligned new goes through the replaced memalign, so these allocations are counted too.
void* operator new (std::size_t size, std::align_val_t alignment)
{
    if (auto* p = ::memalign ((std::size_t) alignment, size == 0 ? 1 : size))
        return p;

    throw std::bad_alloc();
}

void* operator new[] (std::size_t size, std::align_val_t alignment)   { return operator new (size, alignment); }
void operator delete (void* p, std::align_val_t) noexcept              { std::free (p); }
void operator delete[] (void* p, std::align_val_t) noexcept            { std::free (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept   { std::free (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }

namespace
{

/** Counts allocations made between its construction and `stop`. */
class AllocationCount
{
public:
    // Resets both counters before turning counting on, so each instance starts from zero. The
    // counters are per thread, so two live instances on one thread share their totals.
    AllocationCount()  { allocations = 0; frees = 0; counting = true; }
    // Turns counting off even if stop was never called, so later allocations on this thread are
    // never counted.
    ~AllocationCount() { counting = false; }

    // Counting stops before the total is returned, so the assertions that follow do not add to it.
    long stop() { counting = false; return allocations; }

    /** The frees counted so far (after stop, those up to it). */
    long freed() const { return frees; }
};

/** A product that keeps the base processing and allocates nothing in its hooks. */
class QuietProduct : public juce::AudioProcessorVornack
{
public:
    QuietProduct()
    {
        addParameter (new juce::AudioParameterFloat (juce::ParameterID ("gain", 1), "Gain", 0.0f, 1.0f, 0.5f));
    }

    const juce::String getName() const override { return "Quiet"; }
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }

    // Counts each call, so a test can check how many updates the base class ran.
    void updateParameters() override { gain = getParameters()[0]->getValue(); ++updates; }
    // Counts every frame the hook sees. At oversampling factor f each host sample yields f frames.
    std::pair<float, float> processStereoSample (std::pair<float, float> f) override
    {
        ++frames;
        return { f.first * gain, f.second * gain };
    }

    float gain = 0.0f;
    long updates = 0;
    long frames = 0;
};

void* volatile keptAllocation = nullptr;

TEST (FrameAllocation, TheCounterSeesAllocations)
{
    // Kept in a volatile, so the compiler cannot leave the allocations out.
    {
        AllocationCount count;
        // A new int passes through the replaced operator new into malloc, so exactly one count is
        // expected.
        keptAllocation = new int (3);
        const auto counted = count.stop();
        delete static_cast<int*> (keptAllocation);
        EXPECT_EQ (counted, 1);
    }
    {
        AllocationCount count;
        // HeapBlock allocates with malloc directly, which shows the C-level replacements catch
        // framework buffers.
        juce::HeapBlock<float> viaMalloc (64);
        keptAllocation = viaMalloc.get();
        EXPECT_EQ (count.stop(), 1);
    }
    {
        AllocationCount count;
        // An audio buffer may allocate more than once, so the test only requires at least one
        // count.
        juce::AudioBuffer<float> buffer (2, 128);
        keptAllocation = buffer.getWritePointer (0);
        EXPECT_GE (count.stop(), 1);
    }
}

TEST (FrameAllocation, PreparedFrameAllocatesNothingPerBlock)
{
    // factor is the oversampling factor and outputs the output bus width. channels and blockSize
    // give the shape of the buffer handed over, and announced is the size passed to prepareToPlay.
    struct Case { int factor; int outputs; int channels; int blockSize; int announced; };
    const std::vector<Case> cases {
        { 1, 2, 2, 512, 512 },
        { 1, 1, 1, 64, 64 },
        { 2, 2, 2, 512, 512 },
        { 16, 2, 2, 256, 256 },
        { 4, 1, 2, 100, 128 },   // a mono output of a stereo buffer, a short block
        { 2, 2, 2, 1000, 64 },   // a block longer than announced runs in passes
    };

    for (const auto& c : cases)
    {
        QuietProduct p;
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (juce::AudioChannelSet::stereo());
        layout.outputBuses.add (juce::AudioChannelSet::canonicalChannelSet (c.outputs));
        ASSERT_TRUE (p.setBusesLayout (layout));

        p.prepareToPlay (48000.0, c.announced);
        // The factor is set after preparing, so the oversampler is built during the first
        // processBlock. That is why the first block runs outside counting.
        p.oversamplingFactor = c.factor;

        juce::AudioBuffer<float> buffer (c.channels, c.blockSize);
        juce::MidiBuffer midi;
        auto* parameter = p.getParameters()[0];

        // The first block builds the oversampler; that may allocate.
        buffer.clear();
        p.processBlock (buffer, midi);
        const auto updatesBefore = p.updates;

        long counted = 0;

        for (int block = 0; block < 50; ++block)
        {
            for (int i = 0; i < c.blockSize; ++i)
                for (int ch = 0; ch < c.channels; ++ch)
                    buffer.setSample (ch, i, (float) ((i * 7 + ch) % 13) * 0.1f - 0.6f);

            // The parameter changes at blocks 0, 10, 20, 30 and 40. These five changes must give
            // exactly five updates.
            if (block % 10 == 0)
                parameter->setValueNotifyingHost ((float) block / 50.0f);

            // Only processBlock is counted. Filling the buffer and notifying the host of a change
            // happen before counting starts.
            AllocationCount count;
            p.processBlock (buffer, midi);
            counted += count.stop();
        }

        EXPECT_EQ (counted, 0) << "factor " << c.factor << ", block " << c.blockSize;
        // 51 blocks, the warm-up one included, times host samples times factor. For example,
        // factor 16 with 256-sample blocks gives 51 × 256 × 16 = 208,896 frames.
        EXPECT_EQ (p.frames, 51L * c.blockSize * c.factor) << "factor " << c.factor;
        EXPECT_EQ (p.updates - updatesBefore, 5) << "factor " << c.factor;
    }
}

TEST (InstrumentAllocation, BlocksThatPlayNotesAllocateNothing)
{
    SampleFileFixture files;
    const auto mono = files.writeWav ("mono.wav", 44100.0, 1, 44100).getFullPathName();
    const auto stereo = files.writeWav ("stereo.wav", 48000.0, 2, 4800).getFullPathName();

    for (int curve : { 0, 1, 2 })
    {
        VornackKestrophonicAudioProcessor p;
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (juce::AudioChannelSet::disabled());
        layout.outputBuses.add (juce::AudioChannelSet::stereo());
        ASSERT_TRUE (p.setBusesLayout (layout));
        // Both paths in one newline-separated setting. The load runs during the first block,
        // outside counting.
        p.setSetting ("filenames", mono + "\n" + stereo);
        p.prepareToPlay (48000.0, 256);
        // Each pass sets parameter 6 to 0, 1/9 or 2/9.
        p.params[6]->setValueNotifyingHost ((float) curve / 9.0f);

        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        midi.ensureSize (4096);

        // The first block runs the requested load, which may allocate.
        p.processBlock (buffer, midi);
        ASSERT_EQ (p.synth.getNumSounds(), 2);

        long counted = 0;
        bool sounded = false;

        for (int block = 0; block < 60; ++block)
        {
            midi.clear();
            // Six note-ons per block at offsets 0 to 200 in steps of 40, with velocities from 0.2
            // to 0.7 and notes spread modulo 126. For example, block 1, k 0 plays note 7. One
            // note-off follows at offset 200.
            for (int k = 0; k < 6; ++k)
                midi.addEvent (juce::MidiMessage::noteOn (1, (block * 7 + k * 13) % 126, 0.2f + 0.1f * (float) k), k * 40);
            midi.addEvent (juce::MidiMessage::noteOff (1, (block * 5) % 126), 200);
            buffer.clear();

            AllocationCount count;
            p.processBlock (buffer, midi);
            // The sound-parameter update is counted too, as part of the per-block work.
            p.updateSoundParameters();
            counted += count.stop();

            // Without this, a silent run would meet the zero-allocation check trivially.
            sounded = sounded || buffer.getMagnitude (0, 256) > 0.0f;
        }

        EXPECT_TRUE (sounded) << "curve " << curve;
        EXPECT_EQ (counted, 0) << "curve " << curve;
    }
}

TEST (InstrumentAllocation, TheSoundListChangesUnderTheLockWithoutAllocatingOrFreeing)
{
    // What the loader does under the synthesiser's lock: swap the whole list
    // for an empty one with room for every sound a load adds, then add the new
    // sounds one by one. Neither may allocate, free or release anything.
    struct PlainSound : juce::SynthesiserSound
    {
        bool appliesToNote (int) override    { return true; }
        bool appliesToChannel (int) override { return true; }
    };

    SampleSynthesiser synth;
    std::vector<juce::SynthesiserSound::Ptr> old, fresh;

    for (int i = 0; i < 5; ++i)
    {
        old.push_back (new PlainSound());
        synth.addSound (old.back());
    }

    // The new sounds are created before counting, as a loader would prepare them outside the lock.
    for (int i = 0; i < VornackKestrophonicAudioProcessor::maxLoadedSounds; ++i)
        fresh.push_back (new PlainSound());

    juce::ReferenceCountedArray<juce::SynthesiserSound> replacement;
    // Reserving room for the largest load means the adds after the swap never grow the
    // synthesiser's array.
    replacement.ensureStorageAllocated (VornackKestrophonicAudioProcessor::maxLoadedSounds);

    AllocationCount count;
    // The synthesiser takes the reserved empty array, and the old list with its five sounds moves
    // into replacement. Those sounds are released only when replacement goes away, outside
    // counting.
    synth.swapSounds (replacement);

    for (auto& sound : fresh)
        synth.addSound (sound);

    EXPECT_EQ (count.stop(), 0);
    EXPECT_EQ (count.freed(), 0);

    ASSERT_EQ (synth.getNumSounds(), VornackKestrophonicAudioProcessor::maxLoadedSounds);
    ASSERT_EQ (replacement.size(), 5) << "the old sounds, released after the lock";

    // A count of 2 shows that no old sound lost its last reference during the counted part.
    for (auto& sound : old)
        EXPECT_EQ (sound->getReferenceCount(), 2) << "held by the test and the swapped-out list";
}

} // namespace
