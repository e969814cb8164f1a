# The framework's VST3 client, with blocks longer than the host set up split.
#
# The client sizes its buffers for the largest block the host announces in
# setupProcessing, and copies every block of the process call into them. Hosts
# do send longer blocks now and then; the copy then writes past the end of the
# client's heap buffers and corrupts the host's process. This file copies the
# client into the build tree and changes one thing: a block longer than that
# maximum is processed in slices of at most the maximum, each through the
# client's own path, with the host's channel pointers moved along and each
# slice given the MIDI events that fall in it. Storage for that is made when
# the client prepares, so the audio thread allocates nothing more. If the
# host's buses hold more channels than the storage has room for, such a block
# is output as silence instead.
#
# Each change is found by its exact text; when the framework's file no longer
# holds that text, configuring fails rather than building an unpatched client.
# -DKESTROPHONIC_VST3_SPLIT_LONG_BLOCKS=OFF builds the client as shipped, to show
# what the module tests catch without the change.

option(KESTROPHONIC_VST3_SPLIT_LONG_BLOCKS "Compile the framework's VST3 client with longer blocks than set up split" ON)
if(NOT KESTROPHONIC_VST3_SPLIT_LONG_BLOCKS)
    message(WARNING "the VST3 client is built as the framework ships it: a block longer than set up overruns its buffers")
    return()
endif()

get_target_property(_clientModules juce::juce_audio_plugin_client INTERFACE_JUCE_MODULE_PATH)
set(_clientDir "${_clientModules}/juce_audio_plugin_client")
set(_wrapperSource "${_clientDir}/VST3/juce_VST3_Wrapper.cpp")
set(_clientSource "${_clientDir}/juce_audio_plugin_client_VST3.cpp")
set(VST3_CLIENT_SHIM_DIR "${CMAKE_BINARY_DIR}/vst3client")

if(NOT EXISTS "${_wrapperSource}" OR NOT EXISTS "${_clientSource}")
    message(FATAL_ERROR "the framework's VST3 client was not found at ${_clientDir}")
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${_wrapperSource}" "${_clientSource}")

file(READ "${_wrapperSource}" _wrapper)

function(_kestro_patch_wrapper from to)
    string(FIND "${_wrapper}" "${from}" _at)
    if(_at EQUAL -1)
        message(FATAL_ERROR "the framework's VST3 client no longer holds the text the block-splitting patch replaces:\n${from}")
    endif()
    string(REPLACE "${from}" "${to}" _patched "${_wrapper}")
    set(_wrapper "${_patched}" PARENT_SCOPE)
endfunction()

# The copy lives elsewhere: its own includes point back at the framework.
_kestro_patch_wrapper("#include \"../utility/" "#include \"${_clientDir}/utility/")

# Every block goes through the slicing step.
_kestro_patch_wrapper(
"            if      (processSetup.symbolicSampleSize == Vst::kSample32) processAudio<float>  (data);
            else if (processSetup.symbolicSampleSize == Vst::kSample64) processAudio<double> (data);"
"            if      (processSetup.symbolicSampleSize == Vst::kSample32) processAudioInSlices<float>  (data);
            else if (processSetup.symbolicSampleSize == Vst::kSample64) processAudioInSlices<double> (data);")

# The slicing step, just before the client's own processing.
_kestro_patch_wrapper(
"    template <typename FloatType>
    void processAudio (Vst::ProcessData& data)
"
"    /*  Kestrophonic: a block longer than the largest the host set up would be
        copied past the end of the client's buffers. It is processed in slices
        of at most that length instead, each through processAudio, with the
        host's channel pointers moved along and the MIDI events of each slice.
    */
    template <typename FloatType>
    void processAudioInSlices (Vst::ProcessData& data)
    {
        const auto limit = (int) processSetup.maxSamplesPerBlock;

        if (data.numSamples <= limit)
        {
            processAudio<FloatType> (data);
            return;
        }

        if (limit <= 0
             || ! sliceInputs.template pointInto<FloatType> (data.inputs, data.numInputs, 0)
             || ! sliceOutputs.template pointInto<FloatType> (data.outputs, data.numOutputs, 0))
        {
            // No room to describe the host's buses: silence rather than an overrun.
            for (Steinberg::int32 bus = 0; data.outputs != nullptr && bus < data.numOutputs; ++bus)
                if (auto** channels = getAudioBusPointer (detail::Tag<FloatType>{}, data.outputs[bus]))
                    for (Steinberg::int32 ch = 0; ch < data.outputs[bus].numChannels; ++ch)
                        if (channels[ch] != nullptr)
                            FloatVectorOperations::clear (channels[ch], (size_t) data.numSamples);

            return;
        }

        auto slice = data;
        slice.inputs  = data.inputs  != nullptr ? sliceInputs.buses.data()  : nullptr;
        slice.outputs = data.outputs != nullptr ? sliceOutputs.buses.data() : nullptr;
        wholeBlockMidi.swapWith (midiBuffer);

        for (int start = 0; start < data.numSamples; start += limit)
        {
            slice.numSamples = jmin (limit, data.numSamples - start);
            sliceInputs.template pointInto<FloatType> (data.inputs, data.numInputs, start);
            sliceOutputs.template pointInto<FloatType> (data.outputs, data.numOutputs, start);

            midiBuffer.clear();
            midiBuffer.addEvents (wholeBlockMidi, start, slice.numSamples, -start);
            processAudio<FloatType> (slice);
        }

        midiBuffer.swapWith (wholeBlockMidi);
    }

    /*  Kestrophonic: copies of the host's bus descriptions whose channel
        pointers start a number of samples into the host's buffers. */
    struct SlicedBuses
    {
        std::vector<Vst::AudioBusBuffers> buses;
        std::vector<float*> floatChannels;
        std::vector<double*> doubleChannels;

        void reserve (size_t numBuses, size_t numChannels)
        {
            buses.resize (numBuses);
            floatChannels.resize (numChannels);
            doubleChannels.resize (numChannels);
        }

        auto& channelStore (detail::Tag<float>)  { return floatChannels; }
        auto& channelStore (detail::Tag<double>) { return doubleChannels; }

        template <typename FloatType>
        bool pointInto (Vst::AudioBusBuffers* hostBuses, Steinberg::int32 numBuses, int offset)
        {
            if (hostBuses == nullptr)
                return true;

            if (numBuses < 0 || (size_t) numBuses > buses.size())
                return false;

            auto& store = channelStore (detail::Tag<FloatType>{});
            size_t next = 0;

            for (Steinberg::int32 b = 0; b < numBuses; ++b)
            {
                auto& bus = buses[(size_t) b];
                bus = hostBuses[b];
                auto** hostChannels = getAudioBusPointer (detail::Tag<FloatType>{}, hostBuses[b]);

                if (hostChannels == nullptr || bus.numChannels <= 0)
                    continue;

                if ((size_t) bus.numChannels > store.size() - next)
                    return false;

                for (Steinberg::int32 ch = 0; ch < bus.numChannels; ++ch)
                    store[next + (size_t) ch] = hostChannels[ch] != nullptr ? hostChannels[ch] + offset : nullptr;

                getAudioBusPointer (detail::Tag<FloatType>{}, bus) = store.data() + next;
                next += (size_t) bus.numChannels;
            }

            return true;
        }
    };

    template <typename FloatType>
    void processAudio (Vst::ProcessData& data)
")

# Room for the slices, made where the client prepares its other buffers.
_kestro_patch_wrapper(
"        bufferMapper.prepare (bufferSize);
"
"        bufferMapper.prepare (bufferSize);

        // Kestrophonic: room to slice a longer block (processAudioInSlices).
        constexpr size_t channelsPerBus = 64;
        wholeBlockMidi.ensureSize (2048);
        sliceInputs.reserve ((size_t) p.getBusCount (true), channelsPerBus * (size_t) p.getBusCount (true));
        sliceOutputs.reserve ((size_t) p.getBusCount (false), channelsPerBus * (size_t) p.getBusCount (false));
")

_kestro_patch_wrapper(
"    MidiBuffer midiBuffer;
    ClientBufferMapper bufferMapper;
"
"    MidiBuffer midiBuffer;
    ClientBufferMapper bufferMapper;
    MidiBuffer wholeBlockMidi;                 // Kestrophonic: a longer block's events while it is sliced
    SlicedBuses sliceInputs, sliceOutputs;     // Kestrophonic: its buses, moved along slice by slice
")

file(WRITE "${VST3_CLIENT_SHIM_DIR}/VST3/juce_VST3_Wrapper.cpp" "${_wrapper}")
file(READ "${_clientSource}" _client)
file(WRITE "${VST3_CLIENT_SHIM_DIR}/juce_audio_plugin_client_VST3.cpp" "${_client}")

# The VST3 client target compiles the copy in place of the framework's file.
get_target_property(_vst3Sources juce_audio_plugin_client_VST3 INTERFACE_SOURCES)
list(FIND _vst3Sources "${_clientSource}" _found)
if(_found EQUAL -1)
    message(FATAL_ERROR "the VST3 client target does not compile ${_clientSource}")
endif()
list(REMOVE_ITEM _vst3Sources "${_clientSource}")
list(APPEND _vst3Sources "${VST3_CLIENT_SHIM_DIR}/juce_audio_plugin_client_VST3.cpp")
set_target_properties(juce_audio_plugin_client_VST3 PROPERTIES INTERFACE_SOURCES "${_vst3Sources}")
