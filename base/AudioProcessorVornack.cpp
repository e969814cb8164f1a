#include "AudioProcessorVornack.h"

#include "PlatformInfo.h"
#include "VornackStateBlock.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <sstream>
#include <vector>

#if ! defined (VORNACK_BUILD_NUMBER_VST3) || ! defined (VORNACK_BUILD_NUMBER_VST)
 #error "The build defines the modules' build numbers VORNACK_BUILD_NUMBER_VST3 and VORNACK_BUILD_NUMBER_VST"
#endif

namespace juce
{

namespace
{
    /** The tail of the host program's path that a save records as "daw": the last
        half of its pieces, at least one piece off the front. */
    String dawFromHostPath (const String& hostPath)
    {
        const auto pieces = AudioProcessorVornack::splitString (hostPath.replaceCharacter ('\\', '/').toStdString(), '/');
        const auto n = (int) pieces.size();
        const auto start = jmax (jmin (n / 2, n - 1), 1);

        std::string joined;

        for (auto i = start; i < n; ++i)
        {
            if (i > start)
                joined += '/';

            joined += pieces[(size_t) i];
        }

        return String::fromUTF8 (joined.data(), (int) joined.size());
    }

    /** A double truncated toward zero into 32 bits; values beyond the range stop at
        its ends and a NaN gives 0. */
    int32 truncateToInt32 (double value)
    {
        if (std::isnan (value))
            return 0;

        return (int32) jlimit ((double) std::numeric_limits<int32>::min(),
                               (double) std::numeric_limits<int32>::max(), value);
    }

    /** A double narrowed to single precision; magnitudes beyond the float range
        become infinities, as the hardware rounds them. */
    float narrowToFloat (double value)
    {
        constexpr auto largest = (double) std::numeric_limits<float>::max();

        if (value > largest)  return std::numeric_limits<float>::infinity();
        if (value < -largest) return -std::numeric_limits<float>::infinity();

        return (float) value;
    }

    /** A 0..1 value with four decimals, as "%.4f" writes it in the C locale,
        whatever locale the host runs in. */
    String formatStateValue (double value)
    {
        char text[400] = {};
        const auto result = std::to_chars (text, text + sizeof (text) - 1, value, std::chars_format::fixed, 4);

        if (result.ec != std::errc())
            return {};

        return String (text, (size_t) (result.ptr - text));
    }
}

template <typename Fn>
void AudioProcessorVornack::forEachParameterWithID (Fn&& fn)
{
    for (auto* parameter : getParameters())
        if (auto* withID = dynamic_cast<AudioProcessorParameterWithID*> (parameter))
            fn (*withID);
}

AudioProcessorVornack::AudioProcessorVornack() = default;

AudioProcessorVornack::~AudioProcessorVornack()
{
    // Unregister before the framework's destructor deletes the parameters.
    if (listenersAdded)
    {
        listenersAdded = false;
        forEachParameterWithID ([this] (AudioProcessorParameterWithID& p) { p.removeListener (this); });
    }
}

void AudioProcessorVornack::setSetting (String key, String value)
{
    const ScopedLock sl (settingsLock);
    settings[key] = value;
}

void AudioProcessorVornack::addParameterListeners()
{
    if (listenersAdded)
        return;

    listenersAdded = true;
    forEachParameterWithID ([this] (AudioProcessorParameterWithID& p) { p.addListener (this); });
}

void AudioProcessorVornack::parameterValueChanged (int, float)
{
    paramsChanged = true;
    samplesSinceParamChange = 0;
}

void AudioProcessorVornack::parameterGestureChanged (int, bool) {}

//==============================================================================
namespace
{
    /** Most samples per channel that one oversampled pass holds (16 x 32768). */
    constexpr int maximumOversampledLength = 524288;

    /** The frame counter wraps at 2^22. */
    constexpr std::int64_t frameCounterWrap = 4194304;

    /** The factor the frame runs at for a wanted factor: the wanted one when it is a
        power of two from 1 to 16, otherwise the largest such power below it, and 1
        for anything below 2. */
    int framesPerHostSample (int wantedFactor)
    {
        int factor = 1;

        while (factor < 16 && factor * 2 <= wantedFactor)
            factor *= 2;

        return factor;
    }

    /** A sample limited to lower..upper; anything that is not a number gives the lower bound. */
    float clampInput (float sample, float lower, float upper) noexcept
    {
        if (! (sample >= lower))
            return lower;

        return sample > upper ? upper : sample;
    }
}

void AudioProcessorVornack::prepareToPlay (double, int maximumExpectedSamplesPerBlock)
{
    maximumBlockSize = maximumExpectedSamplesPerBlock;
    paramsChanged = true;
    samplesSinceParamChange = 0;
    addParameterListeners();
}

void AudioProcessorVornack::updateOversampling (int numChannels)
{
    const auto wantedFactor = oversamplingFactor;
    const auto factorChanged = std::trunc (currentOversampling) != (float) wantedFactor;

    // An oversampler only filters the channels it was built for, so a block that
    // brings more than that gets a new one.
    const auto channelsGrew = oversampler != nullptr && oversamplerFactor > 1
                               && numChannels > oversamplerChannels;

    if (! factorChanged && ! channelsGrew)
        return;

    currentOversampling = (float) wantedFactor;
    oversampler.reset();

    const auto factor = framesPerHostSample (wantedFactor);
    size_t stages = 0;

    for (auto f = factor; f > 1; f /= 2)
        ++stages;

    const auto channels = jmax (1, numChannels);

    // No pass ever takes more host samples than fill the oversampled limit, so the
    // stages need room for no more than that.
    const auto passCapacity = (int) jlimit ((std::int64_t) 1, (std::int64_t) (maximumOversampledLength / factor), maximumBlockSize);

    oversampler = std::make_unique<dsp::Oversampling<float>> ((size_t) channels, stages,
                                                               dsp::Oversampling<float>::filterHalfBandFIREquiripple,
                                                               true, false);
    oversampler->reset();
    oversampler->initProcessing ((size_t) passCapacity);

    oversamplerChannels = channels;
    oversamplerBlockSize = passCapacity;
    oversamplerFactor = factor;

    setLatencySamples ((int) oversampler->getLatencyInSamples());
}

void AudioProcessorVornack::processBlock (AudioBuffer<float>& buffer, MidiBuffer&)
{
    const ScopedNoDenormals noDenormals;

    const auto numSamples = buffer.getNumSamples();
    const auto numChannels = buffer.getNumChannels();
    const auto totalNumInputChannels = getTotalNumInputChannels();
    const auto totalNumOutputChannels = getTotalNumOutputChannels();

    updateOversampling (numChannels);

    const auto factor = oversampler != nullptr ? oversamplerFactor : 1;

    for (auto channel = totalNumInputChannels; channel < jmin (totalNumOutputChannels, numChannels); ++channel)
        buffer.clear (channel, 0, numSamples);

    addParameterListeners();

    const auto stereo = totalNumOutputChannels >= 2 && numChannels >= 2;

    // A block runs in one pass. Only a block longer than the oversampler was
    // prepared for, or one whose frames would not fit the oversampled limit, is cut
    // into passes that do, each with its own prepareBlock call.
    const auto passLength = factor > 1 ? oversamplerBlockSize : maximumOversampledLength;

    if (numSamples <= passLength)
    {
        prepareBlock (buffer, numSamples * factor);
        processFrames (buffer, 0, numSamples, factor, stereo);
        return;
    }

    for (int start = 0; start < numSamples; start += passLength)
    {
        const auto length = jmin (passLength, numSamples - start);
        AudioBuffer<float> pass (buffer.getArrayOfWritePointers(), numChannels, start, length);

        prepareBlock (pass, length * factor);
        processFrames (pass, 0, length, factor, stereo);
    }
}

void AudioProcessorVornack::processFrames (AudioBuffer<float>& buffer, int startSample, int numSamples,
                                           int factor, bool stereo)
{
    if (numSamples <= 0 || buffer.getNumChannels() <= 0)
        return;

    const auto runFrames = [this] (float* left, float* right, int numFrames)
    {
        for (int i = 0; i < numFrames; ++i)
        {
            const auto inLeft = clampInput (left[i], -30.0f, 20.0f);
            const auto inRight = right != nullptr ? clampInput (right[i], -20.0f, 20.0f) : inLeft;

            // Only this thread counts up, so the check cannot race with another
            // count; a reset from elsewhere in between costs at most one frame.
            if (samplesSinceParamChange.load (std::memory_order_relaxed) < std::numeric_limits<std::int32_t>::max())
                samplesSinceParamChange.fetch_add (1, std::memory_order_relaxed);

            sampleCounter = (std::int32_t) (((std::int64_t) sampleCounter + 1) % frameCounterWrap);

            // The flag is taken before the update runs, so a change that arrives
            // while it runs is seen at the next frame.
            const auto changed = paramsChanged.load (std::memory_order_relaxed)
                                  && paramsChanged.exchange (false, std::memory_order_acq_rel);

            if (changed || sampleCounter == 0)
            {
                sampleCounter = 1;
                updateParameters();
            }

            const auto out = processStereoSample ({ inLeft, inRight });
            left[i] = out.first;

            if (right != nullptr)
                right[i] = out.second;
        }
    };

    if (factor <= 1)
    {
        runFrames (buffer.getWritePointer (0, startSample),
                   stereo ? buffer.getWritePointer (1, startSample) : nullptr,
                   numSamples);
        return;
    }

    dsp::AudioBlock<float> hostBlock (buffer.getArrayOfWritePointers(),
                                      (size_t) jmin (buffer.getNumChannels(), oversamplerChannels),
                                      (size_t) startSample, (size_t) numSamples);

    auto upsampled = oversampler->processSamplesUp (hostBlock);
    runFrames (upsampled.getChannelPointer (0),
               stereo ? upsampled.getChannelPointer (1) : nullptr,
               (int) upsampled.getNumSamples());
    oversampler->processSamplesDown (hostBlock);
}

//==============================================================================
void AudioProcessorVornack::ensureDefaultProgram()
{
    if (programs.empty())
        programs.emplace_back ("Default", String());
}

int AudioProcessorVornack::getNumPrograms()
{
    ensureDefaultProgram();
    return (int) programs.size();
}

int AudioProcessorVornack::getCurrentProgram()
{
    return currentProgram;
}

void AudioProcessorVornack::setCurrentProgram (int index)
{
    currentProgram = index;

    if (paramsChanged.load())
        return;

    if (getNumPrograms() < 2)
        return;

    if (index == lastLoadedProgram)
        return;

    // A product may report more programs than the list holds; such an index loads nothing.
    if (! isPositiveAndBelow (index, (int) programs.size()))
        return;

    lastLoadedProgram = index;

    const auto text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <settings "
                    + programs[(size_t) index].second
                    + " />";

    const auto xml = XmlDocument (text).getDocumentElement();

    // A program whose text gives no element loads nothing.
    if (xml == nullptr)
        return;

    copyXmlToBinary (*xml, programStateBlock);
    setStateInformation (programStateBlock.getData(), (int) programStateBlock.getSize());
}

const String AudioProcessorVornack::getProgramName (int index)
{
    ensureDefaultProgram();

    if (! isPositiveAndBelow (index, (int) programs.size()))
        return {};

    return programs[(size_t) index].first;
}

void AudioProcessorVornack::changeProgramName (int, const String&)
{
    ensureDefaultProgram();
}

//==============================================================================
std::vector<std::string> AudioProcessorVornack::splitString (const std::string& text, char delimiter)
{
    std::vector<std::string> pieces;
    std::istringstream stream (text);
    std::string piece;

    while (std::getline (stream, piece, delimiter))
        pieces.push_back (piece);

    return pieces;
}

int AudioProcessorVornack::getBuildNumber() const
{
    // One shared-code build serves both modules, so the client it runs in says
    // which module this is. Outside a client (unit tests, a plain host of the
    // processor class) the VST3 module's number is used.
    return wrapperType == wrapperType_VST ? VORNACK_BUILD_NUMBER_VST
                                          : VORNACK_BUILD_NUMBER_VST3;
}

String AudioProcessorVornack::getStateUserName() const  { return PlatformInfo::getUserName(); }
String AudioProcessorVornack::getStateTimeStamp() const { return PlatformInfo::getUtcTimeStamp(); }
String AudioProcessorVornack::getStateHostPath() const  { return PlatformInfo::getHostApplicationPath(); }

void AudioProcessorVornack::getStateInformation (MemoryBlock& destData)
{
    // What this save records about itself, gathered before the map is touched.
    const String plugin = getName();
    const String pluginVersion (getBuildNumber());
    const String dateModified = getStateTimeStamp();
    const String daw = dawFromHostPath (getStateHostPath());
    const String sampleRate (truncateToInt32 (getSampleRate()));
    const String userName = getStateUserName();

    VornackStateBlock block;
    StringArray parameterIDs;

    forEachParameterWithID ([&] (AudioProcessorParameterWithID& p)
    {
        block.setAttribute (p.getParameterID(), formatStateValue ((double) p.getValue()));
        parameterIDs.add (p.getParameterID());
    });

    std::vector<std::pair<String, String>> entries;

    {
        const ScopedLock lock (settingsLock);

        setSetting ("plugin", plugin);
        setSetting ("pluginversion", pluginVersion);
        setSetting ("date_modified", dateModified);
        setSetting ("daw", daw);
        setSetting ("samplerate", sampleRate);
        setSetting ("username", userName);

        // A loaded block leaves the parameter values in the map too; the live
        // values written above are the ones that count.
        for (const auto& id : parameterIDs)
            settings.erase (id);

        entries.assign (settings.begin(), settings.end());
    }

    // The block leaves out a key that it could not read back, which would make
    // the whole block unreadable, and keeps every other.
    for (const auto& [key, value] : entries)
        block.setAttribute (key, value);

    block.writeTo (destData);
}

void AudioProcessorVornack::setStateInformation (const void* data, int sizeInBytes)
{
    const auto document = VornackStateBlock::read (data, sizeInBytes);
    const auto usable = document.has_value() && document->root->hasTagName ("settings");

    if (usable)
    {
        const auto& attributes = document->rootAttributes;

        forEachParameterWithID ([&attributes] (AudioProcessorParameterWithID& p)
        {
            // The first attribute of the parameter's name, as the framework's
            // getDoubleAttribute finds it. Text that is no number reads as 0; NaN
            // and negative values end at 0, everything above 1 at 1. A missing
            // attribute keeps the value.
            const auto& id = p.getParameterID();
            const auto found = std::find_if (attributes.begin(), attributes.end(),
                                             [&id] (const auto& attribute) { return attribute.first == id; });
            const auto read = found != attributes.end() ? found->second.getDoubleValue() : (double) p.getValue();
            const auto clamped = std::fmin (std::fmax ((double) narrowToFloat (read), 0.0), 1.0);
            p.setValue ((float) clamped);
        });

        // The map, built from the attributes sorted by name (their UTF-8 bytes,
        // in the order of their characters; the last of a name wins), each
        // added at the end: no search of the tree per attribute.
        std::vector<const std::pair<String, String>*> kept;
        kept.reserve (attributes.size());

        for (const auto& attribute : attributes)
            if (attribute.first.isNotEmpty() && attribute.second.isNotEmpty())
                kept.push_back (&attribute);

        std::stable_sort (kept.begin(), kept.end(), [] (const auto* a, const auto* b)
        {
            return std::strcmp (a->first.toRawUTF8(), b->first.toRawUTF8()) < 0;
        });

        std::map<String, String> restored;

        for (size_t i = 0; i < kept.size(); ++i)
            if (i + 1 == kept.size() || kept[i + 1]->first != kept[i]->first)
                restored.emplace_hint (restored.end(), kept[i]->first, kept[i]->second);

        {
            const ScopedLock lock (settingsLock);
            settings.swap (restored);
        }
    }

    paramsChanged = true;
    samplesSinceParamChange = 0;

    // The values were set without telling anyone, as a load must not read as the
    // user's automation. A host that shows them still has to hear that they
    // changed: the VST 2.4 client turns this into audioMasterUpdateDisplay, and
    // the VST3 client, which refreshes the values from the component state
    // itself, ignores it while no parameter's name or label changed.
    if (usable)
        updateHostDisplay (AudioProcessorListener::ChangeDetails().withParameterInfoChanged (true));
}

} // namespace juce
