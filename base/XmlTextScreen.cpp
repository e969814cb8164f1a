#include "XmlTextScreen.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace juce
{

namespace
{
    /** The length of the UTF-8 sequence at `at`, or 0 where none begins: one to
        four bytes in their shortest form, up to U+10FFFF. A surrogate's three
        bytes count, as that is how the framework's strings hold a lone one. */
    size_t sequenceLength (const uint8* at, const uint8* end)
    {
        const auto lead = *at;

        if (lead < 0x80)
            return 1;

        size_t length = 0;
        uint8 low = 0x80, high = 0xbf; // the range of the second byte

        if (lead >= 0xc2 && lead <= 0xdf)       length = 2;
        else if (lead == 0xe0)                  { length = 3; low = 0xa0; }
        else if (lead >= 0xe1 && lead <= 0xef)  length = 3;
        else if (lead == 0xf0)                  { length = 4; low = 0x90; }
        else if (lead >= 0xf1 && lead <= 0xf3)  length = 4;
        else if (lead == 0xf4)                  { length = 4; high = 0x8f; }
        else                                    return 0;

        if ((size_t) (end - at) < length || at[1] < low || at[1] > high)
            return 0;

        for (size_t i = 2; i < length; ++i)
            if ((at[i] & 0xc0) != 0x80)
                return 0;

        return length;
    }

    /** The ASCII characters that the framework's parser reads as part of a name in
        every locale. */
    bool isPortableNameCharacter (juce_wchar c)
    {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
                || c == '_' || c == '-' || c == ':' || c == '.';
    }

    /** White space to the parser in every locale. */
    bool isSpace (char c)
    {
        return c == ' ' || (c >= 9 && c <= 13);
    }

    bool startsWith (const char* at, const char* end, const char* prefix)
    {
        const auto length = std::strlen (prefix);
        return (size_t) (end - at) >= length && std::memcmp (at, prefix, length) == 0;
    }

    /** Past the first `terminator` from `at`, or nullptr where there is none. */
    const char* skipPast (const char* at, const char* end, const char* terminator)
    {
        const auto length = std::strlen (terminator);
        const auto* found = std::search (at, end, terminator, terminator + length);
        return found == end ? nullptr : found + length;
    }

    //==============================================================================
    // The reader's rules, each against one fault of the framework's XML parser
    // (juce::XmlDocument). isSafeToParse applies them in one pass over the text.

    /** Elements nested deeper than this: the parser reads and frees child
        elements recursively, and thousands of levels exhaust the stack. */
    constexpr int maximumNesting = 64;

    /** Bytes that are no UTF-8, overlong forms included: the parser steps through
        a sequence by its first byte, past the end of a text cut inside one, and
        reads an overlong '<', '&' or quote as that character, which no byte shows. */
    bool isUtf8Between (const char* text, const char* end)
    {
        const auto* at = reinterpret_cast<const uint8*> (text);
        const auto* stop = reinterpret_cast<const uint8*> (end);

        while (at < stop)
        {
            const auto length = sequenceLength (at, stop);

            if (length == 0)
                return false;

            at += length;
        }

        return true;
    }

    /** Past the reference at `at` (an '&'), or nullptr unless it is one of the five
        named ones or a plain numeric one to a character from 1 to 0x10FFFF: the
        parser reads a malformed reference past the end of its text, expands a
        document type's entities into markup (and into themselves, without end),
        and stores characters beyond U+10FFFF as bytes that are no UTF-8. */
    const char* skipReference (const char* at, const char* end)
    {
        ++at;

        for (auto* named : { "amp;", "lt;", "gt;", "quot;", "apos;" })
            if (startsWith (at, end, named))
                return at + std::strlen (named);

        if (at == end || *at != '#')
            return nullptr;

        const bool hex = ++at != end && *at == 'x';

        if (hex)
            ++at;

        uint32 code = 0;
        int digits = 0;

        for (; at != end && *at != ';'; ++at)
        {
            const auto digit = hex ? CharacterFunctions::getHexDigitValue ((juce_wchar) (uint8) *at)
                                   : (*at >= '0' && *at <= '9' ? *at - '0' : -1);

            if (digit < 0 || ++digits > (hex ? 6 : 7))
                return nullptr;

            code = code * (hex ? 16u : 10u) + (uint32) digit;
        }

        if (at == end || digits == 0 || code == 0 || code > 0x10ffff)
            return nullptr;

        return at + 1;
    }

    /** Past the white space, comments and further processing instructions after a
        processing instruction among an element's children, or nullptr unless a
        '<' ends them: where text follows, the parser loops for ever. */
    const char* skipToMarkupAfterInstruction (const char* at, const char* end)
    {
        for (;;)
        {
            while (at != end && isSpace (*at))
                ++at;

            if (at == end)
                return nullptr;

            if (startsWith (at, end, "<!--"))   at = skipPast (at + 4, end, "-->");
            else if (startsWith (at, end, "<?")) at = skipPast (at + 2, end, "?>");
            else                                return *at == '<' ? at : nullptr;

            if (at == nullptr)
                return nullptr;
        }
    }

    /** Past a document type declaration, its end found as the parser finds it, by
        counting '<' and '>' (no entity it declares is ever expanded: the
        references rule lets none be named). */
    const char* skipDocumentType (const char* at, const char* end)
    {
        for (int open = 1; at != end; ++at)
        {
            if (*at == '<')
                ++open;
            else if (*at == '>' && --open == 0)
                return at + 1;
        }

        return nullptr;
    }

    /** Whether a '<' followed by this byte starts a tag for the parser. */
    bool beginsName (char c)
    {
        return isPortableNameCharacter ((juce_wchar) (uint8) c) || (uint8) c >= 0x80;
    }

    /** Past a start tag whose name begins at `at`, or nullptr where it has no end,
        a reference in a value breaks the references rule, or a '<' or '&' stands
        outside its values: the parser skips comments and processing instructions
        inside a tag, so this scan would see references there that it does not. */
    const char* skipStartTag (const char* at, const char* end, bool& selfClosing)
    {
        char quote = 0;

        for (; at != end; ++at)
        {
            const auto c = *at;

            if (quote != 0)
            {
                if (c == quote)
                {
                    quote = 0;
                }
                else if (c == '&')
                {
                    at = skipReference (at, end);

                    if (at == nullptr)
                        return nullptr;

                    --at; // the loop steps past the reference's ';'
                }
            }
            else if (c == '"' || c == '\'')
            {
                quote = c;
            }
            else if (c == '>')
            {
                selfClosing = at[-1] == '/';
                return at + 1;
            }
            else if (c == '<' || c == '&')
            {
                return nullptr;
            }
        }

        return nullptr;
    }

    //==============================================================================
    // The attributes of a start tag, read as the parser reads them, for the
    // plain form only.

    /** Appends the character with this code to UTF-8 bytes, as the framework's
        strings encode it (a surrogate as three bytes). */
    void appendCharacter (std::string& bytes, juce_wchar character)
    {
        char encoded[8] = {};
        CharPointer_UTF8 writer (encoded);
        writer.write (character);
        bytes.append (encoded, (size_t) (writer.getAddress() - encoded));
    }

    /** Past a quoted value whose opening quote is at `at`, its text appended
        with its references read; nullptr where it has no closing quote. The
        screen has let through only the five named references and numeric ones
        to a character from 1 to 0x10FFFF. */
    const char* readQuotedValue (const char* at, const char* end, std::string& value)
    {
        const auto quote = *at++;

        while (at != end && *at != quote)
        {
            if (*at != '&')
            {
                const auto* run = at;

                while (at != end && *at != quote && *at != '&')
                    ++at;

                value.append (run, (size_t) (at - run));
                continue;
            }

            const struct { const char* name; char character; } named[] = {
                { "&amp;", '&' }, { "&lt;", '<' }, { "&gt;", '>' }, { "&quot;", '"' }, { "&apos;", '\'' }
            };

            const auto* known = std::find_if (std::begin (named), std::end (named),
                                              [at, end] (const auto& n) { return startsWith (at, end, n.name); });

            if (known != std::end (named))
            {
                value += known->character;
                at += std::strlen (known->name);
                continue;
            }

            if (end - at < 3 || at[1] != '#')
                return nullptr;

            at += 2;
            const bool hex = *at == 'x';
            at += hex ? 1 : 0;
            uint32 code = 0;

            for (; at != end && *at != ';'; ++at)
            {
                const auto digit = hex ? CharacterFunctions::getHexDigitValue ((juce_wchar) (uint8) *at)
                                       : (*at >= '0' && *at <= '9' ? *at - '0' : -1);

                if (digit < 0 || code > 0x10ffff)
                    return nullptr;

                code = code * (hex ? 16u : 10u) + (uint32) digit;
            }

            if (at == end || code == 0 || code > 0x10ffff)
                return nullptr;

            appendCharacter (value, (juce_wchar) code);
            ++at;
        }

        return at == end ? nullptr : at + 1;
    }

    /** Past the attributes of a start tag, from the end of its name: each an
        ASCII name, an '=' and a quoted value, with white space around the '=' and
        between them. nullptr where the tag holds anything else. */
    const char* readAttributes (const char* at, const char* end,
                                std::vector<std::pair<String, String>>& attributes, bool& selfClosing)
    {
        std::string value;

        for (;;)
        {
            while (at != end && isSpace (*at))
                ++at;

            if (at == end)
                return nullptr;

            if (*at == '>')
                return at + 1;

            if (*at == '/' && end - at > 1 && at[1] == '>')
            {
                selfClosing = true;
                return at + 2;
            }

            const auto* name = at;

            while (at != end && isPortableNameCharacter ((juce_wchar) (uint8) *at))
                ++at;

            if (at == name)
                return nullptr;

            const auto* nameEnd = at;

            while (at != end && isSpace (*at))
                ++at;

            if (at == end || *at != '=')
                return nullptr;

            ++at;

            while (at != end && isSpace (*at))
                ++at;

            if (at == end || (*at != '"' && *at != '\''))
                return nullptr;

            value.clear();
            at = readQuotedValue (at, end, value);

            if (at == nullptr)
                return nullptr;

            attributes.emplace_back (String (name, (size_t) (nameEnd - name)),
                                     String::fromUTF8 (value.data(), (int) value.size()));
        }
    }
}

//==============================================================================
/*  Where the parser reads what, and so where the rules apply: references only
    in attribute values and in text between tags; comments, CDATA sections and
    processing instructions it skips, as it skips the document type, and after
    the root element it reads nothing at all.

    Two more rules keep the scan and the parser in step. A '<' must begin a start
    tag, an end tag, a comment, a CDATA section, a processing instruction or,
    before the root, the document type (the parser fails on any other). And a
    text must end with the root element's end and hold only white space,
    comments and processing instructions after it: the parser returns the root
    of a text cut inside its start tag, and of one that goes on after it.
*/
bool XmlTextScreen::isSafeToParse (const char* text, size_t numBytes)
{
    const auto* end = text + numBytes;

    if (! isUtf8Between (text, end))
        return false;

    enum class Place { beforeRoot, insideRoot, afterRoot };
    auto place = Place::beforeRoot;
    auto documentTypeAllowed = true;
    int depth = 0;

    for (const auto* at = text; at != end;)
    {
        if (*at != '<')
        {
            if (place == Place::insideRoot)
                at = *at == '&' ? skipReference (at, end) : at + 1;
            else if (isSpace (*at))
                ++at;
            else
                return false;
        }
        else if (startsWith (at, end, "<!--"))
        {
            at = skipPast (at + 4, end, "-->");
        }
        else if (startsWith (at, end, "<?"))
        {
            at = skipPast (at + 2, end, "?>");

            if (at != nullptr && place == Place::insideRoot)
                at = skipToMarkupAfterInstruction (at, end);
        }
        else if (place == Place::insideRoot && startsWith (at, end, "<![CDATA["))
        {
            at = skipPast (at + 9, end, "]]>");
        }
        else if (place == Place::beforeRoot && documentTypeAllowed && startsWith (at, end, "<!DOCTYPE"))
        {
            at = skipDocumentType (at + 9, end);
            documentTypeAllowed = false;
        }
        else if (place == Place::insideRoot && startsWith (at, end, "</"))
        {
            at = skipPast (at + 2, end, ">");

            if (--depth == 0)
                place = Place::afterRoot;
        }
        else if (place != Place::afterRoot && end - at > 1 && beginsName (at[1]))
        {
            bool selfClosing = false;
            at = skipStartTag (at + 1, end, selfClosing);
            documentTypeAllowed = false;

            if (! selfClosing)
            {
                if (++depth > maximumNesting)
                    return false;

                place = Place::insideRoot;
            }
            else if (depth == 0)
            {
                place = Place::afterRoot;
            }
        }
        else
        {
            return false;
        }

        if (at == nullptr)
            return false;
    }

    return place == Place::afterRoot;
}

bool XmlTextScreen::isUtf8 (const char* text, size_t numBytes)
{
    return isUtf8Between (text, text + numBytes);
}

size_t XmlTextScreen::utf8SequenceLength (const uint8* at, const uint8* end)
{
    return sequenceLength (at, end);
}

//==============================================================================
std::optional<XmlTextScreen::Document> XmlTextScreen::parse (const char* text, size_t numBytes)
{
    if (! isSafeToParse (text, numBytes))
        return {};

    // The text again, without the attributes of its start tags, which are read
    // here; where the screen lets a '<' through, the parser and this walk agree
    // on what it begins.
    const auto* end = text + numBytes;
    std::string withoutAttributes;
    withoutAttributes.reserve (numBytes);
    Document document;
    bool rootRead = false;

    for (const auto* at = text; at != end;)
    {
        const char* next = nullptr;

        if (*at != '<')
            next = std::find (at, end, '<');
        else if (startsWith (at, end, "<!--"))
            next = skipPast (at + 4, end, "-->");
        else if (startsWith (at, end, "<?"))
            next = skipPast (at + 2, end, "?>");
        else if (startsWith (at, end, "<![CDATA["))
            next = skipPast (at + 9, end, "]]>");
        else if (startsWith (at, end, "<!DOCTYPE"))
            next = skipDocumentType (at + 9, end);
        else if (startsWith (at, end, "</"))
            next = skipPast (at + 2, end, ">");
        else
        {
            // A start tag: its name as it stands, its attributes read here.
            const auto* nameEnd = at + 1;

            while (nameEnd != end && beginsName (*nameEnd))
                ++nameEnd;

            std::vector<std::pair<String, String>> attributes;
            bool selfClosing = false;
            next = readAttributes (nameEnd, end, attributes, selfClosing);

            if (next == nullptr)
                return {};

            withoutAttributes.append (at, nameEnd);
            withoutAttributes += selfClosing ? "/>" : ">";

            if (! rootRead)
            {
                rootRead = true;
                document.rootAttributes = std::move (attributes);
            }

            at = next;
            continue;
        }

        if (next == nullptr)
            return {};

        withoutAttributes.append (at, next);
        at = next;
    }

    // The parser reads a copy of the text followed by a few zero characters, so
    // a step past the text's end, should one remain, stays inside the copy.
    constexpr size_t padding = 8;
    const auto size = withoutAttributes.size();
    withoutAttributes.resize (size + padding, 0);
    document.root = parseXML (String (CharPointer_UTF8 (withoutAttributes.data()),
                                      CharPointer_UTF8 (withoutAttributes.data() + size + padding)));

    if (document.root == nullptr)
        return {};

    return document;
}

} // namespace juce
