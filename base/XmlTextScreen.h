#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>

namespace juce
{

/** Tells whether an XML text is safe to hand to the framework's XML parser.

    The parser trusts its input in ways that a hostile text can turn into a
    crash or a hang: it recurses once per nesting level (a text of thousands of
    nested elements exhausts the calling thread's stack), it can loop for ever on
    a processing instruction among an element's children, its UTF-8 stepping
    trusts a sequence's first byte, and it reads malformed character references
    past the end of its text. A text passes when it is valid UTF-8, nests no
    deeper than the limit, holds no processing instruction after a leading
    declaration, no '&' but the five named references and decimal or
    hexadecimal references to characters other than zero and the surrogates,
    and ends, after white space, with a '>' (or is empty).
*/
class XmlTextScreen
{
public:
    /** Element levels a text may have. */
    static constexpr int maximumNesting = 64;

    /** True when the text, `size` bytes, passes every check above. */
    static bool isSafeToParse (const char* text, size_t size);

    /** True when elements in the text nest deeper than the limit. The count errs
        on the deep side: only start tags with their quoted values, end tags,
        comments, CDATA sections, declarations and processing instructions are
        told apart. */
    static bool nestsDeeperThan (const char* text, size_t size, int limit);

    /** Whether a "<?" follows the document's leading declaration. */
    static bool holdsLaterProcessingInstruction (const char* text, size_t size);

    /** Whether every '&' of the text begins a reference a writer could have made. */
    static bool holdsOnlyPlainReferences (const char* text, size_t size);
};

} // namespace juce
