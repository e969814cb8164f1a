#include "XmlTextScreen.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace juce
{

bool XmlTextScreen::isSafeToParse (const char* text, size_t size)
{
    if (text == nullptr)
        return size == 0;

    if (size > (size_t) std::numeric_limits<int>::max() || ! CharPointer_UTF8::isValidString (text, (int) size))
        return false;

    if (nestsDeeperThan (text, size, maximumNesting)
         || holdsLaterProcessingInstruction (text, size)
         || ! holdsOnlyPlainReferences (text, size))
        return false;

    // A text that ends inside a tag or a reference is no complete document; the
    // parser can step past the end of such a text.
    const std::string_view view (text, size);
    const auto last = view.find_last_not_of (" \t\r\n");
    return last == std::string_view::npos || view[last] == '>';
}

bool XmlTextScreen::nestsDeeperThan (const char* text, size_t size, int limit)
{
    const auto* end = text + size;
    int depth = 0;

    const auto startsWith = [end] (const char* at, const char* prefix)
    {
        const auto length = std::strlen (prefix);
        return (size_t) (end - at) >= length && std::memcmp (at, prefix, length) == 0;
    };

    const auto skipPast = [end] (const char* at, const char* terminator)
    {
        const auto* found = std::search (at, end, terminator, terminator + std::strlen (terminator));
        return found == end ? end : found + std::strlen (terminator);
    };

    for (const auto* at = text; at < end;)
    {
        if (*at != '<')
        {
            ++at;
            continue;
        }

        if (startsWith (at, "<!--"))           { at = skipPast (at + 4, "-->"); continue; }
        if (startsWith (at, "<![CDATA["))      { at = skipPast (at + 9, "]]>"); continue; }
        if (startsWith (at, "<?"))             { at = skipPast (at + 2, "?>"); continue; }
        if (startsWith (at, "<!"))             { at = skipPast (at + 2, ">"); continue; }
        if (startsWith (at, "</"))             { --depth; at = skipPast (at + 2, ">"); continue; }

        // A start tag: up to its closing '>', quoted values included.
        char quote = 0;
        const auto* scan = at + 1;

        for (; scan < end; ++scan)
        {
            if (quote != 0)         { if (*scan == quote) quote = 0; }
            else if (*scan == '"' || *scan == '\'') quote = *scan;
            else if (*scan == '>')  break;
        }

        if (scan >= end || scan[-1] != '/')
            if (++depth > limit)
                return true;

        at = scan < end ? scan + 1 : end;
    }

    return false;
}

bool XmlTextScreen::holdsLaterProcessingInstruction (const char* text, size_t size)
{
    const std::string_view view (text, size);
    auto from = view.find_first_not_of (" \t\r\n");

    if (from != std::string_view::npos && view.compare (from, 5, "<?xml") == 0)
    {
        const auto endOfDeclaration = view.find ("?>", from + 5);
        from = endOfDeclaration == std::string_view::npos ? view.size() : endOfDeclaration + 2;
    }

    return from != std::string_view::npos && view.find ("<?", from) != std::string_view::npos;
}

bool XmlTextScreen::holdsOnlyPlainReferences (const char* text, size_t size)
{
    const std::string_view view (text, size);

    for (auto at = view.find ('&'); at != std::string_view::npos; at = view.find ('&', at + 1))
    {
        const auto rest = view.substr (at + 1);

        if (rest.rfind ("amp;", 0) == 0 || rest.rfind ("lt;", 0) == 0 || rest.rfind ("gt;", 0) == 0
             || rest.rfind ("quot;", 0) == 0 || rest.rfind ("apos;", 0) == 0)
            continue;

        if (rest.empty() || rest[0] != '#')
            return false;

        const bool hex = rest.size() > 1 && rest[1] == 'x';
        const auto digitsStart = hex ? 2u : 1u;
        const auto end = rest.find (';', digitsStart);

        if (end == std::string_view::npos || end == digitsStart || end - digitsStart > (hex ? 6u : 7u))
            return false;

        long code = 0;

        for (auto i = digitsStart; i < end; ++i)
        {
            const auto digit = hex ? CharacterFunctions::getHexDigitValue ((juce_wchar) (unsigned char) rest[i])
                                   : (rest[i] >= '0' && rest[i] <= '9' ? rest[i] - '0' : -1);

            if (digit < 0)
                return false;

            code = code * (hex ? 16 : 10) + digit;
        }

        if (code == 0 || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff))
            return false;
    }

    return true;
}

} // namespace juce
