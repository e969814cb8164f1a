#include "PlatformFonts.h"

#include <fontconfig/fontconfig.h>

#include <memory>

namespace
{
    struct PatternDeleter
    {
        void operator() (FcPattern* pattern) const noexcept { FcPatternDestroy (pattern); }
    };

    using Pattern = std::unique_ptr<FcPattern, PatternDeleter>;

    /** The families of fontconfig's best match for a family name, in the order
        fontconfig gives them (the face's own family first). */
    juce::StringArray matchFamilies (const juce::String& wanted)
    {
        juce::StringArray families;

        Pattern pattern (FcPatternCreate());

        if (pattern == nullptr
             || ! FcPatternAddString (pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*> (wanted.toRawUTF8())))
            return families;

        // The current configuration, loaded on first use and shared with
        // everything else in the process that uses fontconfig.
        if (! FcConfigSubstitute (nullptr, pattern.get(), FcMatchPattern))
            return families;

        FcDefaultSubstitute (pattern.get());

        FcResult result = FcResultNoMatch;
        Pattern match (FcFontMatch (nullptr, pattern.get(), &result));

        if (match == nullptr || result != FcResultMatch)
            return families;

        FcChar8* family = nullptr;

        for (int i = 0; FcPatternGetString (match.get(), FC_FAMILY, i, &family) == FcResultMatch; ++i)
            families.add (juce::String::fromUTF8 (reinterpret_cast<const char*> (family)));

        return families;
    }
}

juce::String PlatformFonts::getFamilyStandingInFor (const juce::String& wanted)
{
    // The framework reads the font folders itself and finds a face only by its
    // exact family name; whatever is named here must be one of its families.
    const auto installed = juce::Font::findAllTypefaceNames();

    if (installed.contains (wanted))
        return wanted;

    for (const auto& family : matchFamilies (wanted))
        if (installed.contains (family))
            return family;

    return {};
}
