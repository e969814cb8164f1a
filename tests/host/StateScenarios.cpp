// Saving and restoring the plug-in's state through each format, and a block
// passed from the VST3 module to the VST 2.4 module.

#include "HostSupport.h"

#include <cmath>
#include <cstring>

namespace
{

/** A state text with the values of the named attributes emptied. */
juce::String withoutValues (juce::String text, std::initializer_list<const char*> names)
{
    for (auto* name : names)
    {
        const auto start = text.indexOf (juce::String (" ") + name + "=\"");

        if (start >= 0)
        {
            const auto valueStart = start + (int) std::strlen (name) + 3;
            text = text.replaceSection (valueStart, text.indexOfChar (valueStart, '"') - valueStart, {});
        }
    }

    return text;
}

const char* const stateParameterIDs[] = { "volume", "pan", "attack", "decay", "sustain", "release", "curve",
                                          "rndpitch", "rnddecay", "vel2vol", "vel2offs", "vel2prob", "probabl", "msec" };

const juce::String stateFilenames { "/nonexistent/kestro/kick.wav\n/nonexistent/kestro/snare two.wav" };

/** A block of the plug-in's own format as another build could have written it:
    a value for every parameter, two files and a key this build does not know. */
juce::MemoryBlock makeStateToRestore()
{
    const char* const values[] = { "0.3000", "0.8000", "0.2500", "0.7000", "0.9000", "0.1000", "0.1111",
                                   "0.0500", "0.4000", "0.6000", "0.2000", "0.3300", "0.7500", "1.0000" };

    juce::XmlElement settings ("settings");

    for (size_t i = 0; i < std::size (stateParameterIDs); ++i)
        settings.setAttribute (stateParameterIDs[i], values[i]);

    settings.setAttribute ("filenames", stateFilenames);
    settings.setAttribute ("futurekey", "kept");
    settings.setAttribute ("pluginversion", "1");

    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (settings, block);
    return block;
}

/** Checks a block that a module saved after restoring makeStateToRestore(). */
void checkSavedState (const juce::String& text, const juce::String& buildNumber, const juce::String& what)
{
    check (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <settings volume=\"0.3000\" pan=\"0.8000\""),
           what + ": declaration, then the parameters in order: " + text.substring (0, 120));
    check (text.endsWith ("/>") && ! text.containsChar ('\n'), what + ": one line");
    check (text.contains (" filenames=\"/nonexistent/kestro/kick.wav&#10;/nonexistent/kestro/snare two.wav\""),
           what + ": the line feed between the files is written as a character reference");

    checkEqual (stateAttribute (text, "filenames"), stateFilenames, what + ": filenames");
    checkEqual (stateAttribute (text, "futurekey"), juce::String ("kept"), what + ": a key this build does not know");
    checkEqual (stateAttribute (text, "plugin"), juce::String ("Vornack Kestrophonic"), what + ": plugin");
    checkEqual (stateAttribute (text, "pluginversion"), buildNumber, what + ": pluginversion");
    checkEqual (stateAttribute (text, "samplerate"), juce::String ("48000"), what + ": samplerate");
    check (stateAttribute (text, "username").isNotEmpty(), what + ": a user name");

   #if JUCE_WINDOWS
    // The framework asks Windows for the account name the same way.
    checkEqual (stateAttribute (text, "username"), juce::SystemStats::getLogonName(), what + ": username");
   #endif

    const auto stamp = stateAttribute (text, "date_modified");
    check (stamp.length() == 20 && stamp[4] == '-' && stamp[10] == 'T' && stamp[13] == ':' && stamp.endsWithChar ('Z'),
           what + ": a UTC time stamp, not \"" + stamp + "\"");

    // The host program is this one: the last half of its path's pieces, with
    // forward slashes between them also where the system writes backslashes.
    const auto exe = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName().replaceCharacter ('\\', '/');
    juce::StringArray pieces;
    pieces.addTokens (exe, "/", {});
    pieces.removeRange (0, juce::jmax (juce::jmin (pieces.size() / 2, pieces.size() - 1), 1));
    checkEqual (stateAttribute (text, "daw"), pieces.joinIntoString ("/"), what + ": daw");
}

/** The parameter values that a host sees, checked against a state text. */
void checkParametersAgainst (juce::AudioPluginInstance& instance, const juce::String& text, const juce::String& what)
{
    const auto& parameters = instance.getParameters();
    check (parameters.size() >= (int) std::size (stateParameterIDs), what + ": all parameters");

    for (int i = 0; i < juce::jmin (parameters.size(), (int) std::size (stateParameterIDs)); ++i)
    {
        const auto expected = stateAttribute (text, stateParameterIDs[i]).getDoubleValue();
        check (std::abs (parameters[i]->getValue() - expected) < 0.00005,
               what + ": " + stateParameterIDs[i] + " is " + juce::String (parameters[i]->getValue()) + ", saved " + juce::String (expected));
    }
}

/** Saves the state of the module, restores it into a fresh instance and saves
    again: the same parameter values, the same "filenames", the same block. */
void runState (Host& host)
{
    const auto buildNumber = juce::String (host.formatName == "VST" ? "326" : "325");

    auto first = host.instantiate (48000.0, 512);
    check (first != nullptr, "first instance");

    if (first == nullptr)
        return;

    first->prepareToPlay (48000.0, 512);
    loadOwnState (host, *first, makeStateToRestore());

    const auto saved = saveOwnState (host, *first);
    const auto savedText = stateText (saved, "first save");
    checkSavedState (savedText, buildNumber, "first save");
    checkParametersAgainst (*first, savedText, "first instance");
    first->releaseResources();
    first.reset();

    auto second = host.instantiate (48000.0, 512);
    check (second != nullptr, "second instance");

    if (second == nullptr)
        return;

    second->prepareToPlay (48000.0, 512);
    loadOwnState (host, *second, saved);
    checkParametersAgainst (*second, savedText, "restored instance");

    const auto again = saveOwnState (host, *second);
    const auto againText = stateText (again, "second save");
    checkSavedState (againText, buildNumber, "second save");

    // Byte for byte the same, but for the time stamp, which may have moved on.
    checkEqual (withoutValues (againText, { "date_modified" }), withoutValues (savedText, { "date_modified" }),
                "the restored instance saves the same block");
    checkEqual ((int) again.getSize(), (int) saved.getSize(), "the same block size");
    second->releaseResources();
}

/** Writes a block saved by this module (the VST3 module) to the scenario file. */
void runStateExport (Host& host)
{
    auto instance = host.instantiate (48000.0, 512);
    check (instance != nullptr, "instance");
    check (scenarioFile.isNotEmpty(), "a file to write the block to");

    if (instance == nullptr || scenarioFile.isEmpty())
        return;

    instance->prepareToPlay (48000.0, 512);
    loadOwnState (host, *instance, makeStateToRestore());

    const auto block = saveOwnState (host, *instance);
    checkSavedState (stateText (block, "exported block"), host.formatName == "VST" ? "326" : "325", "exported block");
    check (juce::File (scenarioFile).replaceWithData (block.getData(), block.getSize()), "block written to " + scenarioFile);
    instance->releaseResources();
}

/** Loads a block that the other module saved (see runStateExport) into this one. */
void runStateImport (Host& host)
{
    juce::MemoryBlock block;
    check (juce::File (scenarioFile).loadFileAsData (block), "block read from " + scenarioFile);
    const auto importedText = stateText (block, "imported block");
    const auto otherBuild = juce::String (host.formatName == "VST" ? "325" : "326");
    const auto thisBuild = juce::String (host.formatName == "VST" ? "326" : "325");
    checkEqual (stateAttribute (importedText, "pluginversion"), otherBuild, "the block comes from the other module");

    auto instance = host.instantiate (48000.0, 512);
    check (instance != nullptr, "instance");

    if (instance == nullptr || importedText.isEmpty())
        return;

    instance->prepareToPlay (48000.0, 512);
    loadOwnState (host, *instance, block);
    checkParametersAgainst (*instance, importedText, "after the import");

    const auto savedText = stateText (saveOwnState (host, *instance), "block saved after the import");
    checkSavedState (savedText, thisBuild, "block saved after the import");

    // The same format: only the build number (and perhaps the time) differ.
    checkEqual (withoutValues (savedText, { "date_modified", "pluginversion" }),
                withoutValues (importedText, { "date_modified", "pluginversion" }),
                "the same block but for the build number");
    instance->releaseResources();
}

HostScenario state { "state", runState };
HostScenario stateExport { "state_export", runStateExport };
HostScenario stateImport { "state_import", runStateImport };

} // namespace
