/*
 * Builds the generic mixer table at compile time from the four-lane kernels, and on x86 refers to
 * the AVX2 and AVX-512 tables built in their own files. isSupported asks the processor through the
 * compiler's CPU builtins, get maps an instruction set to its table (only generic off x86), and
 * getBest asks once, widest first, and caches the answer.
 */
#include "VoiceMixer.h"

#include "ArcTangent.h"

// The x86-64 baseline version: SSE2, four floats to a vector.
#define KESTRO_MIXER_LANES 4
#include "VoiceMixerKernels.h"
#undef KESTRO_MIXER_LANES

#if defined (__x86_64__) || defined (__i386__)
 #define KESTRO_MIXER_X86 1
// Built with their own instruction sets in VoiceMixerAvx2.cpp and VoiceMixerAvx512.cpp.
extern const VoiceMixer voiceMixerAvx2;
extern const VoiceMixer voiceMixerAvx512;
#else
 #define KESTRO_MIXER_X86 0
#endif

namespace
{
    // Being constexpr, the table is filled in at compile time, so it is ready even for callers
    // that run during static initialisation.
    constexpr VoiceMixer voiceMixerGeneric = makeVoiceMixer (VoiceMixer::InstructionSet::generic);
}

bool VoiceMixer::isSupported (InstructionSet instructionSet) noexcept
{
   #if KESTRO_MIXER_X86
    // libgcc's answers also ask the operating system whether it keeps the wider
    // registers across task switches.
    __builtin_cpu_init();

    switch (instructionSet)
    {
        case InstructionSet::generic:
            return true;

        case InstructionSet::avx2:
            return __builtin_cpu_supports ("avx2");

        case InstructionSet::avx512:
            // The AVX-512 version is compiled for all four of these subsets, so a processor
            // lacking any one of them gets false.
            return __builtin_cpu_supports ("avx512f") && __builtin_cpu_supports ("avx512vl")
                && __builtin_cpu_supports ("avx512dq") && __builtin_cpu_supports ("avx512bw");
    }

    // Reached only by a value outside the enumeration.
    return false;
   #else
    return instructionSet == InstructionSet::generic;
   #endif
}

const VoiceMixer& VoiceMixer::get (InstructionSet instructionSet) noexcept
{
   #if KESTRO_MIXER_X86
    switch (instructionSet)
    {
        // Falls through to the generic table, which is also what every value gets off x86.
        case InstructionSet::generic: break;
        case InstructionSet::avx2:    return voiceMixerAvx2;
        case InstructionSet::avx512:  return voiceMixerAvx512;
    }
   #endif

    return voiceMixerGeneric;
}

const VoiceMixer& VoiceMixer::getBest() noexcept
{
    // A function-local static: the lambda runs once, with thread-safe initialisation, and later
    // calls return the same reference.
    static const VoiceMixer& best = []() -> const VoiceMixer&
    {
        const InstructionSet preferred[] = { InstructionSet::avx512, InstructionSet::avx2 };

        for (auto instructionSet : preferred)
            if (isSupported (instructionSet))
                return get (instructionSet);

        return voiceMixerGeneric;
    }();

    return best;
}

const char* VoiceMixer::getName (InstructionSet instructionSet) noexcept
{
    switch (instructionSet)
    {
        case InstructionSet::generic: return "x86-64 baseline (SSE2)";
        case InstructionSet::avx2:    return "AVX2";
        case InstructionSet::avx512:  return "AVX-512";
    }

    return "";
}
