#pragma once

/** The vector steps of a voice's rendering, over a run of samples.

    Reading: the sound at each read position of the run, by linear
    interpolation, per channel:
        i = (int) position, a = (float) (position - i)
        x = a * in[i + 1] + (1 - a) * in[i]

    Mixing: the envelope's output for the level of each sample, the left and
    right gains, and the sum into the output channels. Per sample, with e the
    output of the curve for the sample's level:
        l = left  * (e * leftGain)
        r = right * (e * rightGain)
    then l and r are added to output channels 0 and 1, or (r + l) * 0.5 to
    channel 0 of a mono output. The results are bit for bit those of the
    envelope's getOutputForLevel and the voice's plain per-sample arithmetic.

    The wider versions read a run's samples from a window of the sound loaded
    whole and picked apart in registers, where the read positions of a vector
    lie close enough together; otherwise sample by sample.

    It comes in one version per instruction set, all built into every module:
    the x86-64 baseline ("generic"), AVX2 and AVX-512. The best one that the
    processor runs is chosen once, when first asked for, from
    __builtin_cpu_supports; no part of the build assumes more than the baseline.
    Every version gives the same bits.

    Audio thread: no allocation, no locks, no state.
*/
class VoiceMixer
{
public:
    enum class InstructionSet
    {
        generic,
        avx2,
        avx512
    };

    static constexpr int numInstructionSets = 3;

    /** One run of samples; every pointer covers numSamples values. */
    struct Run
    {
        const float* levels = nullptr;  // the envelope's level of each sample
        const float* left = nullptr;    // the sound at each sample, before envelope and gain
        const float* right = nullptr;   // the same as left for a mono sound
        float* out0 = nullptr;          // output channel 0 at the run's first sample
        float* out1 = nullptr;          // output channel 1, or null for a mono output
        float leftGain = 0.0f;
        float rightGain = 0.0f;
        int numSamples = 0;
    };

    using Function = void (*) (const Run&) noexcept;

    /** The read positions of one run and where their samples go. */
    struct Read
    {
        const float* in0 = nullptr;       // the sound's channel 0
        const float* in1 = nullptr;       // its channel 1, or null for a mono sound
        int numHeld = 0;                  // the samples held per channel
        const double* positions = nullptr; // each at least 0 and at most numHeld - 2
        float* left = nullptr;
        float* right = nullptr;           // unused for a mono sound
        int numSamples = 0;
    };

    using ReadFunction = void (*) (const Read&) noexcept;

    /** Reads the sound at the positions of a run. */
    void read (const Read& r) const noexcept
    {
        readFunctions[r.in1 != nullptr ? 1 : 0] (r);
    }

    /** Shapes and mixes a run under a curve type (0 "Log", 1 "1/x", any other "Atan"). */
    void mix (int curveType, const Run& run) const noexcept
    {
        const auto curve = curveType == 0 ? 0 : (curveType == 1 ? 1 : 2);
        functions[curve][run.out1 != nullptr ? 1 : 0] (run);
    }

    /** True when this processor (and its operating system) runs the version. */
    static bool isSupported (InstructionSet) noexcept;

    /** The version for an instruction set; check isSupported first. */
    static const VoiceMixer& get (InstructionSet) noexcept;

    /** The best version that this processor runs, chosen once. */
    static const VoiceMixer& getBest() noexcept;

    static const char* getName (InstructionSet) noexcept;

    InstructionSet instructionSet;
    Function functions[3][2];     // [curve: "Log", "1/x", "Atan"][output: mono, stereo]
    ReadFunction readFunctions[2]; // [sound: mono, stereo]
};
