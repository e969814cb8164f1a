#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace juce
{

/** What the framework's XML parser (juce::XmlDocument) may be given, and a
    parse of such a text whose time grows with the text's length alone.

    The parser trusts its input in ways that a hostile text turns into a crash,
    a hang or a read past the end; isSafeToParse lets through only texts that it
    reads safely and whole (the rules, each against one fault of the parser, are
    listed in the source). Both the saved state's reader and the sample loader,
    for the XML that WAV files carry, ask it first.

    And the parser stores every attribute name in the framework's global string
    pool, a sorted array that moves a pointer per name already there for each
    new one: a text of 100,000 attributes of different names takes seconds. parse
    reads the attributes itself and hands the parser the text without them.
*/
class XmlTextScreen
{
public:
    /** Whether the framework's XML parser reads this text safely and whole. */
    static bool isSafeToParse (const char* text, size_t numBytes);

    /** Whether the bytes are UTF-8 in their shortest forms, up to U+10FFFF. The
        three bytes of a surrogate count, as the framework's strings hold one. */
    static bool isUtf8 (const char* text, size_t numBytes);

    /** The length of the UTF-8 sequence at `at` (one to four bytes), or 0 where
        none begins, by the same measure as isUtf8. */
    static size_t utf8SequenceLength (const uint8* at, const uint8* end);

    /** A parsed document: its root element, without attributes, and the root's
        attributes in the order of the text, names and values as the parser
        would give them. */
    struct Document
    {
        std::unique_ptr<XmlElement> root;
        std::vector<std::pair<String, String>> rootAttributes;
    };

    /** The document of a text that passes isSafeToParse and whose every start
        tag holds attributes of the plain form: an ASCII name (letters, digits,
        '_', '-', ':', '.'), an '=', a quoted value. Nothing otherwise, even
        where the framework's parser would read part of the text: it stops at an
        unquoted value without a word, and takes other letters as names only in
        some locales. Its time and memory grow linearly with the text. */
    static std::optional<Document> parse (const char* text, size_t numBytes);
};

} // namespace juce
