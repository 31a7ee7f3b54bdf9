/*
 * Lays out and colours one column per modulation target, all driven by the table in rows(): its
 * index selects the depth knob, the pair of source tabs and the attachments. A change of a source
 * parameter reaches updateKnobSourceColour, which recolours the knob, and a change of the filter
 * switch reaches updateRowsEnablement. The knobs must exist before any of these run, because
 * getDepthKnob dereferences its pointer unchecked.
 */
#include "editor/panels/ModDepthComponent.h"

#include "engine/Zorch2Ids.h"

namespace vn::Zorch2
{

namespace
{
    // Holds references to the parameter IDs, not copies, so the IDs must outlive the table.
    struct Row
    {
        const juce::ParameterID& depth;
        const char* knobLabel;
        const juce::ParameterID& source;
        const char* target;
        const char* tooltip;
    };

    // Built on the first call and shared by all instances. The order here sets the order of the
    // columns on screen, and the filter's rows have to stay together at the end.
    const std::array<Row, ModDepthComponent::numRows>& rows()
    {
        using namespace Zorch2Params;
        static const std::array<Row, ModDepthComponent::numRows> table { {
            { driveModDepth, "drive", driveModSource, "the drive", "Adjust the modulation depth of the drive control" },
            { crushModDepth, "crush", crushModSource, "the crush", "Adjust the modulation depth of the crush control" },
            { downsampModDepth, "dwnsp", downsampModSource, "the downsample",
              "Adjust the modulation depth of the downsample control" },
            { filterFreqModDepth, "freq", filterFreqModSource, "the filter's frequency",
              "Adjust the modulation depth of the filter's frequency" },
            { filterResModDepth, "res", filterResModSource, "the filter's resonance",
              "Adjust the modulation depth of the filter's resonance" },
        } };
        return table;
    }

    // Rows from here to the last belong to the filter: 3 is its frequency and 4 its resonance.
    // Reordering or inserting rows in the table means adjusting this index.
    constexpr int firstFilterRow = 3;
} // namespace

ModDepthComponent::ModDepthComponent (PluginAudioProcessor& p)
    : processor (p)
{
    // Comes first, since setUpRow registers callbacks that use the knobs.
    for (size_t row = 0; row < depthKnobs.size(); ++row)
        depthKnobs[row] = std::make_unique<pluginCore::PluginSliderControl> (
            p, rows()[row].depth.getParamID(), juce::Slider::RotaryVerticalDrag, rows()[row].knobLabel);

    setOpaque (true);

    titleLabel.setJustificationType (juce::Justification::centred);
    titleLabel.getProperties().set ("cat", 2);
    addAndMakeVisible (titleLabel);

    for (auto& knob : depthKnobs)
    {
        configurePanelSlider (knob->getSlider());
        addAndMakeVisible (*knob);
    }

    // Runs after the knobs have been added, so the tabs end up in front of them. The tabs overlap
    // the bottom of the knobs, which would otherwise cover them and take their clicks.
    for (int row = 0; row < numRows; ++row)
        setUpRow (row);

    for (size_t row = 0; row < depthKnobs.size(); ++row)
        depthKnobs[row]->getSlider().setTooltip (juce::translate (rows()[row].tooltip));

    filterEnabledAttachment = makeParameterAttachment (p.parameters, Zorch2Params::filterEnabled.getParamID(),
                                                       [this] (float value) { updateRowsEnablement (value); });
}

ModDepthComponent::~ModDepthComponent()
{
    // The attachments go before the buttons and knobs their callbacks touch.
    for (auto& attachment : sourceTabAttachments)
        attachment.reset();
    for (auto& attachment : sourceAttachments)
        attachment.reset();
    filterEnabledAttachment.reset();
}

void ModDepthComponent::setUpRow (int row)
{
    const auto& description = rows()[(size_t) row];
    auto& tabA = getSourceTab (row, 0);
    auto& tabB = getSourceTab (row, 1);

    addAndMakeVisible (tabA);
    addAndMakeVisible (tabB);

    // Translated as one sentence; the LFO's name goes in afterwards.
    const auto sentence = juce::translate (juce::String ("Use %source% to modulate ") + description.target);
    // The placeholder lets one translated sentence serve both tabs.
    tabA.setTooltip (sentence.replace ("%source%", "LFO A"));
    tabB.setTooltip (sentence.replace ("%source%", "LFO B"));

    const auto& colours = processor.theme.colours;
    tabA.setColour (juce::Slider::thumbColourId, themeColour (colours.lfoA));
    tabB.setColour (juce::Slider::thumbColourId, themeColour (colours.lfoB));

    const auto sourceID = description.source.getParamID();

    // Without the source parameter the tabs are still shown, but nothing connects them to a value.
    if (auto* source = processor.parameters.getParameter (sourceID))
    {
        // Tabs act on the press, like every tab row of the editor.
        tabA.setTriggeredOnMouseDown (true);
        tabB.setTriggeredOnMouseDown (true);
        sourceTabAttachments[(size_t) row] = std::make_unique<pluginCore::TabAttachment> (
            *source, std::vector<juce::Button*> { &tabA, &tabB }, &processor.undoManager);
    }

    // The row is captured by value because the callback outlives this call.
    sourceAttachments[(size_t) row] = makeParameterAttachment (
        processor.parameters, sourceID, [this, row] (float value) { updateKnobSourceColour (row, value); });
}

// With the two sources at 0 and 1, the middle separates them: 0 gives the colour of LFO A and 1
// that of LFO B. Exactly 0.5 would count as A.
void ModDepthComponent::updateKnobSourceColour (int row, float sourceValue)
{
    const auto& colours = processor.theme.colours;
    auto& knob = getDepthKnob (row);
    knob.setColour (juce::Slider::thumbColourId, themeColour (sourceValue > 0.5f ? colours.lfoB : colours.lfoA));
    // The colour is set on the surrounding control, so the slider inside it is asked to repaint
    // explicitly.
    knob.getSlider().repaint();
}

// Here exactly 0.5 counts as on. The drive, crush and downsample rows are never touched.
void ModDepthComponent::updateRowsEnablement (float filterEnabledValue)
{
    const auto enabled = filterEnabledValue >= 0.5f;

    for (int row = firstFilterRow; row < numRows; ++row)
    {
        getDepthKnob (row).setEnabled (enabled);
        getSourceTab (row, 0).setEnabled (enabled);
        getSourceTab (row, 1).setEnabled (enabled);
    }
}

// The tabs have fixed colours, but the knob's depends on the current source, so that is read back
// from the parameter. If the parameter is missing, the knob keeps the colour it had.
void ModDepthComponent::updateRowColours (int row)
{
    const auto& colours = processor.theme.colours;
    getSourceTab (row, 0).setColour (juce::Slider::thumbColourId, themeColour (colours.lfoA));
    getSourceTab (row, 1).setColour (juce::Slider::thumbColourId, themeColour (colours.lfoB));

    if (auto* source = processor.parameters.getParameter (rows()[(size_t) row].source.getParamID()))
        updateKnobSourceColour (row, source->getValue());
}

void ModDepthComponent::paint (juce::Graphics& g) { g.fillAll (backgroundColour); }

void ModDepthComponent::resized()
{
    setDesignBounds (titleLabel, 816, 740, 526, 60);

    for (int row = 0; row < numRows; ++row)
    {
        auto& knob = getDepthKnob (row);
        // Knobs are 250 wide at a step of 258, which leaves 8 between neighbours in design units.
        setDesignBounds (knob, 856 + 258 * row, 816, 250, 250);

        // Two square tabs centred under the knob, over its lowest 5 %.
        const auto bounds = knob.getBounds();
        // Works from the knob's actual bounds, so it must follow the placement above. For a knob
        // 200 wide and high, side is 20, gap 9 and total 49, so the tabs start 76 and 105 from its
        // left edge. Their top is 10 above its bottom, so half of each tab hangs below the knob.
        const auto side = juce::roundToInt ((float) bounds.getWidth() * 0.1f);
        const auto gap = juce::roundToInt ((float) side * 0.45f);
        const auto total = gap + 2 * side;
        const auto left = (bounds.getX() + bounds.getWidth() / 2) - total / 2;
        const auto top = bounds.getBottom() - juce::roundToInt ((float) bounds.getHeight() * 0.05f);

        getSourceTab (row, 0).setBounds (left, top, side, side);
        getSourceTab (row, 1).setBounds (left + side + gap, top, side, side);
    }
}

// Reads the theme again for every row, as the colours set in setUpRow are copies that do not
// follow a later change.
void ModDepthComponent::colourChanged()
{
    for (int row = 0; row < numRows; ++row)
        updateRowColours (row);
}

} // namespace vn::Zorch2
