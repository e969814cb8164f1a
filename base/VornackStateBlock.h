#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <memory>

namespace juce
{

/** The saved state's block: one "settings" element in the framework's binary
    XML wrapper (the bytes "VC2!", the text's length, the one-line XML text and a
    zero byte).

    The writer leaves out what the reader could not bring back, so a block that
    this plug-in saved always loads again. The reader hands the framework's XML
    parser only texts that it reads safely and whole; anything else is no block.
*/
class VornackStateBlock
{
public:
    VornackStateBlock();

    /** Sets an attribute of the element: in place of one of the same name, or
        appended. A name that the reader could not read back in every locale is
        left out, and the value is stored as a block carries it (see
        getWritableValue). */
    void setAttribute (const String& name, const String& value);

    /** Replaces the block's bytes with the wrapper around the element's text. */
    void writeTo (MemoryBlock& destData) const;

    /** The element of a state block, or nothing when the block holds none that
        the framework's parser reads safely. Only the block's own bytes are read:
        the text is the length field's bytes, or fewer where the block or a zero
        byte ends it. */
    static std::unique_ptr<XmlElement> read (const void* data, int sizeInBytes);

    /** Whether a setting of this name can be written: one or more ASCII letters,
        digits, '_', '-', ':' and '.'. The framework's parser reads those as a name
        in every locale; other letters only where the host's locale calls them
        letters, and any other character makes the whole block unreadable. */
    static bool isWritableName (StringRef name);

    /** A value as a block carries it. Every character from 1 to 0x10FFFF is kept,
        lone surrogates, non-characters and control characters included, since
        the reader brings each back; bytes of the string that are no such
        character (the framework's strings can hold broken UTF-8, for example
        from a file name that was not UTF-8) become U+FFFD. */
    static String getWritableValue (const String& value);

    /** Whether the framework's XML parser reads this text safely and whole. The
        rules, each against one fault of the parser, are listed in the source. */
    static bool isSafeToParse (const char* text, size_t numBytes);

private:
    XmlElement element;

    JUCE_LEAK_DETECTOR (VornackStateBlock)
};

} // namespace juce
