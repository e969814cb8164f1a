/*
 * Tests that a save writes a byte-exact state block and that a load either applies a block or
 * changes nothing but two change flags. A block is a four-byte magic, a 32-bit length, XML text
 * with one settings element, and a closing zero byte. The helpers build such blocks from text,
 * strip the header to compare text, and copy the settings map under its lock. PinnedInstrument
 * fixes the user name, time stamp and host path that a save records, so whole blocks can be
 * compared. Some tests change process-wide state (the locale, the environment, the wrapper type of
 * the next processor) and set it back before their checks.
 */
#include "VornackKestrophonicAudioProcessor.h"
#include "VornackStateBlock.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace
{

/** The instrument with the facts that a save records about the system pinned. */
class PinnedInstrument : public VornackKestrophonicAudioProcessor
{
public:
    // Public, so a test can change a fact between saves: DawIsTheTailOfTheHostPath sets hostPath
    // once per case on one processor.
    juce::String userName { "tester" };
    juce::String timeStamp { "2024-05-17T13:45:09Z" };
    juce::String hostPath { "C:\\Program Files\\Example\\Studio 5\\Studio.exe" };

protected:
    // These overrides stand in for the processor's system queries, so a save writes these strings
    // as username, date_modified and the source of daw.
    juce::String getStateUserName() const override  { return userName; }
    juce::String getStateTimeStamp() const override { return timeStamp; }
    juce::String getStateHostPath() const override  { return hostPath; }
};

/** A state block around the given XML text, with a length field that may claim
    more or fewer bytes than the text has. */
juce::MemoryBlock makeBlock (const std::string& text, long long lengthDelta = 0)
{
    // Layout as the load expects it: magic, length, text, then a zero byte that the length does
    // not count. lengthDelta lets the length field lie: a 30-byte text with -20 claims 10 bytes
    // and cuts the document.
    juce::MemoryOutputStream out;
    out.write ("VC2!", 4);
    out.writeInt ((int) ((long long) text.size() + lengthDelta));
    out.write (text.data(), text.size());
    out.writeByte (0);
    return out.getMemoryBlock();
}

std::string textOf (const juce::MemoryBlock& block)
{
    // Skips the 8 header bytes and the trailing zero, 9 bytes in all, so a 40-byte block yields
    // the 31 text bytes from offset 8. A block too short for that gives an empty string.
    return block.getSize() < 9 ? std::string() : std::string (static_cast<const char*> (block.getData()) + 8, block.getSize() - 9);
}

std::string save (juce::AudioProcessor& p)
{
    // Only the text is returned. The settings map keeps the keys the save added, and callers read
    // them through settingsOf afterwards.
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return textOf (block);
}

void load (juce::AudioProcessor& p, const juce::MemoryBlock& block)
{
    // The block's size is cast to int, as the framework's setStateInformation takes it.
    p.setStateInformation (block.getData(), (int) block.getSize());
}

std::vector<float> valuesOf (const juce::AudioProcessor& p)
{
    std::vector<float> values;

    for (auto* parameter : p.getParameters())
        values.push_back (parameter->getValue());

    return values;
}

void setValues (juce::AudioProcessor& p, const std::vector<float>& values)
{
    // Indexes the parameter list by position, so values must not be longer than the number of
    // parameters.
    for (size_t i = 0; i < values.size(); ++i)
        p.getParameters()[(int) i]->setValueNotifyingHost (values[i]);
}

std::map<juce::String, juce::String> settingsOf (juce::AudioProcessorVornack& p)
{
    // The map is copied while the lock is held, and the copy is compared after the lock is
    // released.
    const juce::ScopedLock lock (p.settingsLock);
    return p.settings;
}

// Parameter IDs in the order getParameters() returns them. The failure messages index this array
// with the same i as the values, and a save writes the parameters first, in this order.
const char* const parameterIDs[] = { "volume", "pan", "attack", "decay", "sustain", "release", "curve",
                                     "rndpitch", "rnddecay", "vel2vol", "vel2offs", "vel2prob", "probabl", "msec" };

//==============================================================================
TEST (State, BlockOfAFixedProcessorIsByteExact)
{
    PinnedInstrument p;
    // The odd rate checks that samplerate is written truncated, as "44100".
    p.setRateAndBufferSizeDetails (44100.9, 512);
    p.getParameters()[0]->setValueNotifyingHost (0.3f);
    // 2/9 is written with four decimals, as curve="0.2222" in the expected text.
    p.getParameters()[6]->setValueNotifyingHost (2.0f / 9.0f);
    p.getParameters()[13]->setValueNotifyingHost (1.0f);
    // These settings cover a value that needs escaping, an empty value, a stale copy of a
    // parameter and a plugin key that the save overwrites.
    p.setSetting ("filenames", "/s/a.wav\n/s/b.wav");
    p.setSetting ("Zeta", "capitals first");
    p.setSetting ("amp", "a&b<c>\"q\"");
    p.setSetting ("empty", "");
    p.setSetting ("volume", "0.9900"); // a stale copy of a parameter value
    p.setSetting ("plugin", "something older");

    // The block starts with 5000 zero bytes. The size check below shows that the save replaces
    // them rather than appending to them.
    juce::MemoryBlock block (5000, true); // whatever the host's block held goes
    p.getStateInformation (block);

    // Parameters come first in parameter order, then the other settings in the map's order, where
    // "Zeta" sorts before "amp". The newline is written as &#10;, and the stale volume of 0.9900
    // does not appear.
    const std::string expectedText =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <settings"
        " volume=\"0.3000\" pan=\"0.5000\" attack=\"0.1500\" decay=\"0.6000\" sustain=\"0.0000\""
        " release=\"0.4000\" curve=\"0.2222\" rndpitch=\"0.0000\" rnddecay=\"0.2500\" vel2vol=\"0.0000\""
        " vel2offs=\"0.3500\" vel2prob=\"0.5000\" probabl=\"1.0000\" msec=\"1.0000\""
        " Zeta=\"capitals first\" amp=\"a&amp;b&lt;c&gt;&quot;q&quot;\" date_modified=\"2024-05-17T13:45:09Z\""
        " daw=\"Example/Studio 5/Studio.exe\" empty=\"\" filenames=\"/s/a.wav&#10;/s/b.wav\""
        " plugin=\"Vornack Kestrophonic\" pluginversion=\"325\" samplerate=\"44100\" username=\"tester\"/>";

    const auto expected = makeBlock (expectedText);
    // The 9 extra bytes are the 4-byte magic, the 4-byte length and the closing zero.
    EXPECT_EQ (block.getSize(), expectedText.size() + 9);
    EXPECT_EQ (textOf (block), expectedText);
    EXPECT_TRUE (block == expected) << "header, text and the closing zero byte";

    // The save leaves its six keys in the map and takes the parameter IDs out.
    const auto settings = settingsOf (p);
    EXPECT_EQ (settings.count ("volume"), 0u);
    EXPECT_EQ (settings.at ("plugin"), "Vornack Kestrophonic");
    EXPECT_EQ (settings.at ("pluginversion"), "325");
    EXPECT_EQ (settings.at ("date_modified"), "2024-05-17T13:45:09Z");
    EXPECT_EQ (settings.at ("daw"), "Example/Studio 5/Studio.exe");
    EXPECT_EQ (settings.at ("samplerate"), "44100");
    EXPECT_EQ (settings.at ("username"), "tester");
    EXPECT_EQ (settings.at ("empty"), "");
    // Ten keys: filenames, Zeta, amp and empty, plus the six the save writes (plugin,
    // pluginversion, date_modified, daw, samplerate, username). The stale volume is gone and
    // plugin now holds the save's value.
    EXPECT_EQ (settings.size(), 10u);
}

TEST (State, UnpinnedSaveRecordsThisSystem)
{
    // Not pinned, so the save asks the system for user, time, host path and version.
    VornackKestrophonicAudioProcessor p;
    const auto text = save (p);
    const auto settings = settingsOf (p);

    // A time stamp of the form 2024-05-17T13:45:09Z.
    const auto stamp = settings.at ("date_modified");
    // The 20 characters hold '-' at 4 and 7, 'T' at 10, ':' at 13 and 16, 'Z' at 19, and digits
    // everywhere else.
    ASSERT_EQ (stamp.length(), 20);
    for (int i = 0; i < 20; ++i)
    {
        const auto c = stamp[i];
        const bool ok = i == 4 || i == 7 ? c == '-' : i == 10 ? c == 'T' : i == 13 || i == 16 ? c == ':'
                      : i == 19 ? c == 'Z' : juce::CharacterFunctions::isDigit (c);
        EXPECT_TRUE (ok) << stamp << " at " << i;
    }

    EXPECT_TRUE (settings.at ("username").isNotEmpty());
    EXPECT_EQ (settings.at ("pluginversion"), "325") << "outside a plug-in client";
    // No rate was ever set on this processor, so samplerate is "0".
    EXPECT_EQ (settings.at ("samplerate"), "0");

    // The test program's own path, the last half of its pieces, joined by
    // forward slashes also where the system writes backslashes.
    const auto exe = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName().replaceCharacter ('\\', '/');
    // The test checks daw against the pieces of its own executable's path, split the same way the
    // processor splits paths.
    const auto pieces = juce::AudioProcessorVornack::splitString (exe.toStdString(), '/');
    ASSERT_GE (pieces.size(), 3u) << exe;
    EXPECT_TRUE (exe.endsWith ("/" + settings.at ("daw"))) << exe << " / " << settings.at ("daw");
    EXPECT_TRUE (settings.at ("daw").endsWith ("/" + juce::String (pieces.back())));
    // For a path of five pieces, (5 + 1) / 2 = 3 pieces are kept. "C:/Program Files/Example/Studio
    // 5/Studio.exe" keeps "Example/Studio 5/Studio.exe".
    EXPECT_EQ (juce::StringArray::fromTokens (settings.at ("daw"), "/", {}).size(), (int) (pieces.size() + 1) / 2);
}

#if JUCE_LINUX
TEST (State, UserNameComesFromTheAccountDatabaseNotTheEnvironment)
{
    juce::ChildProcess id;
    // `id -un` reads the name from the account database, which USER and LOGNAME do not change.
    ASSERT_TRUE (id.start ("id -un"));
    const auto expected = id.readAllProcessOutput().trim();
    ASSERT_TRUE (expected.isNotEmpty());

    // What the environment claims does not count.
    const std::string previousUser = std::getenv ("USER") != nullptr ? std::getenv ("USER") : "";
    // The old values are kept so the environment can be set back after the save.
    const std::string previousLogName = std::getenv ("LOGNAME") != nullptr ? std::getenv ("LOGNAME") : "";
    ::setenv ("USER", "someone-else", 1);
    ::setenv ("LOGNAME", "someone-else", 1);

    VornackKestrophonicAudioProcessor p;
    // The save looks up the user name while the environment holds the false name.
    save (p);

    ::setenv ("USER", previousUser.c_str(), 1);
    ::setenv ("LOGNAME", previousLogName.c_str(), 1);

    EXPECT_EQ (settingsOf (p).at ("username"), expected);
}
#endif

TEST (State, PluginVersionFollowsTheClientTheProcessorRunsIn)
{
    struct Case { juce::AudioProcessor::WrapperType wrapper; const char* version; };
    // The cases expect "326" for one wrapper type and "325" for the others, including a processor
    // outside any wrapper.
    const Case cases[] = {
        { juce::AudioProcessor::wrapperType_VST3, "325" },
        { juce::AudioProcessor::wrapperType_VST, "326" },
        { juce::AudioProcessor::wrapperType_Undefined, "325" },
        { juce::AudioProcessor::wrapperType_Standalone, "325" },
    };

    for (const auto& c : cases)
    {
        // The wrapper type applies to the next processor constructed. It is reset right after
        // construction, so processors in later tests are not affected.
        juce::AudioProcessor::setTypeOfNextNewPlugin (c.wrapper);
        PinnedInstrument p;
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);

        save (p);
        EXPECT_EQ (settingsOf (p).at ("pluginversion"), c.version) << (int) c.wrapper;
        // The build number the processor reports agrees with the pluginversion string it saves.
        EXPECT_EQ (p.getBuildNumber(), juce::String (c.version).getIntValue());
    }
}

TEST (State, DawIsTheTailOfTheHostPath)
{
    struct Case { const char* path; const char* daw; };
    // Both separators split the path. A trailing separator adds no piece, so "C:\\dir\\" keeps
    // "dir". An empty piece stays, so "a//b" gives "/b". A path of one piece or none gives an
    // empty daw.
    const Case cases[] = {
        { "C:\\Program Files\\Example\\Studio 5\\Studio.exe", "Example/Studio 5/Studio.exe" },
        { "D:\\Host\\host.exe", "Host/host.exe" },
        { "C:\\host.exe", "host.exe" },
        { "host.exe", "" },
        { "", "" },
        { "/usr/bin/host", "bin/host" },
        { "/opt/a/b/c/d/e", "b/c/d/e" },
        { "C:/mixed\\separators/x.exe", "separators/x.exe" },
        { "a//b", "/b" },
        { "C:\\dir\\", "dir" },
        { "/opt/Stu\xc3\xb0io/h\xc3\xa9te", "Stu\xc3\xb0io/h\xc3\xa9te" },
    };

    // One processor serves all cases. Each save overwrites daw, so a case sees only its own path.
    PinnedInstrument p;

    for (const auto& c : cases)
    {
        p.hostPath = juce::String::fromUTF8 (c.path);
        save (p);
        EXPECT_EQ (settingsOf (p).at ("daw"), juce::String::fromUTF8 (c.daw)) << c.path;
    }
}

TEST (State, SplitStringReadsLikeGetline)
{
    using Pieces = std::vector<std::string>;
    struct Case { std::string text; Pieces pieces; };
    // The cases behave like std::getline: a leading delimiter gives an empty first piece, a
    // trailing one adds nothing, and "/" gives one empty piece.
    const Case cases[] = {
        { "", {} },
        { "a", { "a" } },
        { "a/b", { "a", "b" } },
        { "/a", { "", "a" } },
        { "a/", { "a" } },
        { "a//b", { "a", "", "b" } },
        { "/", { "" } },
        { "//", { "", "" } },
    };

    for (const auto& c : cases)
        EXPECT_EQ (juce::AudioProcessorVornack::splitString (c.text, '/'), c.pieces) << "'" << c.text << "'";

    EXPECT_EQ (juce::AudioProcessorVornack::splitString ("x;y", ';'), (Pieces { "x", "y" }));
}

TEST (State, SampleRateIsTruncatedTowardZero)
{
    struct Case { double rate; const char* text; };
    const Case cases[] = {
        { 44100.9, "44100" }, { 96000.0, "96000" }, { 0.0, "0" }, { 22050.5, "22050" },
        { 1.0e12, "2147483647" }, // beyond 32 bits the rate stops at the largest value
    };

    PinnedInstrument p;

    for (const auto& c : cases)
    {
        // Each case sets the rate and saves again, so samplerate holds only that case's value.
        p.setRateAndBufferSizeDetails (c.rate, 512);
        save (p);
        EXPECT_EQ (settingsOf (p).at ("samplerate"), c.text) << c.rate;
    }
}

TEST (State, SaveAndLoadRestoreParametersAndSettings)
{
    // Values with more than four decimals. The save rounds them to four, so the load is only
    // checked to within 0.00005, half of the last written place.
    const std::vector<float> values { 0.123456f, 0.98765f, 0.00004f, 0.99996f, 0.5f, 0.77777f, 1.0f / 9.0f,
                                      0.33333f, 0.0f, 1.0f, 0.31416f, 0.27183f, 0.61803f, 1.0f };

    PinnedInstrument a;
    a.setRateAndBufferSizeDetails (48000.0, 256);
    setValues (a, values);
    a.setSetting ("filenames", "/samples/kick.wav\n/samples/snare one.wav\n\n/samples/hat.flac");
    a.setSetting ("custom", "x y & z");
    a.setSetting ("empty", "");

    juce::MemoryBlock block;
    a.getStateInformation (block);
    // Each newline becomes &#10;, so the empty line between snare and hat shows as two references
    // in a row.
    EXPECT_NE (textOf (block).find ("kick.wav&#10;/samples/snare one.wav&#10;&#10;/samples/hat.flac"), std::string::npos);

    PinnedInstrument b;
    // Same rate as a, so the second save below writes the same samplerate.
    b.setRateAndBufferSizeDetails (48000.0, 256);
    load (b, block);

    const auto restored = valuesOf (b);
    ASSERT_EQ (restored.size(), values.size());

    for (size_t i = 0; i < values.size(); ++i)
        EXPECT_NEAR (restored[i], values[i], 0.00005) << parameterIDs[i];

    // Every setting with a value comes back; the parameter values are in the map
    // too, as the block's attributes.
    const auto before = settingsOf (a);
    const auto after = settingsOf (b);

    for (const auto& [key, value] : before)
    {
        // A setting with an empty value is not restored, because the load drops attributes whose
        // value is empty.
        if (value.isEmpty())
            EXPECT_EQ (after.count (key), 0u) << key;
        else
            EXPECT_EQ (after.count (key) == 1 ? after.at (key) : juce::String ("<missing>"), value) << key;
    }

    EXPECT_EQ (after.at ("filenames"), "/samples/kick.wav\n/samples/snare one.wav\n\n/samples/hat.flac");
    // 0.123456 is written as "0.1235" and kept as that text in the map.
    EXPECT_EQ (after.at ("volume"), "0.1235");
    // before holds nine keys (filenames, custom, empty, and the save's six). after drops empty and
    // adds the 14 parameter attributes: 9 - 1 + 14 = 22.
    EXPECT_EQ (after.size(), before.size() - 1 + 14);

    // Saved again, the restored processor writes the same block, less the
    // setting that had no value.
    auto expectedText = textOf (block);
    const std::string emptyAttribute = " empty=\"\"";
    ASSERT_NE (expectedText.find (emptyAttribute), std::string::npos);
    // b never received the empty setting, so its block lacks exactly that attribute.
    expectedText.erase (expectedText.find (emptyAttribute), emptyAttribute.size());

    juce::MemoryBlock again;
    b.getStateInformation (again);
    EXPECT_EQ (textOf (again), expectedText);
    EXPECT_TRUE (again == makeBlock (expectedText));
}

//==============================================================================
struct Loaded
{
    // Gives every case the same starting point: volume 0.3, one setting, paramsChanged false and
    // samplesSinceParamChange 7. A load that resets the flags is then visible, and so is one that
    // changes anything else.
    PinnedInstrument processor;

    Loaded()
    {
        processor.getParameters()[0]->setValueNotifyingHost (0.3f);
        processor.setSetting ("keep", "1");
        processor.paramsChanged = false;
        processor.samplesSinceParamChange = 7;
    }

    void expectFlagsSet (const std::string& what)
    {
        // Each load, used or refused, sets paramsChanged and zeroes the sample counter.
        EXPECT_TRUE (processor.paramsChanged.load()) << what;
        EXPECT_EQ (processor.samplesSinceParamChange.load(), 0) << what;
    }
};

// Unlike makeBlock, this takes any magic and the exact length as unsigned, so lengths with the top
// bit set can be written.
juce::MemoryBlock withHeader (const char* magic, juce::uint32 length, const std::string& text)
{
    juce::MemoryOutputStream out;
    out.write (magic, 4);
    out.writeInt ((int) length);
    out.write (text.data(), text.size());
    out.writeByte (0);
    return out.getMemoryBlock();
}

TEST (State, UnusableBlocksChangeNothingButTheFlags)
{
    const std::string good = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <settings volume=\"0.1000\" a=\"b\"/>";
    const auto goodBlock = makeBlock (good);

    // size -2 means the block's own size. Other sizes are passed as given: 0, -1, or 8 for the
    // header alone.
    struct Case { const char* what; juce::MemoryBlock block; int size; };
    const Case cases[] = {
        { "nothing at all", {}, 0 },
        { "eight bytes", withHeader ("VC2!", 1, ""), 8 },
        { "a negative size", goodBlock, -1 },
        { "the size of the header alone", goodBlock, 8 },
        { "a wrong magic", withHeader ("VC2?", (juce::uint32) good.size(), good), -2 },
        { "a magic in the wrong byte order", withHeader ("!2CV", (juce::uint32) good.size(), good), -2 },
        { "a length of zero", withHeader ("VC2!", 0, good), -2 },
        { "a length with the top bit set", withHeader ("VC2!", 0x80000000u, good), -2 },
        { "a length of minus one", withHeader ("VC2!", 0xffffffffu, good), -2 },
        { "text that is not XML", makeBlock ("hello, world"), -2 },
        { "an unclosed attribute", makeBlock ("<settings volume=\"0.1/>"), -2 },
        { "a length that cuts the document", makeBlock (good, -20), -2 },
        { "another root element", makeBlock ("<config volume=\"0.1\"/>"), -2 },
        { "a root that only begins like settings", makeBlock ("<settingsx volume=\"0.1\"/>"), -2 },
        { "an empty document", makeBlock ("   "), -2 },
        { "bytes that are no UTF-8", makeBlock ("<settings volume=\"0.1\" f=\"\xff\xfe\"/>"), -2 },
        { "a UTF-8 sequence cut short", makeBlock ("<settings volume=\"0.1\" f=\"\xe2\x82\"/>"), -2 },
        { "a character reference cut by the end", makeBlock ("<settings volume=\"0.1\" f=\"&#x4"), -2 },
        { "a block cut after an attribute", makeBlock ("<settings volume=\"0.1\" a=\"b\""), -2 },
        { "a block cut after the tag name", makeBlock ("<settings "), -2 },
        { "text after the document", makeBlock ("<settings volume=\"0.1\"/>trailing"), -2 },
        { "a child left open", makeBlock ("<settings volume=\"0.1\"><x>"), -2 },
        { "a processing instruction among the children, which once hung the parser",
          makeBlock ("<settings volume=\"0.6\">ttings<?>>s<?>></settings<?>"), -2 },
        { "a reference to character zero", makeBlock ("<settings volume=\"0.1\" f=\"a&#0;b\"/>"), -2 },
        { "a reference beyond U+10FFFF", makeBlock ("<settings volume=\"0.1\" f=\"&#x110000;\"/>"), -2 },
        { "a decimal reference with a letter", makeBlock ("<settings volume=\"0.1\" f=\"&#1a;\"/>"), -2 },
        { "a reference without its semicolon", makeBlock ("<settings volume=\"0.1\" f=\"&#x41\"/>"), -2 },
        { "a bare ampersand", makeBlock ("<settings volume=\"0.1\" f=\"a & b\"/>"), -2 },
        { "an entity of a document type",
          makeBlock ("<?xml version=\"1.0\"?><!DOCTYPE settings [<!ENTITY e \"x\">]><settings volume=\"0.1\" f=\"&e;\"/>"), -2 },
        { "an unknown entity among the children, which once led the parser past its text",
          makeBlock ("<settings volume=\"0.1\"><x>a&#x20ac;&#0;&unknown;,;</x></settings>"), -2 },
        { "a processing instruction among the children that text follows, on which the parser loops for ever",
          makeBlock ("<settings volume=\"0.1\"><?a?> <!-- c --><?b?>text</settings>"), -2 },
        { "a processing instruction among the children that a reference follows",
          makeBlock ("<settings volume=\"0.1\"><x/><?a?>&amp;</settings>"), -2 },
        { "a processing instruction that ends the text inside the root", makeBlock ("<settings volume=\"0.1\"><?a?>"), -2 },
        { "an overlong '&', which the parser reads as one", makeBlock ("<settings volume=\"0.1\" f=\"\xc0\xa6#x4\"/>"), -2 },
        { "an overlong '<', which the parser reads as one", makeBlock ("<settings volume=\"0.1\">\xc0\xbc!-- --></settings>"), -2 },
        { "bytes beyond U+10FFFF", makeBlock ("<settings volume=\"0.1\" f=\"\xf4\x90\x80\x80\"/>"), -2 },
        { "a comment inside the start tag", makeBlock ("<settings <!-- & --> volume=\"0.1\"/>"), -2 },
        { "a processing instruction inside the start tag", makeBlock ("<settings volume=\"0.1\" <?x?>/>"), -2 },
        { "an ampersand in a tag outside its values", makeBlock ("<settings volume=\"0.1\" &amp;/>"), -2 },
        { "a gap between '<' and the name", makeBlock ("< settings volume=\"0.1\"/>"), -2 },
        { "text before the root", makeBlock ("x<settings volume=\"0.1\"/>"), -2 },
        { "a CDATA section before the root", makeBlock ("<![CDATA[x]]><settings volume=\"0.1\"/>"), -2 },
        { "a second root", makeBlock ("<settings volume=\"0.1\"/><settings/>"), -2 },
        { "a document type inside the root", makeBlock ("<settings volume=\"0.1\"><!DOCTYPE x></settings>"), -2 },
        { "a second document type", makeBlock ("<!DOCTYPE settings><!DOCTYPE settings><settings volume=\"0.1\"/>"), -2 },
        { "a comment left open after the root", makeBlock ("<settings volume=\"0.1\"/><!-- x"), -2 },
        { "a CDATA section left open", makeBlock ("<settings volume=\"0.1\"><![CDATA[x</settings>"), -2 },
    };

    for (const auto& c : cases)
    {
        Loaded l;
        const auto size = c.size == -2 ? (int) c.block.getSize() : c.size;
        // An empty block passes a null pointer, which the load must accept along with its size of
        // 0.
        l.processor.setStateInformation (c.block.isEmpty() ? nullptr : c.block.getData(), size);

        EXPECT_FLOAT_EQ (l.processor.getParameters()[0]->getValue(), 0.3f) << c.what;
        // The map must still be exactly {keep: 1}, so a refused block neither clears nor merges
        // settings.
        EXPECT_EQ (settingsOf (l.processor), (std::map<juce::String, juce::String> { { "keep", "1" } })) << c.what;
        l.expectFlagsSet (c.what);
    }
}

TEST (State, UsableBlocksSetNamedParametersAndReplaceTheSettings)
{
    using Settings = std::map<juce::String, juce::String>;
    struct Case { const char* what; std::string text; long long lengthDelta; float volume; float pan; Settings settings; };
    // Expected outcomes: volume and pan stay at 0.3 and 0.5 when absent. The root name matches in
    // any letter case. The first of two equal attributes sets the parameter and the last one stays
    // in the map. A value that is not a number gives 0. A number followed by text is read up to
    // the text. Out-of-range values are clamped to 0 to 1.
    const Case cases[] = {
        { "a plain block", "<settings volume=\"0.1000\" a=\"b\"/>", 0, 0.1f, 0.5f, { { "volume", "0.1000" }, { "a", "b" } } },
        { "root SETTINGS", "<SETTINGS volume=\"0.2\"/>", 0, 0.2f, 0.5f, { { "volume", "0.2" } } },
        { "root Settings", "<?xml version=\"1.0\"?><Settings volume=\"0.25\"></Settings>", 0, 0.25f, 0.5f, { { "volume", "0.25" } } },
        { "a length beyond the block", "<settings volume=\"0.4\"/>", 1000, 0.4f, 0.5f, { { "volume", "0.4" } } },
        { "the same parameter twice", "<settings volume=\"0.2\" volume=\"0.7\"/>", 0, 0.2f, 0.5f, { { "volume", "0.7" } } },
        { "a missing parameter", "<settings pan=\"0.125\"/>", 0, 0.3f, 0.125f, { { "pan", "0.125" } } },
        { "not a number", "<settings volume=\"nan\" pan=\"NaN\"/>", 0, 0.0f, 0.0f, { { "volume", "nan" }, { "pan", "NaN" } } },
        { "infinities", "<settings volume=\"inf\" pan=\"-inf\"/>", 0, 1.0f, 0.0f, { { "volume", "inf" }, { "pan", "-inf" } } },
        { "beyond double", "<settings volume=\"1e999\" pan=\"-1e999\"/>", 0, 1.0f, 0.0f, { { "volume", "1e999" }, { "pan", "-1e999" } } },
        { "beyond float", "<settings volume=\"1e300\" pan=\"1e-300\"/>", 0, 1.0f, 0.0f, { { "volume", "1e300" }, { "pan", "1e-300" } } },
        { "text that is no number", "<settings volume=\"loud\" pan=\"x0.5\"/>", 0, 0.0f, 0.0f, { { "volume", "loud" }, { "pan", "x0.5" } } },
        { "out of range", "<settings volume=\"2.5\" pan=\"-0.5\"/>", 0, 1.0f, 0.0f, { { "volume", "2.5" }, { "pan", "-0.5" } } },
        { "a number with trailing text", "<settings volume=\"0.75 dB\"/>", 0, 0.75f, 0.5f, { { "volume", "0.75 dB" } } },
        { "an ID in other letter case", "<settings VOLUME=\"0.9\"/>", 0, 0.3f, 0.5f, { { "VOLUME", "0.9" } } },
        { "an empty value", "<settings volume=\"\" a=\"\" b=\"x\"/>", 0, 0.0f, 0.5f, { { "b", "x" } } },
        { "no attributes", "<settings/>", 0, 0.3f, 0.5f, {} },
        { "child elements", "<settings volume=\"0.6\"><x y=\"1\"/></settings>", 0, 0.6f, 0.5f, { { "volume", "0.6" } } },
        { "white space and a comment after the document", "<settings volume=\"0.6\"/> <!-- x -->\n\t ", 0, 0.6f, 0.5f, { { "volume", "0.6" } } },
        { "a zero byte ends the text", std::string ("<settings volume=\"0.6\"/>\0\xf0 trailing", 33), 0, 0.6f, 0.5f, { { "volume", "0.6" } } },
        { "escaped values", "<settings f=\"a&#10;b&amp;c&#x20ac;\"/>", 0, 0.3f, 0.5f, { { "f", juce::String::fromUTF8 ("a\nb&c\xe2\x82\xac") } } },
        { "references to lone surrogates", "<settings f=\"&#xD800;a&#56320;\"/>", 0, 0.3f, 0.5f,
          { { "f", juce::String::charToString (0xd800) + "a" + juce::String::charToString (0xdc00) } } },
        { "an ampersand in a comment", "<settings volume=\"0.6\"><!-- a & b --></settings>", 0, 0.6f, 0.5f, { { "volume", "0.6" } } },
        { "an ampersand in a CDATA section", "<settings volume=\"0.6\"><x><![CDATA[ a & <b> ]]></x></settings>", 0, 0.6f, 0.5f, { { "volume", "0.6" } } },
        { "processing instructions after the root", "<settings volume=\"0.6\"/><?pi a & b?> <?xml version=\"1.0\"?>", 0, 0.6f, 0.5f, { { "volume", "0.6" } } },
        { "a processing instruction among the children before markup", "<settings volume=\"0.6\">t<?a?> <!-- c --><?b?><x/><?c?></settings>", 0, 0.6f, 0.5f, { { "volume", "0.6" } } },
        { "comments, instructions and a document type before the root",
          "<?xml version=\"1.0\"?><!-- & --><?pi & ?><!DOCTYPE settings [<!ENTITY e \"&#38;\">]><settings volume=\"0.6\"/>", 0, 0.6f, 0.5f, { { "volume", "0.6" } } },
        { "markup characters in a value", "<settings f=\"a>b<c\" g='\"&apos;'/>", 0, 0.3f, 0.5f, { { "f", "a>b<c" }, { "g", "\"'" } } },
        { "names the parser reads", "<settings 1st=\"1\" -x=\"2\" .y=\"3\" a:b=\"4\"/>", 0, 0.3f, 0.5f,
          { { "1st", "1" }, { "-x", "2" }, { ".y", "3" }, { "a:b", "4" } } },
    };

    for (const auto& c : cases)
    {
        Loaded l;
        // A length beyond the block still loads, as in the fourth case.
        load (l.processor, makeBlock (c.text, c.lengthDelta));

        EXPECT_FLOAT_EQ (l.processor.getParameters()[0]->getValue(), c.volume) << c.what;
        EXPECT_FLOAT_EQ (l.processor.getParameters()[1]->getValue(), c.pan) << c.what;
        EXPECT_EQ (settingsOf (l.processor), c.settings) << c.what;
        l.expectFlagsSet (c.what);
    }
}

std::string nested (int levels)
{
    // Builds levels - 1 nested <a> elements inside settings. Every second level adds an attribute
    // holding "</x>", a comment and an empty <d/>. At 64 levels the deepest element is 64 deep,
    // counting settings as one.
    std::string text = "<settings volume=\"0.6\">";

    for (int i = 1; i < levels; ++i)
        text += i % 2 == 0 ? "<a b=\"</x>\"><!-- <c> --><d/>" : "<a>";

    for (int i = 1; i < levels; ++i)
        text += "</a>";

    return text + "</settings>";
}

TEST (State, DeeplyNestedBlocksAreIgnoredRatherThanExhaustingTheStack)
{
    struct Case { int levels; float volume; };
    // 64 levels load and set volume to 0.6. At 65 and more, the block is refused and volume keeps
    // Loaded's 0.3.
    const Case cases[] = { { 2, 0.6f }, { 64, 0.6f }, { 65, 0.3f }, { 100000, 0.3f } };

    for (const auto& c : cases)
    {
        Loaded l;
        load (l.processor, makeBlock (nested (c.levels)));
        EXPECT_FLOAT_EQ (l.processor.getParameters()[0]->getValue(), c.volume) << c.levels << " levels";
        l.expectFlagsSet ("nesting");
    }
}

TEST (State, LoadTellsTheHostValuesChangedWithoutEditsOrGestures)
{
    // Counts every call on the parameter's own listener, whether for a value or a gesture.
    struct ParameterCounter : juce::AudioProcessorParameter::Listener
    {
        int calls = 0;
        void parameterValueChanged (int, float) override { ++calls; }
        void parameterGestureChanged (int, bool) override { ++calls; }
    } parameterCounter;

    // What the framework's plug-in clients hear of the processor.
    struct HostSide : juce::AudioProcessorListener
    {
        std::vector<ChangeDetails> notices;
        int edits = 0, gestures = 0;

        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override { ++edits; }
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override { notices.push_back (details); }
        void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) override { ++gestures; }
        void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int) override { ++gestures; }
    } host;

    PinnedInstrument p;
    p.addListener (&host);
    p.getParameters()[0]->addListener (&parameterCounter);

    // One used load must give exactly one change notice, with only parameterInfoChanged set.
    load (p, makeBlock ("<settings volume=\"0.9\" sustain=\"1\"/>"));
    EXPECT_FLOAT_EQ (p.getParameters()[0]->getValue(), 0.9f);
    ASSERT_EQ (host.notices.size(), 1u);
    EXPECT_TRUE (host.notices[0].parameterInfoChanged) << "the VST 2.4 client sends audioMasterUpdateDisplay for it";
    EXPECT_FALSE (host.notices[0].programChanged) << "the VST3 client may answer that with a gesture";
    EXPECT_FALSE (host.notices[0].nonParameterStateChanged) << "a load leaves nothing unsaved";
    EXPECT_FALSE (host.notices[0].latencyChanged);

    // A block that is not used changes no value, so the host hears nothing.
    load (p, makeBlock ("<config volume=\"0.1\"/>"));
    load (p, makeBlock ("<settings volume=\"0.1\""));
    EXPECT_EQ (host.notices.size(), 1u);

    // The listeners are removed before the counts are checked, so the processor is not left
    // holding pointers to local objects.
    p.getParameters()[0]->removeListener (&parameterCounter);
    p.removeListener (&host);

    // A load sets values without the per-parameter host notifications, so the host sees no edits
    // and no gestures.
    EXPECT_EQ (host.edits, 0) << "a load is no automation";
    EXPECT_EQ (host.gestures, 0);
    EXPECT_EQ (parameterCounter.calls, 0);
}

TEST (State, UnknownKeysSurviveLoadAndSave)
{
    PinnedInstrument a;
    // Keys the processor does not know are kept in the map. plugin and pluginversion are
    // overwritten by the next save.
    load (a, makeBlock ("<settings volume=\"0.2000\" futurekey=\"42\" Alpha=\"z\" plugin=\"Another\" pluginversion=\"999\"/>"));

    const auto text = save (a);
    EXPECT_NE (text.find (" Alpha=\"z\""), std::string::npos);
    EXPECT_NE (text.find (" futurekey=\"42\""), std::string::npos);
    EXPECT_NE (text.find (" plugin=\"Vornack Kestrophonic\" pluginversion=\"325\""), std::string::npos);

    PinnedInstrument b;
    // Loading the saved text again checks that the kept keys survive a second round trip.
    load (b, makeBlock (text));
    const auto settings = settingsOf (b);
    EXPECT_EQ (settings.at ("futurekey"), "42");
    EXPECT_EQ (settings.at ("Alpha"), "z");
    EXPECT_FLOAT_EQ (b.getParameters()[0]->getValue(), 0.2f);
}

TEST (State, SaveAfterLoadWritesEachParameterOnceWithItsCurrentValue)
{
    PinnedInstrument p;
    load (p, makeBlock ("<settings volume=\"0.2000\" msec=\"1.0000\" filenames=\"/a.wav\"/>"));
    // The map still holds volume="0.2000" from the load. The save must write the parameter's
    // current 0.9 once and skip the stale entry.
    p.getParameters()[0]->setValueNotifyingHost (0.9f);

    const auto text = save (p);

    for (auto* id : parameterIDs)
    {
        const auto attribute = std::string (" ") + id + "=\"";
        const auto first = text.find (attribute);
        EXPECT_NE (first, std::string::npos) << id;
        EXPECT_EQ (text.find (attribute, first + 1), std::string::npos) << id << " written twice";
    }

    EXPECT_NE (text.find (" volume=\"0.9000\""), std::string::npos);
    EXPECT_NE (text.find (" msec=\"1.0000\""), std::string::npos);
    EXPECT_NE (text.find (" filenames=\"/a.wav\""), std::string::npos);
    // After the save, the parameter IDs are taken out of the map again.
    EXPECT_EQ (settingsOf (p).count ("volume"), 0u);
}

TEST (State, SaveWritesTheCLocaleDecimalPointWhateverTheLocale)
{
    // A host may switch the process to a locale with a decimal comma.
    const auto* previous = std::setlocale (LC_NUMERIC, nullptr);
    // setlocale may overwrite the string it returned on its next call, so the name is copied
    // before switching.
    const std::string saved = previous != nullptr ? previous : "C";

    bool switched = false;
    // The first locale that can be set is used. If none can, the test runs in the current locale
    // and says so in its message.
    for (auto* name : { "de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "C.UTF-8" })
        if (std::setlocale (LC_NUMERIC, name) != nullptr) { switched = true; break; }

    PinnedInstrument p;
    p.getParameters()[0]->setValueNotifyingHost (0.25f);
    const auto text = save (p);
    // The locale is set back before the check, so a failure does not leave the process with a
    // decimal comma.
    std::setlocale (LC_NUMERIC, saved.c_str());

    EXPECT_NE (text.find (" volume=\"0.2500\""), std::string::npos) << (switched ? "" : "(no other locale available)");
}

//==============================================================================
juce::String characters (std::initializer_list<juce::juce_wchar> codePoints)
{
    juce::String text;

    // Adding one code point at a time lets a test place lone surrogates and other characters that
    // a string literal could not hold.
    for (auto c : codePoints)
        text += juce::String::charToString (c);

    return text;
}

std::string bytesOf (const juce::String& text)
{
    // Values are compared as UTF-8 bytes, so a change to any single character shows.
    return text.toStdString();
}

/** Saves a processor whose settings hold these values, loads the block into a
    fresh one, and checks that the block was used: the volume comes back too. */
std::map<juce::String, juce::String> roundTrip (const std::map<juce::String, juce::String>& values)
{
    PinnedInstrument a;
    // This volume is the marker: if it comes back as 0.25, the block was used.
    a.getParameters()[0]->setValueNotifyingHost (0.25f);

    for (const auto& [key, value] : values)
        a.setSetting (key, value);

    juce::MemoryBlock block;
    a.getStateInformation (block);

    PinnedInstrument b;
    load (b, block);
    EXPECT_FLOAT_EQ (b.getParameters()[0]->getValue(), 0.25f) << "the block loads: " << textOf (block);
    return settingsOf (b);
}

TEST (State, EveryCharacterOfAValueComesBack)
{
    // A Windows path can hold a lone surrogate; the framework's string keeps it.
    const juce::CharPointer_UTF16::CharType windowsPath[] = { 'C', ':', '\\', (juce::CharPointer_UTF16::CharType) 0xd800, '.', 'w', 'a', 'v', 0 };

    struct Case { const char* what; juce::String value; };
    const Case cases[] = {
        { "a lone high surrogate", characters ({ 'C', ':', '/', 0xd800, 'x' }) },
        { "a lone low surrogate", characters ({ 0xdc00 }) },
        { "lone surrogates at both ends", characters ({ 0xdfff, 'a', 0xdbff }) },
        { "a high and a low surrogate as two characters", characters ({ 0xd83d, 0xde00 }) },
        { "a lone surrogate of a UTF-16 path", juce::String (juce::CharPointer_UTF16 (windowsPath)) },
        { "non-characters", characters ({ 0xfffe, 0xffff, 0xfdd0, 0x10fffe }) },
        { "control characters", characters ({ 1, 8, 9, 10, 11, 12, 13, 0x1b, 0x1f, 0x7f, 0x80, 0x85, 0x9f }) },
        { "astral characters", characters ({ 0x10000, 0x1d11e, 0x1f600, 0x10ffff }) },
        { "markup characters", juce::String ("<a href=\"x\">&amp;'</a>") },
        { "letters beyond ASCII", characters ({ 0xe9, 0x4e2d, 0x0627, 0x2028 }) },
        { "white space only", juce::String (" \t ") },
    };

    for (const auto& c : cases)
    {
        ASSERT_TRUE (c.value.isNotEmpty()) << c.what;
        // Each value is stored under filenames and under "1st", a key that starts with a digit, so
        // values under both kinds of key are checked.
        const auto restored = roundTrip ({ { "filenames", c.value }, { "1st", c.value } });

        for (auto* key : { "filenames", "1st" })
        {
            ASSERT_EQ (restored.count (key), 1u) << c.what << ", " << key;
            EXPECT_EQ (bytesOf (restored.at (key)), bytesOf (c.value)) << c.what << ", " << key;
        }
    }

    const auto restored = roundTrip ({ { "filenames", juce::String (juce::CharPointer_UTF16 (windowsPath)) } });
    // Converted back to UTF-16, index 3 still holds the lone unit, so the path round-trips unit
    // for unit.
    EXPECT_EQ (restored.at ("filenames").toUTF16()[3], 0xd800) << "the same UTF-16 path again";
}

TEST (State, BytesThatAreNoCharacterAreWrittenAsReplacementCharacters)
{
    // The framework's strings can hold bytes that are no UTF-8 (a file name that
    // was not UTF-8, say), which its XML writer would write as references the
    // reader refuses, or cut off. The block writes U+FFFD for each such byte.
    const juce::juce_wchar beyondUnicode[] = { 'a', 0x110000, 'z', 0 };
    const auto fffd = juce::String::charToString (0xfffd);

    struct Case { const char* what; juce::String value; juce::String expected; };
    const Case cases[] = {
        { "a character beyond U+10FFFF", juce::String (juce::CharPointer_UTF32 (beyondUnicode)), "a" + fffd + fffd + fffd + fffd + "z" },
        { "bytes beyond U+10FFFF", juce::String::fromUTF8 ("a\xf4\x90\x80\x80z"), "a" + fffd + fffd + fffd + fffd + "z" },
        { "an overlong zero", juce::String::fromUTF8 ("a\xc0\x80z"), "a" + fffd + fffd + "z" },
        { "a lone continuation byte", juce::String::fromUTF8 ("a\x80z"), "a" + fffd + "z" },
        { "a byte that starts nothing", juce::String::fromUTF8 ("a\xffz"), "a" + fffd + "z" },
        { "a sequence cut short", juce::String::fromUTF8 ("a\xe2\x82z"), "a" + fffd + fffd + "z" },
    };

    for (const auto& c : cases)
    {
        // The writer's cleaned value is checked directly and again after a save and load.
        EXPECT_EQ (bytesOf (juce::VornackStateBlock::getWritableValue (c.value)), bytesOf (c.expected)) << c.what;

        const auto restored = roundTrip ({ { "filenames", c.value } });
        ASSERT_EQ (restored.count ("filenames"), 1u) << c.what;
        EXPECT_EQ (bytesOf (restored.at ("filenames")), bytesOf (c.expected)) << c.what;
    }
}

TEST (State, EveryKeyTheReaderReadsBackIsKeptAndNoOther)
{
    struct Case { const char* key; bool kept; };
    // Each key is paired with whether it should come back after a round trip.
    const Case cases[] = {
        { "1st", true }, { "-x", true }, { ".hidden", true }, { "a:b", true }, { "x.y-z_0", true },
        { "Z", true }, { "_", true }, { "42", true },
        { "", false },                  // no attribute without a name
        { "a b", false }, { "a=b", false }, { "a\"b", false }, { "<x>", false }, { "a&b", false },
        { "a\xc2\xb7" "b", false },      // an XML name that the parser cannot read in any locale
        { "caf\xc3\xa9", false },        // a letter to the parser only in some locales
        { "\xe4\xb8\xad", false },
    };

    // filenames is included so that a non-empty map always loads, whichever of the case keys are
    // dropped.
    std::map<juce::String, juce::String> values { { "filenames", "/s/a.wav" } };

    for (const auto& c : cases)
        values[juce::String::fromUTF8 (c.key)] = "v";

    const auto restored = roundTrip (values);
    EXPECT_EQ (restored.count ("filenames"), 1u);

    for (const auto& c : cases)
    {
        const auto key = juce::String::fromUTF8 (c.key);
        EXPECT_EQ (restored.count (key), c.kept ? 1u : 0u) << c.key;

        if (c.kept && restored.count (key) == 1)
        {
            EXPECT_EQ (restored.at (key), "v") << c.key;
        }

        // isWritableName must agree with what the round trip keeps, so the writer leaves out
        // exactly the keys the reader could not read back.
        EXPECT_EQ (juce::VornackStateBlock::isWritableName (key), c.kept) << c.key;
    }

    // A key the block leaves out stays in the processor's own map.
    PinnedInstrument p;
    // "a b" cannot be written as an attribute name, so the save leaves it out of the block but
    // keeps it in the map.
    p.setSetting ("a b", "v");
    save (p);
    EXPECT_EQ (settingsOf (p).count ("a b"), 1u);
}

TEST (State, ABlockLoadsInWhateverLocaleItWasSavedAndIsLoadedIn)
{
    // The framework's parser takes letters beyond ASCII as a name only where the
    // locale calls them letters, so a key such as "café" would make a block saved
    // under a UTF-8 locale unreadable under the C locale.
    const auto* previous = std::setlocale (LC_CTYPE, nullptr);
    // The name is copied for the same reason as the numeric locale above: the next setlocale call
    // may overwrite it.
    const std::string saved = previous != nullptr ? previous : "C";
    std::vector<std::string> locales { "C" };

    // Where the C run-time has no UTF-8 locale (the old one that MinGW links), a
    // Windows code page, whose letters also go beyond ASCII.
    for (auto* name : { "C.UTF-8", "C.utf8", "en_US.UTF-8", ".UTF-8", ".1252" })
    {
        if (std::setlocale (LC_CTYPE, name) != nullptr)
        {
            locales.push_back (name);
            break;
        }
    }

    // Every pair of save and load locales is tried, so up to four combinations.
    for (const auto& savedIn : locales)
    {
        for (const auto& loadedIn : locales)
        {
            std::setlocale (LC_CTYPE, savedIn.c_str());
            PinnedInstrument a;
            a.getParameters()[0]->setValueNotifyingHost (0.25f);
            // These keys use letters beyond ASCII, which isWritableName refuses. The writer leaves
            // them out, so the block stays readable in either locale.
            a.setSetting (juce::String::fromUTF8 ("caf\xc3\xa9"), "1");
            a.setSetting (juce::String::fromUTF8 ("na\xc3\xafve"), juce::String::fromUTF8 ("\xc3\xa9t\xc3\xa9"));
            juce::MemoryBlock block;
            a.getStateInformation (block);

            std::setlocale (LC_CTYPE, loadedIn.c_str());
            PinnedInstrument b;
            load (b, block);
            // The volume shows that the block was used, whatever the two locales were.
            EXPECT_FLOAT_EQ (b.getParameters()[0]->getValue(), 0.25f) << "saved in " << savedIn << ", loaded in " << loadedIn;
        }
    }

    // The locale is set back before the last check.
    std::setlocale (LC_CTYPE, saved.c_str());
    // The test fails when only the C locale exists, since then no two locales were compared.
    EXPECT_GT (locales.size(), 1u) << "no UTF-8 locale to compare with";
}

} // namespace
