#include "editor/AboutComponent.h"

#include "core/ProductInfo.h"
#include "editor/Zorch2LookAndFeel.h"

#include <cmath>

namespace vn::Zorch2
{

namespace
{
    constexpr int firstYear = 2024;

    int currentYear()
    {
        const auto now = juce::Time::getCurrentTime();
        return now.toMilliseconds() > 0 ? now.getYear() : 1900;
    }
} // namespace

juce::URL AboutComponent::getWebSiteUrl() { return juce::URL ("https://vornak.example"); }

AboutComponent::AboutComponent (PluginAudioProcessor& p)
    : processor (p),
      year (currentYear())
{
    nameLabel.setText (processor.getName().toUpperCase(), juce::dontSendNotification);
    versionLabel.setText (processor.getVersionInfoText(), juce::dontSendNotification);
    // A year of 2026 gives "2024-2026"; 2024 itself, or the 1900 fallback, gives "2024" alone.
    copyrightLabel.setText (juce::String::fromUTF8 ("\xc2\xa9 ") + pluginCore::ProductInfo::makerName + " "
                                + juce::String (firstYear)
                                + (year > firstYear ? "-" + juce::String (year) : juce::String()),
                            juce::dontSendNotification);
    linkLabel.setText (getWebSiteUrl().getDomain(), juce::dontSendNotification);

    setOpaque (true);

    for (auto* label : { &nameLabel, &versionLabel, &copyrightLabel, &linkLabel })
    {
        label->setJustificationType (juce::Justification::centred);
        // Clicks fall through the labels to the box behind them; linkLabel alone is switched back
        // on below, which lets mouseDown recognise it by originalComponent.
        label->setInterceptsMouseClicks (false, false);
        addAndMakeVisible (label);
    }

    copyrightLabel.setJustificationType (juce::Justification::bottomLeft);
    linkLabel.setInterceptsMouseClicks (true, false);
    linkLabel.setMouseCursor (juce::MouseCursor::PointingHandCursor);

    colourChanged();
    linkLabel.addMouseListener (this, false);

    nameLabel.getProperties().set ("fontScale", 6.0);
    linkLabel.getProperties().set ("fontScale", 2.0);
}

AboutComponent::~AboutComponent() { linkLabel.removeMouseListener (this); }

void AboutComponent::mouseDown (const juce::MouseEvent& e)
{
    // With an empty openLink, a click on the link just closes the box.
    if (e.originalComponent == &linkLabel && openLink)
        openLink (getWebSiteUrl());

    setVisible (false);
}

// The link's bounds follow the width of its text in the look-and-feel's font, so a new
// look-and-feel needs a new layout.
void AboutComponent::lookAndFeelChanged() { resized(); }

void AboutComponent::paint (juce::Graphics& g) { g.fillAll (backgroundColour); }

void AboutComponent::resized()
{
    const auto W = getWidth(), H = getHeight();
    const auto margin = (int) (0.03f * (float) H);
    // From here on each height is capped by what is left, so a tiny editor gives heights of zero,
    // not negative ones. For H = 1000 the margin is 30, innerHeight 940, unit 94 and lineHeight
    // 75.
    const auto innerHeight = juce::jmax (H - 2 * margin, 0);
    const auto innerWidth = juce::jmax (W - 2 * margin, 0);

    const auto unit = (int) (0.1f * (float) innerHeight);
    const auto lineHeight = (int) (0.08f * (float) innerHeight);

    const auto bottomHeight = juce::jmin (innerHeight, (int) (0.05f * (float) innerHeight));
    const auto rest = innerHeight - bottomHeight;
    copyrightLabel.setBounds (margin, margin + rest, innerWidth, bottomHeight);

    const auto topGap = juce::jmin (rest, unit);
    const auto nameY = margin + unit / 2 + topGap;
    const auto nameHeight = juce::jmin (rest - topGap, 3 * unit);
    nameLabel.setBounds (margin, nameY, innerWidth, nameHeight);

    auto left = rest - topGap - nameHeight;
    // The version line moves up by a third of a unit into the name's box: for H = 1000, 171 + 282
    // - 31 = 422.
    const auto versionY = nameY + nameHeight - unit / 3;
    const auto versionHeight = juce::jmin (left, lineHeight);
    versionLabel.setBounds (margin, versionY, innerWidth, versionHeight);

    left -= versionHeight;
    const auto gap = juce::jmin (left, unit / 3);
    const auto linkY = versionY + versionHeight + gap;
    const auto linkHeight = juce::jmin (left - gap, lineHeight);
    linkLabel.setBounds (margin, linkY, innerWidth, linkHeight);

    // Only the text itself is clickable.
    const auto font = getLookAndFeel().getLabelFont (linkLabel);
    const auto textWidth = (int) std::ceil (font.getStringWidthFloat (linkLabel.getText()));
    // With margin 30, innerWidth 1000 and a text 200 wide, x becomes 430.
    linkLabel.setBounds (margin + (innerWidth - textWidth) / 2, linkY, textWidth, linkHeight);
}

void AboutComponent::colourChanged()
{
    auto* lf = dynamic_cast<Zorch2LookAndFeel*> (&getLookAndFeel());
    // Under another look-and-feel the colours stay as they were, the background at its initial
    // value.
    if (lf == nullptr)
        return;

    backgroundColour = lf->backgroundColour;

    const auto main = juce::Colour (processor.theme.colours.main).withMultipliedSaturation (1.0f);
    nameLabel.setColour (juce::Label::textColourId, main);
    linkLabel.setColour (juce::Label::textColourId, main);

    // contrasting blends towards white on a dark background and towards black on a light one, so
    // these two lines stay readable on either.
    const auto dim = backgroundColour.contrasting (0.75f);
    versionLabel.setColour (juce::Label::textColourId, dim);
    copyrightLabel.setColour (juce::Label::textColourId, dim);
    repaint();
}

} // namespace vn::Zorch2
