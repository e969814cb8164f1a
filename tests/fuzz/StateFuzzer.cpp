// libFuzzer target: any bytes as a saved state block. The reader must neither
// crash, hang nor read beyond the block (AddressSanitizer), every parameter must
// end in 0..1, whatever it accepted must save and load again unchanged, and a
// block it saved must always load, with every setting the block can carry.

#include "AudioParameterFloatVornack.h"
#include "AudioProcessorVornack.h"
#include "VornackStateBlock.h"
#include "XmlTextScreen.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace
{

/** A product with the instrument's parameter table, and the facts a save records
    about the system pinned so that two saves can be compared byte for byte. */
class FuzzProduct : public juce::AudioProcessorVornack
{
public:
    FuzzProduct()
    {
        struct Row { const char* id; float minimum, maximum, defaultValue; int kind; const char* unit; };
        static const Row rows[] = {
            { "volume", 0.0f, 1.0f, 0.5f, 5, "dB" },       { "pan", -100.0f, 100.0f, 0.5f, 11, "%" },
            { "attack", 0.001f, 100.0f, 0.15f, 7, "ms" },  { "decay", 0.01f, 100.0f, 0.6f, 7, "ms" },
            { "sustain", 0.0f, 100.0f, 0.0f, 2, "%" },     { "release", 0.01f, 100.0f, 0.4f, 7, "ms" },
            { nullptr, 0.0f, 0.0f, 0.0f, 10, "" },
            { "rndpitch", 0.0f, 100.0f, 0.0f, 2, "%" },    { "rnddecay", 0.0f, 100.0f, 0.25f, 2, "%" },
            { "vel2vol", 0.0f, 100.0f, 0.0f, 2, "%" },     { "vel2offs", 0.0f, 100.0f, 0.35f, 2, "%" },
            { "vel2prob", 0.0f, 100.0f, 0.5f, 2, "%" },    { "probabl", 0.0f, 100.0f, 1.0f, 2, "%" },
        };

        for (const auto& row : rows)
        {
            if (row.id == nullptr)
                addParameter (new juce::AudioParameterFloatVornack ("curve", "Decay Curve", { "Log", "1/x", "Atan" }));
            else
                addParameter (new juce::AudioParameterFloatVornack (row.id, row.id, row.minimum, row.maximum,
                                                                    row.defaultValue, row.kind, row.unit));
        }

        addParameter (new juce::AudioParameterBool (juce::ParameterID ("msec", 0), "Milliseconds", false));
        setRateAndBufferSizeDetails (44100.0, 512);
    }

    const juce::String getName() const override { return "Vornack Kestrophonic"; }
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    void updateParameters() override {}
    std::pair<float, float> processStereoSample (std::pair<float, float> f) override { return f; }

protected:
    juce::String getStateUserName() const override  { return "fuzz"; }
    juce::String getStateTimeStamp() const override { return "2024-05-17T13:45:09Z"; }
    juce::String getStateHostPath() const override  { return "/usr/bin/host"; }
};

void require (bool condition)
{
    if (! condition)
        __builtin_trap();
}

bool sameBytes (const juce::String& a, const juce::String& b)
{
    return std::strcmp (a.toRawUTF8(), b.toRawUTF8()) == 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    static auto* product = new FuzzProduct();
    static auto* checker = new FuzzProduct();

    // libFuzzer hands over a heap copy of exactly `size` bytes, so a read past
    // the block is a heap overflow that AddressSanitizer reports.
    product->setStateInformation (data, (int) size);

    for (auto* parameter : product->getParameters())
    {
        const auto value = parameter->getValue();
        require (value >= 0.0f && value <= 1.0f);
    }

    juce::MemoryBlock first;
    product->getStateInformation (first);

    // The block just saved loads, whatever the settings held: every setting with
    // a value and a name the block can carry comes back as the block carries it.
    checker->settings.clear();
    checker->setSetting ("not loaded", "x");
    checker->setStateInformation (first.getData(), (int) first.getSize());
    require (checker->settings.count ("not loaded") == 0);

    for (const auto& [key, value] : product->settings)
    {
        if (value.isNotEmpty() && juce::VornackStateBlock::isWritableName (key))
        {
            const auto found = checker->settings.find (key);
            require (found != checker->settings.end()
                      && sameBytes (found->second, juce::VornackStateBlock::getWritableValue (value)));
        }
    }

    product->setStateInformation (first.getData(), (int) first.getSize());

    juce::MemoryBlock second;
    product->getStateInformation (second);
    require (first == second);

    // The reader's own parse against the framework's parser, on any text that
    // passes the screen: where it gives a document, the parser gives the same
    // root, attributes in the same order with the same names and values, and
    // the same number of children. (The input as it is, and as a block's text.)
    for (const auto offset : { (std::size_t) 0, (std::size_t) 8 })
    {
        if (size < offset)
            continue;

        const auto* text = reinterpret_cast<const char*> (data) + offset;
        const auto length = (std::size_t) (std::find (text, text + (size - offset), 0) - text);

        if (const auto document = juce::XmlTextScreen::parse (text, length))
        {
            juce::HeapBlock<char> padded (length + 8, true);
            std::memcpy (padded.get(), text, length);
            const auto expected = juce::parseXML (juce::String (juce::CharPointer_UTF8 (padded.get()),
                                                                juce::CharPointer_UTF8 (padded.get() + length + 8)));
            require (expected != nullptr);
            require (expected->getTagName() == document->root->getTagName());
            require (expected->getNumChildElements() == document->root->getNumChildElements());
            require (expected->getNumAttributes() == (int) document->rootAttributes.size());

            for (int i = 0; i < expected->getNumAttributes(); ++i)
                require (expected->getAttributeName (i) == document->rootAttributes[(size_t) i].first
                          && sameBytes (expected->getAttributeValue (i), document->rootAttributes[(size_t) i].second));
        }
    }

    // The display text of any float, as a host or a knob may ask for it.
    if (size >= 4)
    {
        float raw;
        std::memcpy (&raw, data + size - 4, sizeof (raw));

        for (auto* parameter : product->getParameters())
            if (auto* own = dynamic_cast<juce::AudioParameterFloatVornack*> (parameter))
                require (own->valueToText (raw).size() <= 49);
    }

    return 0;
}
