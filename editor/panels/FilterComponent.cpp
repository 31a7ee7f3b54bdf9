/*
 * Builds the filter panel and keeps it in step with the parameters and the theme. The constructor
 * creates the controls, hands the four type buttons to one TabAttachment and ties the filter's
 * on/off parameter to updateEnabledState, which enables or disables the rest. The order of
 * typeButtons matters in three places: the icon table in the constructor, the choice parameter
 * behind the attachment and the rectangles in resized. Changing one means changing the others.
 */
#include "editor/panels/FilterComponent.h"

#include "editor/panels/PanelIconData.h"
#include "editor_framework/FilledPathButton.h"
#include "engine/Zorch2Ids.h"

namespace vn::Zorch2
{

using namespace Zorch2Params;

FilterComponent::FilterComponent (PluginAudioProcessor& p)
    : processor (p),
      enableToggle (p, filterEnabled.getParamID(), "F i l t e r", {}, {}),
      freqKnob (p,
                filterFreq.getParamID(),
                filterFreqModDepth.getParamID(),
                filterFreqModSource.getParamID(),
                "freq",
                false),
      resKnob (p,
               filterRes.getParamID(),
               filterResModDepth.getParamID(),
               filterResModSource.getParamID(),
               "res",
               false),
      lowPassPath (PanelIconData::loadIcon (PanelIconData::lowPass)),
      bandPassPath (PanelIconData::loadIcon (PanelIconData::bandPass)),
      highPassPath (PanelIconData::loadIcon (PanelIconData::highPass)),
      combPath (PanelIconData::loadIcon (PanelIconData::comb)),
      positionTabs (p)
{
    // paint fills the whole area, so JUCE can skip drawing what lies behind. This holds only while
    // backgroundColour has full alpha.
    setOpaque (true);

    addAndMakeVisible (freqKnob);
    addAndMakeVisible (resKnob);
    enableToggle.getButton().getProperties().set ("cat", 2);
    addAndMakeVisible (enableToggle);
    addAndMakeVisible (positionTabs);

    // The cast gives null when the parameter is absent or is not a choice. The buttons are still
    // built and shown then, but no attachment connects them.
    typeParameter =
        dynamic_cast<juce::AudioParameterChoice*> (processor.parameters.getParameter (filterType.getParamID()));

    const auto main = themeColour (processor.theme.colours.main);
    const std::pair<const juce::Path*, const char*> types[] = { { &lowPassPath, "low-pass" },
                                                                { &bandPassPath, "band-pass" },
                                                                { &highPassPath, "high-pass" },
                                                                { &combPath, "comb" } };

    // Plain pointers for the attachment, while typeButtons keeps the ownership. Each pointer is
    // taken before its unique_ptr is moved, and stays valid when typeButtons grows because the
    // buttons themselves live on the heap.
    std::vector<juce::Button*> buttons;
    for (const auto& [path, word] : types)
    {
        auto button = makeAnimatedFilledPathButton ("", *path);
        button->setColour (pluginCore::FilledPathButton::pathOnColourId, main);
        // The whole sentence is the translation key.
        button->setTooltip (juce::translate (juce::String ("Set the filter type to ") + word));
        addAndMakeVisible (*button);
        buttons.push_back (button.get());
        typeButtons.push_back (std::move (button));
    }

    if (typeParameter != nullptr)
        typeAttachment = std::make_unique<pluginCore::TabAttachment> (*typeParameter, buttons, &processor.undoManager);

    // Both states share one text. The state handler is called directly afterwards, so it runs once
    // with the new texts in place rather than waiting for a click.
    enableToggle.offTooltip = enableToggle.onTooltip = TRANS ("Enable or disable the filter");
    enableToggle.buttonStateChanged (&enableToggle.getButton());

    freqKnob.getSlider().setTooltip (TRANS ("Adjust the filter's cutoff frequency"));
    resKnob.getSlider().setTooltip (TRANS ("Adjust the filter's resonance"));

    // Set before the attachment is made, because the attachment's callback reads the state through
    // this pointer.
    enabledParameter =
        dynamic_cast<juce::AudioParameterBool*> (processor.parameters.getParameter (filterEnabled.getParamID()));
    enabledAttachment = makeParameterAttachment (processor.parameters, filterEnabled.getParamID(),
                                                 [this] (float) { updateEnabledState(); });
}

// Members are destroyed in reverse order of declaration, so typeAttachment goes before the buttons
// it was given.
FilterComponent::~FilterComponent() = default;

// A missing parameter counts as off. The switch itself is left out, since disabling it would leave
// no way to turn the filter back on from here.
void FilterComponent::updateEnabledState()
{
    // Reads the parameter itself, whatever value the change carried.
    const auto on = enabledParameter != nullptr && enabledParameter->get();

    freqKnob.setEnabled (on);
    resKnob.setEnabled (on);
    positionTabs.setEnabled (on);
    for (auto& button : typeButtons)
        button->setEnabled (on);
}

void FilterComponent::paint (juce::Graphics& g) { g.fillAll (backgroundColour); }

void FilterComponent::resized()
{
    setDesignBounds (enableToggle, 1424, 286, 300, 60);
    setDesignBounds (positionTabs, 2235, 411, 150, 140);

    // Two columns 130 apart, filled row by row: low-pass and band-pass above, high-pass and comb
    // below.
    const juce::Rectangle<int> typeAreas[] = { { 1424, 431, 130, 70 },
                                               { 1554, 431, 130, 70 },
                                               { 1424, 518, 130, 70 },
                                               { 1554, 518, 130, 70 } };
    for (size_t i = 0; i < typeButtons.size() && i < std::size (typeAreas); ++i)
        setDesignBounds (*typeButtons[i], typeAreas[i]);

    setDesignBounds (freqKnob, 1730, 376, 250, 250);
    setDesignBounds (resKnob, 1988, 376, 250, 250);
}

// Sets colours on the children only, never on this component, as that would call colourChanged
// again.
void FilterComponent::colourChanged()
{
    const auto main = themeColour (processor.theme.colours.main);

    for (auto* knob : { &freqKnob, &resKnob })
    {
        knob->setColour (juce::Slider::thumbColourId, main);
        knob->updateModSourceColour();
    }

    for (auto& button : typeButtons)
        button->setColour (pluginCore::FilledPathButton::pathOnColourId, main);

    enableToggle.setColour (juce::Slider::thumbColourId, main);
}

} // namespace vn::Zorch2
