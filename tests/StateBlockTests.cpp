// The state block's reader and writer do their own work where the framework's
// XML classes take time that grows with the square of the attributes: the
// parser pools every attribute name in a sorted array, an element searches its
// attributes for each one set. Here: their results match the framework's to
// the byte and to the character, and restoring or saving ten times as many
// attributes takes about ten times as long.

#include "BaseProduct.h"
#include "ThreadClock.h"
#include "VornackStateBlock.h"
#include "XmlTextScreen.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <string>
#include <vector>

namespace
{

/** The framework's own block for an element of these attributes. */
juce::MemoryBlock frameworkBlock (const std::vector<std::pair<juce::String, juce::String>>& attributes)
{
    juce::XmlElement settings ("settings");

    for (const auto& [name, value] : attributes)
        settings.setAttribute (name, value);

    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (settings, block);
    return block;
}

juce::String fromCodePoints (std::initializer_list<juce::juce_wchar> characters)
{
    juce::String text;

    for (auto c : characters)
        text += juce::String::charToString (c);

    return text;
}

TEST (StateBlock, TheWriterWritesWhatTheFrameworksXmlWriterWrites)
{
    // Every character class the framework escapes one way or another.
    const std::vector<std::pair<juce::String, juce::String>> attributes {
        { "plain", "abcXYZ019 .,;:-()_+=?!$#@[]/|*%~{}'\\" },
        { "markup", "<a href=\"x\">&amp;</a>" },
        { "lines", "/a.wav\n/b.wav\r\n\t/c.wav" },
        { "controls", fromCodePoints ({ 1, 7, 8, 11, 12, 27, 31, 127 }) },
        { "letters", juce::String::fromUTF8 ("caf\xc3\xa9 \xe4\xb8\xad \xf0\x9f\x8e\xb9 \xef\xbf\xbe") },
        { "surrogate", fromCodePoints ({ 'a', 0xd800, 'b', 0xdfff }) },
        { "empty", "" },
        { "x.y-z_0:1", "v" },
        { "plain", "set again: the first place, the last value" },
    };

    juce::VornackStateBlock block;

    for (const auto& [name, value] : attributes)
        block.setAttribute (name, value);

    juce::MemoryBlock ours;
    block.writeTo (ours);
    EXPECT_EQ (ours, frameworkBlock (attributes));

    juce::MemoryBlock empty;
    juce::VornackStateBlock().writeTo (empty);
    EXPECT_EQ (empty, frameworkBlock ({}));
}

TEST (StateBlock, TheReaderReadsWhatTheFrameworksParserReads)
{
    const std::vector<std::string> texts {
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <settings a=\"1\" b='2' c = \"x y\"/>",
        "<settings a=\"&amp;&lt;&gt;&quot;&apos;\" b=\"&#10;&#x41;&#xd800;&#1114111;\" c=\"'\" d='\"'/>",
        "<settings\ta=\"1\"\nb=\"2\"\r\nc=\"3\"/>",
        "<settings a=\"1\"b=\"2\"/>",
        "<settings a=\"1\" a=\"2\" A=\"3\"/>",
        "<settings a=\"line\nbreak\ttab <less than> caf\xc3\xa9\"/>",
        "<!-- before --><?pi x?><!DOCTYPE settings><settings a=\"1\"><child x=\"9\">text &amp; more"
            "<![CDATA[<raw>]]><!-- inside --></child><other/></settings><!-- after -->",
        "<Settings lower=\"no\"/>",
        "<settings/>",
        "<settings></settings>",
    };

    for (const auto& text : texts)
    {
        SCOPED_TRACE (text);
        const auto expected = juce::parseXML (juce::String::fromUTF8 (text.data(), (int) text.size()));
        ASSERT_NE (expected, nullptr);

        const auto document = juce::XmlTextScreen::parse (text.data(), text.size());
        ASSERT_TRUE (document.has_value());
        EXPECT_EQ (document->root->getTagName(), expected->getTagName());
        ASSERT_EQ ((int) document->rootAttributes.size(), expected->getNumAttributes());

        for (int i = 0; i < expected->getNumAttributes(); ++i)
        {
            EXPECT_EQ (document->rootAttributes[(size_t) i].first, expected->getAttributeName (i)) << i;
            EXPECT_EQ (document->rootAttributes[(size_t) i].second.toStdString(), expected->getAttributeValue (i).toStdString()) << i;
        }

        // The children are the framework's, without their attributes.
        EXPECT_EQ (document->root->getNumChildElements(), expected->getNumChildElements());
    }
}

TEST (StateBlock, TheReaderRefusesTagsTheFrameworksParserReadsOnlyInPartOrByLocale)
{
    // The parser stops at an unquoted value without a word, and reads letters
    // beyond ASCII as names only where the locale calls them letters.
    for (const std::string text : { "<settings a=1 b=\"2\"/>", "<settings a b=\"2\"/>", "<settings a=\"1\" caf\xc3\xa9=\"2\"/>",
                                    "<settings a=\"1\"><child x=y/></settings>", "<settings =\"1\"/>", "<settings a=\"1/>" })
    {
        EXPECT_FALSE (juce::XmlTextScreen::parse (text.data(), text.size()).has_value()) << text;
    }
}

//==============================================================================
/** A state block of `count` settings with names in no sorted order, as an
    attacker would write them, each a short value. */
juce::MemoryBlock manySettings (int count)
{
    juce::MemoryOutputStream text;
    text << "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <settings one=\"0.2500\"";

    for (int i = 0; i < count; ++i)
        text << " k" << juce::String::toHexString ((juce::int64) ((juce::uint64) (i + 1) * 0x9e3779b97f4a7c15ull)) << "=\"v" << i << "\"";

    text << "/>";

    juce::MemoryOutputStream block;
    block.write ("VC2!", 4);
    block.writeInt ((int) text.getDataSize());
    block.write (text.getData(), text.getDataSize());
    block.writeByte (0);
    return block.getMemoryBlock();
}

TEST (StateBlock, RestoringAndSavingTenTimesTheAttributesTakesAboutTenTimesAsLong)
{
    // Linear, not quadratic: 100,000 attributes (a block of about 2.6 MB)
    // against 10,000, in the same run. Quadratic work takes about 100 times as
    // long. Linear work takes 10 times as long where both fit the processor's
    // caches; 100,000 settings do not, and on a shared machine under load the
    // factor was seen from 12 to 25, so the bound is 40. Times are the
    // thread's processor time, which waiting for a core does not count (the C
    // library's clock() is wall time on Windows). That clock may tick only
    // every 10 to 16 ms, so each turn times a batch of runs (20 of the small
    // block, 2 of the large) and takes the mean; the two sizes take turns,
    // and the shortest of three turns counts for each.
    struct Case
    {
        Case (int n, int runs) : count (n), runsPerTurn (runs), block (manySettings (n)) {}

        int count, runsPerTurn;
        juce::MemoryBlock block;
        BaseProduct product;
        juce::MemoryBlock saved;
        double restore = 1.0e9, save = 1.0e9;
    };

    Case small (10000, 20), large (100000, 2);

    // Mean seconds per run over one batch.
    const auto seconds = [] (int runs, auto&& fn)
    {
        const auto start = ThreadClock::getProcessorSeconds();
        for (int i = 0; i < runs; ++i)
            fn();
        return (ThreadClock::getProcessorSeconds() - start) / runs;
    };

    for (int turn = 0; turn < 3; ++turn)
    {
        for (auto* c : { &small, &large })
        {
            c->restore = std::min (c->restore, seconds (c->runsPerTurn, [c] { c->product.setStateInformation (c->block.getData(), (int) c->block.getSize()); }));
            c->save = std::min (c->save, seconds (c->runsPerTurn, [c] { c->product.getStateInformation (c->saved); }));
        }
    }

    for (auto* c : { &small, &large })
    {
        // The restored settings, with the save's six keys added and the
        // parameter's attribute taken out again.
        EXPECT_EQ (c->product.settings.size(), (size_t) c->count + 6) << c->count;
        EXPECT_FLOAT_EQ (c->product.getParameters()[0]->getValue(), 0.25f) << c->count;
        EXPECT_GT (c->saved.getSize(), c->block.getSize()) << c->count;
    }

    std::cout << "restore: " << small.restore * 1000.0 << " ms for 10,000 attributes, " << large.restore * 1000.0
              << " ms for 100,000 (" << large.block.getSize() / 1024 << " KiB); save: " << small.save * 1000.0 << " ms, "
              << large.save * 1000.0 << " ms" << std::endl;

    EXPECT_LE (large.restore, 40.0 * small.restore);
    EXPECT_LE (large.save, 40.0 * small.save);

    // Guards against a hang only.
    EXPECT_LT (large.restore, 10.0);
    EXPECT_LT (large.save, 10.0);
}

} // namespace
