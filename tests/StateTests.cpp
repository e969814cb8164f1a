#include "VornackKestrophonicAudioProcessor.h"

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
    juce::String userName { "tester" };
    juce::String timeStamp { "2024-05-17T13:45:09Z" };
    juce::String hostPath { "C:\\Program Files\\Example\\Studio 5\\Studio.exe" };

protected:
    juce::String getStateUserName() const override  { return userName; }
    juce::String getStateTimeStamp() const override { return timeStamp; }
    juce::String getStateHostPath() const override  { return hostPath; }
};

/** A state block around the given XML text, with a length field that may claim
    more or fewer bytes than the text has. */
juce::MemoryBlock makeBlock (const std::string& text, long long lengthDelta = 0)
{
    juce::MemoryOutputStream out;
    out.write ("VC2!", 4);
    out.writeInt ((int) ((long long) text.size() + lengthDelta));
    out.write (text.data(), text.size());
    out.writeByte (0);
    return out.getMemoryBlock();
}

std::string textOf (const juce::MemoryBlock& block)
{
    return block.getSize() < 9 ? std::string() : std::string (static_cast<const char*> (block.getData()) + 8, block.getSize() - 9);
}

std::string save (juce::AudioProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return textOf (block);
}

void load (juce::AudioProcessor& p, const juce::MemoryBlock& block)
{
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
    for (size_t i = 0; i < values.size(); ++i)
        p.getParameters()[(int) i]->setValueNotifyingHost (values[i]);
}

std::map<juce::String, juce::String> settingsOf (juce::AudioProcessorVornack& p)
{
    const juce::ScopedLock lock (p.settingsLock);
    return p.settings;
}

const char* const parameterIDs[] = { "volume", "pan", "attack", "decay", "sustain", "release", "curve",
                                     "rndpitch", "rnddecay", "vel2vol", "vel2offs", "vel2prob", "probabl", "msec" };

//==============================================================================
TEST (State, BlockOfAFixedProcessorIsByteExact)
{
    PinnedInstrument p;
    p.setRateAndBufferSizeDetails (44100.9, 512);
    p.getParameters()[0]->setValueNotifyingHost (0.3f);
    p.getParameters()[6]->setValueNotifyingHost (2.0f / 9.0f);
    p.getParameters()[13]->setValueNotifyingHost (1.0f);
    p.setSetting ("filenames", "/s/a.wav\n/s/b.wav");
    p.setSetting ("Zeta", "capitals first");
    p.setSetting ("amp", "a&b<c>\"q\"");
    p.setSetting ("empty", "");
    p.setSetting ("volume", "0.9900"); // a stale copy of a parameter value
    p.setSetting ("plugin", "something older");

    juce::MemoryBlock block (5000, true); // whatever the host's block held goes
    p.getStateInformation (block);

    const std::string expectedText =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <settings"
        " volume=\"0.3000\" pan=\"0.5000\" attack=\"0.1500\" decay=\"0.6000\" sustain=\"0.0000\""
        " release=\"0.4000\" curve=\"0.2222\" rndpitch=\"0.0000\" rnddecay=\"0.2500\" vel2vol=\"0.0000\""
        " vel2offs=\"0.3500\" vel2prob=\"0.5000\" probabl=\"1.0000\" msec=\"1.0000\""
        " Zeta=\"capitals first\" amp=\"a&amp;b&lt;c&gt;&quot;q&quot;\" date_modified=\"2024-05-17T13:45:09Z\""
        " daw=\"Example/Studio 5/Studio.exe\" empty=\"\" filenames=\"/s/a.wav&#10;/s/b.wav\""
        " plugin=\"Vornack Kestrophonic\" pluginversion=\"325\" samplerate=\"44100\" username=\"tester\"/>";

    const auto expected = makeBlock (expectedText);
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
    EXPECT_EQ (settings.size(), 10u);
}

TEST (State, UnpinnedSaveRecordsThisSystem)
{
    VornackKestrophonicAudioProcessor p;
    const auto text = save (p);
    const auto settings = settingsOf (p);

    // A time stamp of the form 2024-05-17T13:45:09Z.
    const auto stamp = settings.at ("date_modified");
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
    EXPECT_EQ (settings.at ("samplerate"), "0");

    // The test program's own path, the last half of its pieces, joined by
    // forward slashes also where the system writes backslashes.
    const auto exe = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName().replaceCharacter ('\\', '/');
    const auto pieces = juce::AudioProcessorVornack::splitString (exe.toStdString(), '/');
    ASSERT_GE (pieces.size(), 3u) << exe;
    EXPECT_TRUE (exe.endsWith ("/" + settings.at ("daw"))) << exe << " / " << settings.at ("daw");
    EXPECT_TRUE (settings.at ("daw").endsWith ("/" + juce::String (pieces.back())));
    EXPECT_EQ (juce::StringArray::fromTokens (settings.at ("daw"), "/", {}).size(), (int) (pieces.size() + 1) / 2);
}

#if JUCE_LINUX
TEST (State, UserNameComesFromTheAccountDatabaseNotTheEnvironment)
{
    juce::ChildProcess id;
    ASSERT_TRUE (id.start ("id -un"));
    const auto expected = id.readAllProcessOutput().trim();
    ASSERT_TRUE (expected.isNotEmpty());

    // What the environment claims does not count.
    const std::string previousUser = std::getenv ("USER") != nullptr ? std::getenv ("USER") : "";
    const std::string previousLogName = std::getenv ("LOGNAME") != nullptr ? std::getenv ("LOGNAME") : "";
    ::setenv ("USER", "someone-else", 1);
    ::setenv ("LOGNAME", "someone-else", 1);

    VornackKestrophonicAudioProcessor p;
    save (p);

    ::setenv ("USER", previousUser.c_str(), 1);
    ::setenv ("LOGNAME", previousLogName.c_str(), 1);

    EXPECT_EQ (settingsOf (p).at ("username"), expected);
}
#endif

TEST (State, PluginVersionFollowsTheClientTheProcessorRunsIn)
{
    struct Case { juce::AudioProcessor::WrapperType wrapper; const char* version; };
    const Case cases[] = {
        { juce::AudioProcessor::wrapperType_VST3, "325" },
        { juce::AudioProcessor::wrapperType_VST, "326" },
        { juce::AudioProcessor::wrapperType_Undefined, "325" },
        { juce::AudioProcessor::wrapperType_Standalone, "325" },
    };

    for (const auto& c : cases)
    {
        juce::AudioProcessor::setTypeOfNextNewPlugin (c.wrapper);
        PinnedInstrument p;
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);

        save (p);
        EXPECT_EQ (settingsOf (p).at ("pluginversion"), c.version) << (int) c.wrapper;
        EXPECT_EQ (p.getBuildNumber(), juce::String (c.version).getIntValue());
    }
}

TEST (State, DawIsTheTailOfTheHostPath)
{
    struct Case { const char* path; const char* daw; };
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
        p.setRateAndBufferSizeDetails (c.rate, 512);
        save (p);
        EXPECT_EQ (settingsOf (p).at ("samplerate"), c.text) << c.rate;
    }
}

TEST (State, SaveAndLoadRestoreParametersAndSettings)
{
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
    EXPECT_NE (textOf (block).find ("kick.wav&#10;/samples/snare one.wav&#10;&#10;/samples/hat.flac"), std::string::npos);

    PinnedInstrument b;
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
        if (value.isEmpty())
            EXPECT_EQ (after.count (key), 0u) << key;
        else
            EXPECT_EQ (after.count (key) == 1 ? after.at (key) : juce::String ("<missing>"), value) << key;
    }

    EXPECT_EQ (after.at ("filenames"), "/samples/kick.wav\n/samples/snare one.wav\n\n/samples/hat.flac");
    EXPECT_EQ (after.at ("volume"), "0.1235");
    EXPECT_EQ (after.size(), before.size() - 1 + 14);

    // Saved again, the restored processor writes the same block, less the
    // setting that had no value.
    auto expectedText = textOf (block);
    const std::string emptyAttribute = " empty=\"\"";
    ASSERT_NE (expectedText.find (emptyAttribute), std::string::npos);
    expectedText.erase (expectedText.find (emptyAttribute), emptyAttribute.size());

    juce::MemoryBlock again;
    b.getStateInformation (again);
    EXPECT_EQ (textOf (again), expectedText);
    EXPECT_TRUE (again == makeBlock (expectedText));
}

//==============================================================================
struct Loaded
{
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
        EXPECT_TRUE (processor.paramsChanged.load()) << what;
        EXPECT_EQ (processor.samplesSinceParamChange.load(), 0) << what;
    }
};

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
        { "a reference to a surrogate", makeBlock ("<settings volume=\"0.1\" f=\"&#xD800;\"/>"), -2 },
        { "a decimal reference with a letter", makeBlock ("<settings volume=\"0.1\" f=\"&#1a;\"/>"), -2 },
        { "a reference without its semicolon", makeBlock ("<settings volume=\"0.1\" f=\"&#x41\"/>"), -2 },
        { "a bare ampersand", makeBlock ("<settings volume=\"0.1\" f=\"a & b\"/>"), -2 },
        { "an entity of a document type",
          makeBlock ("<?xml version=\"1.0\"?><!DOCTYPE settings [<!ENTITY e \"x\">]><settings volume=\"0.1\" f=\"&e;\"/>"), -2 },
        { "an unknown entity among the children, which once led the parser past its text",
          makeBlock ("<settings volume=\"0.1\"><x>a&#x20ac;&#0;&unknown;,;</x></settings>"), -2 },
        { "a second declaration", makeBlock ("<?xml version=\"1.0\"?><settings volume=\"0.1\"/><?xml?>"), -2 },
    };

    for (const auto& c : cases)
    {
        Loaded l;
        const auto size = c.size == -2 ? (int) c.block.getSize() : c.size;
        l.processor.setStateInformation (c.block.isEmpty() ? nullptr : c.block.getData(), size);

        EXPECT_FLOAT_EQ (l.processor.getParameters()[0]->getValue(), 0.3f) << c.what;
        EXPECT_EQ (settingsOf (l.processor), (std::map<juce::String, juce::String> { { "keep", "1" } })) << c.what;
        l.expectFlagsSet (c.what);
    }
}

TEST (State, UsableBlocksSetNamedParametersAndReplaceTheSettings)
{
    using Settings = std::map<juce::String, juce::String>;
    struct Case { const char* what; std::string text; long long lengthDelta; float volume; float pan; Settings settings; };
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
    };

    for (const auto& c : cases)
    {
        Loaded l;
        load (l.processor, makeBlock (c.text, c.lengthDelta));

        EXPECT_FLOAT_EQ (l.processor.getParameters()[0]->getValue(), c.volume) << c.what;
        EXPECT_FLOAT_EQ (l.processor.getParameters()[1]->getValue(), c.pan) << c.what;
        EXPECT_EQ (settingsOf (l.processor), c.settings) << c.what;
        l.expectFlagsSet (c.what);
    }
}

std::string nested (int levels)
{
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
    const Case cases[] = { { 2, 0.6f }, { 64, 0.6f }, { 65, 0.3f }, { 100000, 0.3f } };

    for (const auto& c : cases)
    {
        Loaded l;
        load (l.processor, makeBlock (nested (c.levels)));
        EXPECT_FLOAT_EQ (l.processor.getParameters()[0]->getValue(), c.volume) << c.levels << " levels";
        l.expectFlagsSet ("nesting");
    }
}

TEST (State, LoadTellsNeitherHostNorListeners)
{
    struct Counter : juce::AudioProcessorParameter::Listener
    {
        int calls = 0;
        void parameterValueChanged (int, float) override { ++calls; }
        void parameterGestureChanged (int, bool) override {}
    } counter;

    PinnedInstrument p;
    p.getParameters()[0]->addListener (&counter);
    load (p, makeBlock ("<settings volume=\"0.9\"/>"));
    p.getParameters()[0]->removeListener (&counter);

    EXPECT_FLOAT_EQ (p.getParameters()[0]->getValue(), 0.9f);
    EXPECT_EQ (counter.calls, 0);
}

TEST (State, UnknownKeysSurviveLoadAndSave)
{
    PinnedInstrument a;
    load (a, makeBlock ("<settings volume=\"0.2000\" futurekey=\"42\" Alpha=\"z\" plugin=\"Another\" pluginversion=\"999\"/>"));

    const auto text = save (a);
    EXPECT_NE (text.find (" Alpha=\"z\""), std::string::npos);
    EXPECT_NE (text.find (" futurekey=\"42\""), std::string::npos);
    EXPECT_NE (text.find (" plugin=\"Vornack Kestrophonic\" pluginversion=\"325\""), std::string::npos);

    PinnedInstrument b;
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
    EXPECT_EQ (settingsOf (p).count ("volume"), 0u);
}

TEST (State, SaveWritesTheCLocaleDecimalPointWhateverTheLocale)
{
    // A host may switch the process to a locale with a decimal comma.
    const auto* previous = std::setlocale (LC_NUMERIC, nullptr);
    const std::string saved = previous != nullptr ? previous : "C";

    bool switched = false;
    for (auto* name : { "de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "C.UTF-8" })
        if (std::setlocale (LC_NUMERIC, name) != nullptr) { switched = true; break; }

    PinnedInstrument p;
    p.getParameters()[0]->setValueNotifyingHost (0.25f);
    const auto text = save (p);
    std::setlocale (LC_NUMERIC, saved.c_str());

    EXPECT_NE (text.find (" volume=\"0.2500\""), std::string::npos) << (switched ? "" : "(no other locale available)");
}

} // namespace
