/*
 * Checks the version texts, web addresses and preset header that a processor reports about itself.
 * Plain processors are built directly, without a host, and a small subclass stands in for beta
 * builds. The expected strings contain the version number, so they have to change together with
 * it.
 */
#include "engine/PluginAudioProcessor.h"

#include <gtest/gtest.h>

#include <regex>

using vn::Zorch2::PluginAudioProcessor;

namespace
{
// Overrides the two virtual functions that getVersionString() depends on, so that one test build
// can take on any beta number.
class BetaProcessor : public PluginAudioProcessor
{
public:
    explicit BetaProcessor (int number)
        : betaNumber (number)
    {}
    bool isBeta() const override { return true; }
    int getBetaNumber() const override { return betaNumber; }

private:
    int betaNumber;
};
} // namespace

TEST (VersionText, ReleaseBuildIsPlainVersion)
{
    PluginAudioProcessor processor;
    EXPECT_EQ (processor.getVersionString (false), "1.0.1");
    EXPECT_EQ (processor.getVersionString (true), "1.0.1");
}

TEST (VersionText, BetaNumbersAppearOnlyWhenPositive)
{
    struct Case
    {
        int number;
        const char* full;
        const char* compact;
    };

    // Zero and negative numbers give "beta" without a number. The compact form drops the spaces:
    // 12 gives "1.0.1 beta 12" in full and "1.0.1beta12" compact.
    for (const auto& c : { Case { 0, "1.0.1 beta", "1.0.1beta" }, Case { 12, "1.0.1 beta 12", "1.0.1beta12" },
                           Case { 3, "1.0.1 beta 3", "1.0.1beta3" }, Case { -2, "1.0.1 beta", "1.0.1beta" } })
    {
        BetaProcessor processor (c.number);
        EXPECT_EQ (processor.getVersionString (false), c.full);
        EXPECT_EQ (processor.getVersionString (true), c.compact);
    }
}

TEST (VersionText, AboutTextNamesFormatAndTheArchitectureOfThisBuild)
{
    PluginAudioProcessor processor;

    // Not hosted here, so JUCE reports the wrapper as "Undefined".
    EXPECT_EQ (processor.getVersionInfoText(), "v1.0.1 - Undefined (" + vn::Zorch2::getBuildArchitecture() + ")");
#if defined(__x86_64__)
    EXPECT_EQ (vn::Zorch2::getBuildArchitecture(), "x86_64");
#endif

    // The qualified name bypasses virtual dispatch, so the base class's own text is built here
    // instead of the one checked above.
    const auto baseText = processor.vn::pluginCore::PluginProcessor::getVersionInfoText();
    EXPECT_TRUE (baseText.startsWith ("Zorch2 - Undefined \n\nversion 1.0.1  (")) << baseText;
    // The build date as the compiler writes it ("Dec 13 2026"). The library may have been
    // compiled on an earlier day than this file, so only its form is compared.
    EXPECT_TRUE (std::regex_search (baseText.toStdString(), std::regex (R"(\([A-Z][a-z]{2} [ 0-9]\d \d{4}\)$)")))
        << baseText;
}

TEST (VersionText, WebAddresses)
{
    PluginAudioProcessor processor;
    const juce::URL releaseNotes (processor.getReleaseNotesUrl());

    EXPECT_TRUE (processor.getReleaseNotesUrl().startsWith ("https://"));
    EXPECT_EQ (releaseNotes.getSubPath(), "releaseNotes/zorch2");
    EXPECT_EQ (juce::URL (processor.getProductPageUrl()).getSubPath(), "product/zorch");
    // Passing true keeps the query parameters in the string, so the product and version sent along
    // are compared too.
    EXPECT_EQ (processor.getManualUrl().toString (true),
               processor.getReleaseNotesUrl() + "/manual.html?s=zorch2&v=1.0.1");
}

TEST (VersionText, PresetHeaderCarriesMakerAndVersion)
{
    PluginAudioProcessor processor;
    std::unique_ptr<juce::XmlElement> header (processor.createPresetXmlHeader());

    // Without the XML declaration and line breaks, the whole element can be compared as one
    // string, attribute order included.
    EXPECT_EQ (header->toString (juce::XmlElement::TextFormat().withoutHeader().singleLine()),
               R"(<Zorch2 company="Vornak" version="1.0.1"/>)");
}
