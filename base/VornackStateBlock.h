#pragma once

#include "XmlTextScreen.h"

#include <juce_core/juce_core.h>

#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace juce
{

/** The saved state's block: one "settings" element in the framework's binary
    XML wrapper (the bytes "VC2!", the text's length, the one-line XML text and a
    zero byte).

    The writer leaves out what the reader could not bring back, so a block that
    this plug-in saved always loads again. The reader hands the framework's XML
    parser only texts that it reads safely and whole; anything else is no block.

    Both take time in proportion to the block's size: the writer writes the text
    itself, exactly as the framework's XML writer would, rather than have an
    element search its attributes for each one it sets; the reader reads the
    attributes itself (XmlTextScreen::parse).
*/
class VornackStateBlock
{
public:
    VornackStateBlock();

    /** Sets an attribute of the element: in place of one of the same name, or
        appended, in time that grows with the logarithm of their number. A name that the reader could not read back in every locale is
        left out, and the value is stored as a block carries it (see
        getWritableValue). */
    void setAttribute (const String& name, const String& value);

    /** Replaces the block's bytes with the wrapper around the element's text. */
    void writeTo (MemoryBlock& destData) const;

    /** The document of a state block (its root element and the root's
        attributes, see XmlTextScreen::parse), or nothing when the block holds
        none that the framework's parser reads safely. Only the block's own bytes
        are read: the text is the length field's bytes, or fewer where the block
        or a zero byte ends it. */
    static std::optional<XmlTextScreen::Document> read (const void* data, int sizeInBytes);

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

private:
    std::vector<std::pair<String, String>> attributes;   // in the order they were first set
    /** Orders names by their UTF-8 bytes: the order of their characters, found
        without decoding them. */
    struct ByBytes
    {
        bool operator() (const String& a, const String& b) const noexcept;
    };

    std::map<String, size_t, ByBytes> positions;   // name to index in attributes

    JUCE_LEAK_DETECTOR (VornackStateBlock)
};

} // namespace juce
