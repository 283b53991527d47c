#include "processor/CheckedXml.h"

#include "processor/StrictUtf8.h"

#include <expat.h>

#include <climits>
#include <cstring>
#include <string>
#include <unordered_set>
#include <vector>

namespace
{
// The elements open at the parser's position, each with its finished children in order. A child
// is linked in when its parent closes, front to back in one pass: appending one at a time walks
// the framework's list of children every time.
class TreeBuilder
{
public:
    explicit TreeBuilder(XML_Parser p) : parser(p)
    {
        XML_SetUserData(parser, this);
        XML_SetElementHandler(parser, startElement, endElement);
        XML_SetStartDoctypeDeclHandler(parser, startDoctype);
    }

    std::unique_ptr<juce::XmlElement> takeRoot() { return refused ? nullptr : std::move(root); }

private:
    struct Open
    {
        std::unique_ptr<juce::XmlElement> element;
        std::vector<std::unique_ptr<juce::XmlElement>> children;
    };

    static void XMLCALL startElement(void* userData, const XML_Char* name, const XML_Char** attributes)
    {
        auto& self = *static_cast<TreeBuilder*>(userData);

        if (self.refused)
            return;

        if ((int) self.open.size() >= CheckedXml::maxDepth || ++self.numElements > CheckedXml::maxElements
            || ! self.withinNameLimit(name))
            return self.refuse();

        auto element = std::make_unique<juce::XmlElement>(juce::String::fromUTF8(name));

        for (int i = 0; attributes[i] != nullptr; i += 2)
        {
            if (i / 2 == CheckedXml::maxAttributesPerElement || ! self.withinNameLimit(attributes[i]))
                return self.refuse();

            element->setAttribute(juce::Identifier(juce::String::fromUTF8(attributes[i])),
                                  juce::String::fromUTF8(attributes[i + 1]));
        }

        self.open.push_back({ std::move(element), {} });
    }

    static void XMLCALL endElement(void* userData, const XML_Char*)
    {
        auto& self = *static_cast<TreeBuilder*>(userData);

        // Expat still reports the end of an empty element it was stopped in.
        if (self.refused)
            return;

        auto closed = std::move(self.open.back());
        self.open.pop_back();

        for (auto child = closed.children.rbegin(); child != closed.children.rend(); ++child)
            closed.element->prependChildElement(child->release());

        if (self.open.empty())
            self.root = std::move(closed.element);
        else
            self.open.back().children.push_back(std::move(closed.element));
    }

    // A document type could declare entities; none of these formats has one.
    static void XMLCALL startDoctype(void* userData, const XML_Char*, const XML_Char*, const XML_Char*, int)
    {
        static_cast<TreeBuilder*>(userData)->refuse();
    }

    bool withinNameLimit(const char* name)
    {
        names.insert(name);
        return (int) names.size() <= CheckedXml::maxNames;
    }

    void refuse()
    {
        refused = true;
        XML_StopParser(parser, XML_FALSE);
    }

    XML_Parser parser;
    std::vector<Open> open;
    std::unique_ptr<juce::XmlElement> root;
    std::unordered_set<std::string> names;
    int numElements = 0;
    bool refused = false;
};

struct ParserDeleter
{
    void operator()(XML_Parser parser) const noexcept { XML_ParserFree(parser); }
};

constexpr juce::uint32 stateMagic = 0x21324356; // "VC2!" read as a little-endian word
constexpr int stateHeaderBytes = 8;
} // namespace

std::unique_ptr<juce::XmlElement> CheckedXml::parse(const char* text, std::size_t numBytes)
{
    if (text == nullptr)
        return nullptr;

    // The framework's strings end at a zero byte; so does the text read here.
    numBytes = ::strnlen(text, numBytes);

    if (numBytes > (std::size_t) INT_MAX || ! StrictUtf8::isValid(text, numBytes))
        return nullptr;

    // The encoding is fixed, whatever the document declares.
    const std::unique_ptr<XML_ParserStruct, ParserDeleter> parser(XML_ParserCreate("UTF-8"));

    if (parser == nullptr)
        return nullptr;

    TreeBuilder builder(parser.get());

    if (XML_Parse(parser.get(), text, (int) numBytes, XML_TRUE) != XML_STATUS_OK)
        return nullptr;

    return builder.takeRoot();
}

std::unique_ptr<juce::XmlElement> CheckedXml::parseBinary(const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= stateHeaderBytes || juce::ByteOrder::littleEndianInt(data) != stateMagic)
        return nullptr;

    const auto* bytes = static_cast<const char*>(data);
    const auto textLength = (int) juce::ByteOrder::littleEndianInt(bytes + 4);

    if (textLength <= 0)
        return nullptr;

    return parse(bytes + stateHeaderBytes, (std::size_t) juce::jmin(sizeInBytes - stateHeaderBytes, textLength));
}
