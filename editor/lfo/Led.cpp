/*
 * Draws a disc cut into pie sectors, one per channel. The paths are rebuilt only in resized(),
 * from the current size; paint() just fills them, with the sectors at half opacity while the
 * component is disabled. The setters store a colour and request a repaint, so a new colour alone
 * never touches the paths.
 */
#include "editor/lfo/Led.h"

namespace vn::Zorch2
{

Led::Led (int channels)
    : numChannels (juce::jlimit (1, maxChannels, channels))
{}

Led::~Led() = default;

juce::Colour Led::getChannelColour (int channel) const noexcept
{
    return juce::isPositiveAndBelow (channel, numChannels) ? channelColours[(size_t) channel] : juce::Colour();
}

void Led::setChannelColour (int channel, juce::Colour colour)
{
    if (! juce::isPositiveAndBelow (channel, numChannels) || channelColours[(size_t) channel] == colour)
        return;

    channelColours[(size_t) channel] = colour;
    repaint();
}

void Led::setBackgroundColour (juce::Colour colour)
{
    if (backgroundColour == colour)
        return;

    backgroundColour = colour;
    repaint();
}

void Led::paint (juce::Graphics& g)
{
    g.setColour (backgroundColour);
    g.fillRect (getLocalBounds().toFloat());

    g.setColour (ellipseColour);
    g.fillPath (outline);

    const auto opacity = isEnabled() ? 1.0f : 0.5f;

    for (int channel = numChannels; --channel >= 0;)
    {
        g.setColour (channelColours[(size_t) channel].withAlpha (opacity));
        g.fillPath (sectors[(size_t) channel]);
    }
}

void Led::resized()
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();

    outline.clear();
    outline.addEllipse (0.0f, 0.0f, w, h);

    const auto fullTurn = juce::MathConstants<float>::twoPi;
    const auto step = fullTurn / (float) numChannels;
    // One pixel in on each side, so a rim of the ellipse stays visible; the clamp keeps tiny sizes
    // from going negative.
    const auto inner = juce::Rectangle<float> (1.0f, 1.0f, juce::jmax (w - 2.0f, 0.0f), juce::jmax (h - 2.0f, 0.0f));

    for (int k = numChannels; --k >= 0;)
    {
        // With two channels, sector 0 runs from pi to two pi, the left half, and sector 1 from 0
        // to pi, the right half.
        const auto end = fullTurn - (float) k * step;
        auto& sector = sectors[(size_t) k];
        sector.clear();
        sector.addPieSegment (inner, end - step, end, 0.0f);
    }
}

} // namespace vn::Zorch2
