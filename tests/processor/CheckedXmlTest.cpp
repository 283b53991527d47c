/*
 * Checks a length-bounded XML reader against JUCE's own parser. Well-formed parameter documents,
 * including declarations, a byte-order mark, comments, processing instructions, entities and
 * nested elements, must read to equivalent elements. Text and CDATA are dropped, and reading stops
 * at the first zero byte. parseBinary is checked against the binary state wrapper, whose magic and
 * length decide what counts.
 */
#include "processor/CheckedXml.h"
#include "support/HostileInputs.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

// Documents of every shape these formats allow read as the framework's own parser reads them.
TEST(CheckedXml, ReadsWhatTheFrameworksParserReads)
{
    const char* documents[] = {
        "<PARAMS presetName=\"Lead\" midiLearnMap=\"1=cutoff;\"><PARAM id=\"cutoff\" value=\"1000\"/></PARAMS>",
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<PARAMS a=\"&lt;&amp;&gt;&quot;&apos;&#10;&#x263A;\"/>",
        "\xef\xbb\xbf<PARAMS a='single'>\n  <!-- a comment -->\n  <?processing instruction?>\n  <PARAM id=\"x\"/>\n</PARAMS>\n",
        "<PARAMS name=\"\xe5\xa4\x9c \xf0\x9f\x8e\xb9\"><A><B><C/></B></A><D/></PARAMS>",
    };

    for (const char* text : documents)
    {
        const auto checked = CheckedXml::parse(text, std::strlen(text));
        const auto framework = juce::XmlDocument::parse(juce::String::createStringFromData(text, (int) std::strlen(text)));
        ASSERT_NE(checked, nullptr) << text;
        ASSERT_NE(framework, nullptr) << text;
        // The false argument keeps attribute order significant, so both trees must list their
        // attributes alike.
        EXPECT_TRUE(checked->isEquivalentTo(framework.get(), false)) << text;
    }
}

TEST(CheckedXml, DropsTextAndEndsAtTheFirstZeroByteWhateverTheDeclaredEncoding)
{
    const std::string text = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><PARAMS a=\"\xc3\xa9\">words<![CDATA[<x>]]></PARAMS>";
    // Six extra bytes, a zero and then "<junk", lie inside the given length, yet nothing after the
    // zero is read.
    const auto xml = CheckedXml::parse((text + std::string("\0<junk", 6)).data(), text.size() + 6);
    ASSERT_NE(xml, nullptr);
    EXPECT_EQ(xml->getNumChildElements(), 0);
    // The attribute's bytes come back as UTF-8 rather than being reread in the declared encoding.
    EXPECT_EQ(xml->getStringAttribute("a"), juce::String(juce::CharPointer_UTF8("\xc3\xa9")));
}

// The wrapper's length names how much of the text counts; what the blob lacks cannot count.
TEST(CheckedXml, TheStateWrapperGivesTheTextItsLength)
{
    const auto blob = HostileInputs::stateAround("<PARAMS a=\"1\"/>");
    ASSERT_NE(CheckedXml::parseBinary(blob.getData(), (int) blob.getSize()), nullptr);
    // Four bytes short, the blob no longer holds all the text its length promises, so nothing is
    // returned.
    EXPECT_EQ(CheckedXml::parseBinary(blob.getData(), (int) blob.getSize() - 4), nullptr);

    auto longer = blob;
    // The second 32-bit word holds the wrapper's length. A length far past the blob still parses,
    // because only the bytes present count.
    static_cast<juce::uint32*>(longer.getData())[1] = 1u << 30;
    EXPECT_NE(CheckedXml::parseBinary(longer.getData(), (int) longer.getSize()), nullptr);

    auto wrongMagic = blob;
    static_cast<char*>(wrongMagic.getData())[0] = 'X';
    EXPECT_EQ(CheckedXml::parseBinary(wrongMagic.getData(), (int) wrongMagic.getSize()), nullptr);
    EXPECT_EQ(CheckedXml::parseBinary(nullptr, 0), nullptr);
}
