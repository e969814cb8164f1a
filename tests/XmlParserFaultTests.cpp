// The faults of the framework's XML parser (juce::XmlDocument) that the state
// reader's rules guard against, shown on the parser itself. Should a newer
// framework mend one, its test here fails and the rule can be looked at again.
// Two faults only AddressSanitizer shows, reading past the text's end: after a
// cut UTF-8 sequence and after a malformed reference; the state fuzzer runs
// the reader under it.

#include "XmlTextScreen.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#if JUCE_LINUX
 #include <csignal>
 #include <sys/resource.h>
 #include <sys/wait.h>
 #include <unistd.h>
#endif

namespace
{

bool safe (const std::string& text)
{
    return juce::XmlTextScreen::isSafeToParse (text.data(), text.size());
}

TEST (FrameworkXmlParser, ReturnsTheRootOfATextCutShortOrGoingOnAfterIt)
{
    for (const std::string text : { "<settings a=\"1\" b=\"2\"", "<settings a=\"1\"/>trailing", "<settings a=\"1\"/><x/>" })
    {
        EXPECT_NE (juce::parseXML (juce::String::fromUTF8 (text.data())), nullptr) << text;
        EXPECT_FALSE (safe (text)) << text;
    }
}

TEST (FrameworkXmlParser, ExpandsADocumentTypesEntityIntoMarkup)
{
    const std::string text = "<!DOCTYPE s [<!ENTITY e \"<x/>\">]><s>&e;</s>";
    const auto xml = juce::parseXML (text);
    ASSERT_NE (xml, nullptr);
    EXPECT_NE (xml->getChildByName ("x"), nullptr);
    EXPECT_FALSE (safe (text));
}

TEST (FrameworkXmlParser, ReadsAnOverlongCharacterAsTheCharacter)
{
    // 0xC0 0xA6 is an overlong '&': the parser reads a reference where no '&' byte stands.
    const std::string text = "<s f=\"a\xc0\xa6lt;b\"/>";
    const auto xml = juce::parseXML (juce::String::fromUTF8 (text.data(), (int) text.size()));
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getStringAttribute ("f"), "a<b");
    EXPECT_FALSE (safe (text));
}

TEST (FrameworkXmlParser, StoresACharacterBeyondUnicodeAsBytesThatAreNoUtf8)
{
    const std::string text = "<s f=\"&#x110000;\"/>";
    const auto xml = juce::parseXML (text);
    ASSERT_NE (xml, nullptr);
    const auto value = xml->getStringAttribute ("f");
    EXPECT_FALSE (juce::CharPointer_UTF8::isValidString (value.toRawUTF8(), (int) std::strlen (value.toRawUTF8())));
    EXPECT_FALSE (safe (text));
}

TEST (FrameworkXmlParser, ReadsMarkupInsideATag)
{
    // A comment or an instruction between attributes is skipped, so a scan of the
    // bytes could not tell where the parser reads references.
    const std::string text = "<s <!-- \" --> a=\"&lt;\" <?x \"?>/>";
    const auto xml = juce::parseXML (text);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getStringAttribute ("a"), "<");
    EXPECT_FALSE (safe (text));
}

#if JUCE_LINUX
/** Parses the text in this process, which is a child that may crash, then ends it. */
void parseWithoutCoreDump (const std::string& text)
{
    const rlimit noCore { 0, 0 };
    setrlimit (RLIMIT_CORE, &noCore);
    juce::parseXML (text);
    _exit (0);
}

/** Parses the text in a child process: true when the parse ends within the time. */
bool parseEndsWithin (const std::string& text, int milliseconds)
{
    const auto pid = fork();

    if (pid == 0)
        parseWithoutCoreDump (text);

    int status = 0;

    for (int waited = 0; waited < milliseconds; waited += 10)
    {
        if (waitpid (pid, &status, WNOHANG) == pid)
            return true;

        usleep (10000);
    }

    kill (pid, SIGKILL);
    waitpid (pid, &status, 0);
    return false;
}

TEST (FrameworkXmlParser, LoopsForEverOnAnInstructionAmongChildrenThatTextFollows)
{
    // The same instruction before markup is read at once.
    const std::string before = "<s><?pi?> <x/>text</s>";
    EXPECT_TRUE (parseEndsWithin (before, 5000));
    EXPECT_TRUE (safe (before));

    const std::string text = "<s><?pi?> text</s>";
    EXPECT_FALSE (parseEndsWithin (text, 2000)) << "the parse should not end";
    EXPECT_FALSE (safe (text));
}

TEST (FrameworkXmlParser, ExhaustsTheStackOnDeepNesting)
{
    std::string deep;

    for (int i = 0; i < 300000; ++i)
        deep += "<a>";

    EXPECT_EXIT (parseWithoutCoreDump (deep), testing::KilledBySignal (SIGSEGV), "");

    EXPECT_FALSE (safe (deep));
}
#endif

} // namespace
