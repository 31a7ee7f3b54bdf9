#pragma once

#include "engine/PluginAudioProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace vn::Zorch2
{

/** The about box over the whole editor: the product name, the version line, a link to the
    maker's web site and the copyright line. A click on the link text opens the site; any
    click closes the box. */
class AboutComponent : public juce::Component
{
public:
    explicit AboutComponent (PluginAudioProcessor&);
    ~AboutComponent() override;

    void mouseDown (const juce::MouseEvent&) override;
    void lookAndFeelChanged() override;
    void paint (juce::Graphics&) override;
    void resized() override;
    void colourChanged() override;

    /** The maker's web site the link opens. */
    static juce::URL getWebSiteUrl();

    PluginAudioProcessor& processor;
    juce::Colour backgroundColour { 0xff111111 };
    juce::Label nameLabel;
    juce::Label versionLabel;
    int year = 1900;
    juce::Label copyrightLabel;
    juce::Label linkLabel;

    /** Opens the link; the default browser unless a test replaces it. */
    std::function<void (const juce::URL&)> openLink = [] (const juce::URL& url) { url.launchInDefaultBrowser(); };

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AboutComponent)
};

} // namespace vn::Zorch2
