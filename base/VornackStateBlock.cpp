#include "VornackStateBlock.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace juce
{

namespace
{
    constexpr uint32 stateMagic = 0x21324356; // "VC2!" read little-endian

    /** The ASCII characters that the framework's parser reads as part of a name in
        every locale. */
    bool isPortableNameCharacter (juce_wchar c)
    {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
                || c == '_' || c == '-' || c == ':' || c == '.';
    }

    /** A value's text as the framework's XML writer escapes it in an attribute:
        the ASCII characters it calls legal as they are, the five markup
        characters by name, and every other character (line feeds, controls,
        anything beyond ASCII) as a decimal reference. */
    void writeEscaped (MemoryOutputStream& out, const String& value)
    {
        for (auto t = value.getCharPointer();;)
        {
            const auto c = (uint32) t.getAndAdvance();

            if (c == 0)
                break;

            const bool legal = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
                                || (c < 128 && std::strchr (" .,;:-()_+=?!$#@[]/|*%~{}'\\", (int) c) != nullptr);

            if (legal)
                out.writeByte ((char) c);
            else if (c == '&') out << "&amp;";
            else if (c == '"') out << "&quot;";
            else if (c == '>') out << "&gt;";
            else if (c == '<') out << "&lt;";
            else               out << "&#" << (int) c << ';';
        }
    }
}

//==============================================================================
VornackStateBlock::VornackStateBlock() = default;

bool VornackStateBlock::ByBytes::operator() (const String& a, const String& b) const noexcept
{
    return std::strcmp (a.toRawUTF8(), b.toRawUTF8()) < 0;
}

void VornackStateBlock::setAttribute (const String& name, const String& value)
{
    if (! isWritableName (name))
        return;

    const auto [found, added] = positions.emplace (name, attributes.size());

    if (added)
        attributes.emplace_back (name, getWritableValue (value));
    else
        attributes[found->second].second = getWritableValue (value);
}

void VornackStateBlock::writeTo (MemoryBlock& destData) const
{
    // The framework's binary XML wrapper (AudioProcessor::copyXmlToBinary) around
    // the text its XML writer makes of a "settings" element on one line.
    destData.reset();

    {
        MemoryOutputStream out (destData, false);
        out.writeInt ((int) stateMagic);
        out.writeInt (0);
        out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <settings";

        for (const auto& [name, value] : attributes)
        {
            out << ' ' << name << "=\"";
            writeEscaped (out, value);
            out.writeByte ('"');
        }

        out << "/>";
        out.writeByte (0);
    }

    static_cast<uint32*> (destData.getData())[1] = ByteOrder::swapIfBigEndian ((uint32) destData.getSize() - 9);
}

bool VornackStateBlock::isWritableName (StringRef name)
{
    if (name.isEmpty())
        return false;

    for (auto c = name.text; ! c.isEmpty();)
        if (! isPortableNameCharacter (c.getAndAdvance()))
            return false;

    return true;
}

String VornackStateBlock::getWritableValue (const String& value)
{
    // The string's own bytes up to its terminator: the framework's byte count
    // decodes the text and stops where broken bytes decode as zero.
    const auto* bytes = reinterpret_cast<const uint8*> (value.toRawUTF8());
    const auto* end = bytes + std::strlen (value.toRawUTF8());

    if (XmlTextScreen::isUtf8 (reinterpret_cast<const char*> (bytes), (size_t) (end - bytes)))
        return value;

    std::string cleaned;
    cleaned.reserve ((size_t) (end - bytes) + 16);

    for (const auto* at = bytes; at < end;)
    {
        if (const auto length = XmlTextScreen::utf8SequenceLength (at, end))
        {
            cleaned.append (reinterpret_cast<const char*> (at), length);
            at += length;
        }
        else
        {
            cleaned += "\xef\xbf\xbd"; // U+FFFD for the byte that starts no character
            ++at;
        }
    }

    return String::fromUTF8 (cleaned.data(), (int) cleaned.size());
}

std::optional<XmlTextScreen::Document> VornackStateBlock::read (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 8)
        return {};

    const auto* bytes = static_cast<const char*> (data);

    if (ByteOrder::littleEndianInt (bytes) != stateMagic)
        return {};

    const auto length = (int32) ByteOrder::littleEndianInt (bytes + 4);

    if (length <= 0)
        return {};

    // The text ends at the block's end or at a zero byte, as a text does.
    const auto available = (size_t) jmin (length, sizeInBytes - 8);
    const auto* textStart = bytes + 8;
    const auto textSize = (size_t) (std::find (textStart, textStart + available, 0) - textStart);

    return XmlTextScreen::parse (textStart, textSize);
}

} // namespace juce
