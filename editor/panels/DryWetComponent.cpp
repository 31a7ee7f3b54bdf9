#include "editor/panels/DryWetComponent.h"

#include "editor/panels/PanelIconData.h"
#include "editor_framework/ComponentIgnoringRightButton.h"
#include "engine/Zorch2Ids.h"

namespace vn::Zorch2
{

namespace
{
    juce::RangedAudioParameter& parameterOf (PluginAudioProcessor& processor, const juce::ParameterID& id)
    {
        auto* parameter = processor.parameters.getParameter (id.getParamID());
        jassert (parameter != nullptr); // part of the layout
        return *parameter;
    }

    float plainValueOf (juce::RangedAudioParameter& parameter)
    {
        return parameter.convertFrom0to1 (parameter.getValue());
    }

    juce::Colour mainColourOf (PluginAudioProcessor& processor) { return themeColour (processor.theme.colours.main); }
} // namespace

using namespace Zorch2Params;

//==============================================================================
DryWetComponent::SliderUserGestureTracker::SliderUserGestureTracker (bool& gesture, bool& wheel)
    : gestureFlag (&gesture),
      wheelFlag (&wheel)
{}

DryWetComponent::SliderUserGestureTracker::~SliderUserGestureTracker() = default;

void DryWetComponent::SliderUserGestureTracker::mouseDown (const juce::MouseEvent& e)
{
    // The fader never hears popup-menu clicks, and their release may go to a menu: raising the
    // flag for one would leave it up.
    if (! pluginCore::isPlainClick (e.mods))
        return;

    *gestureFlag = true;
    *wheelFlag = false;
}

void DryWetComponent::SliderUserGestureTracker::mouseUp (const juce::MouseEvent&)
{
    if (! *wheelFlag)
        *gestureFlag = false;
}

void DryWetComponent::SliderUserGestureTracker::mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&)
{
    // A component hears the wheel before its mouse listeners: the fader has already taken this
    // step, between its own drag start and end, which raised the flag for exactly that step.
    // Raising it again now would leave it up for the next change, whoever makes it, so that
    // automation would drag the partner.
    if (*wheelFlag)
        *gestureFlag = false;

    *wheelFlag = false;
}

//==============================================================================
const juce::StringArray& DryWetComponent::lockedIds()
{
    static const juce::StringArray ids { "wet", "dry", "wetEnabled", "dryEnabled" };
    return ids;
}

DryWetComponent::DryWetComponent (PluginAudioProcessor& p)
    : processor (p),
      drySlider (p, dry.getParamID(), juce::Slider::LinearVertical, "  "),
      wetSlider (p, wet.getParamID(), juce::Slider::LinearVertical, "  "),
      dryToggle (p, dryEnabled.getParamID(), "D r y", {}, {}),
      wetToggle (p, wetEnabled.getParamID(), "W e t", {}, {}),
      dryFollowerWrites (parameterOf (p, dry), nullptr),
      wetFollowerWrites (parameterOf (p, wet), nullptr)
{
    setOpaque (true);

    const auto main = mainColourOf (processor);

    for (auto* control : { &wetSlider, &drySlider })
    {
        control->getProperties().set ("labelAbove", true);
        control->setColour (juce::Slider::thumbColourId, main);
        configurePanelSlider (control->getSlider());
        addAndMakeVisible (*control);
    }

    for (auto* toggle : { &wetToggle, &dryToggle })
    {
        toggle->getButton().getProperties().set ("cat", 2);
        addAndMakeVisible (*toggle);
        toggle->setColour (juce::Slider::thumbColourId, main);
    }

    lockButton = std::make_unique<juce::DrawableButton> (juce::String(), juce::DrawableButton::ImageFitted);
    lockButton->setClickingTogglesState (true);
    lockButton->setToggleState (processor.lockedParams.contains ("wet"), juce::dontSendNotification);
    lockButton->onClick = [this] { lockClicked(); };
    addAndMakeVisible (*lockButton);

    auto* linkButton = new pluginCore::ComponentIgnoringRightButton<juce::DrawableButton> (
        juce::String(), juce::DrawableButton::ImageFitted);
    linkButton->setClickingTogglesState (true);
    linkControl = std::make_unique<pluginCore::PluginToggleControl> (processor, dryWetLink.getParamID(), linkButton,
                                                                     juce::String(), juce::String());
    addAndMakeVisible (*linkControl);

    dryEnabledAttachment = makeParameterAttachment (processor.parameters, dryEnabled.getParamID(),
                                                    [this] (float value) { drySlider.setEnabled (value >= 0.5f); });
    wetEnabledAttachment = makeParameterAttachment (processor.parameters, wetEnabled.getParamID(),
                                                    [this] (float value) { wetSlider.setEnabled (value >= 0.5f); });

    linkParameter =
        dynamic_cast<juce::AudioParameterBool*> (processor.parameters.getParameter (dryWetLink.getParamID()));
    linkAttachment = makeParameterAttachment (processor.parameters, dryWetLink.getParamID(),
                                              [this] (float value) { linkChanged (value); });

    // Each fader raises its own gesture flags and, while linked, drags its partner along.
    const auto wireFader = [this] (juce::Slider& fader, bool isWet, bool& userGesture, bool& wheelGesture,
                                   SliderUserGestureTracker& tracker) {
        fader.onDragStart = [&userGesture, &wheelGesture] {
            userGesture = true;
            wheelGesture = false;
        };
        fader.onDragEnd = [this, isWet, &userGesture] {
            userGesture = false;
            finishFollowing (isWet);
        };
        fader.onValueChange = [this, isWet] { follow (isWet); };
        fader.addMouseListener (&tracker, true);
    };

    auto& wetFader = wetSlider.getSlider();
    auto& dryFader = drySlider.getSlider();
    wireFader (wetFader, true, wetUserGesture, wetWheelGesture, wetGestureTracker);
    wireFader (dryFader, false, dryUserGesture, dryWheelGesture, dryGestureTracker);

    linked = linkParameter != nullptr && linkParameter->get();
    if (linked)
        linkOffsetDb = (float) wetFader.getValue() - (float) dryFader.getValue();

    dryToggle.offTooltip = dryToggle.onTooltip = TRANS ("Enable or disable the dry signal");
    dryToggle.buttonStateChanged (&dryToggle.getButton());
    wetToggle.offTooltip = wetToggle.onTooltip = TRANS ("Enable or disable the wet signal");
    wetToggle.buttonStateChanged (&wetToggle.getButton());

    dryFader.setSliderSnapsToMousePosition (false);
    wetFader.setSliderSnapsToMousePosition (false);
    dryFader.setTooltip (TRANS ("Amount of dry signal in the output mix"));
    wetFader.setTooltip (TRANS ("Amount of wet signal in the output mix"));
    lockButton->setTooltip (TRANS ("Lock or unlock to preserve Dry/Wet levels during preset changes"));
    linkControl->offTooltip = linkControl->onTooltip =
        TRANS ("Link Dry and Wet levels while preserving their dB offset");
    linkControl->buttonStateChanged (&linkControl->getButton());

    // The button images, also when the panel is shown before any theme reaches it.
    colourChanged();

    processor.presetsManager.addPresetsManagerListener (this);
}

DryWetComponent::~DryWetComponent()
{
    cancelPendingUpdate();
    processor.presetsManager.removePresetsManagerListener (this);
    wetSlider.getSlider().removeMouseListener (&wetGestureTracker);
    drySlider.getSlider().removeMouseListener (&dryGestureTracker);
}

//==============================================================================
void DryWetComponent::paint (juce::Graphics& g) { g.fillAll (backgroundColour); }

void DryWetComponent::resized()
{
    setDesignBounds (dryToggle, 2484, 290, 260, 60);
    setDesignBounds (drySlider, 2484, 340, 260, 750);
    setDesignBounds (wetToggle, 2814, 290, 260, 60);
    setDesignBounds (wetSlider, 2814, 340, 260, 750);
    setDesignBounds (*lockButton, 2710, 290, 80, 60);
    setDesignBounds (*linkControl, 2739, 940, 80, 60);
}

void DryWetComponent::colourChanged()
{
    const auto main = mainColourOf (processor);

    for (auto* control : std::initializer_list<juce::Component*> { &drySlider, &wetSlider, &dryToggle, &wetToggle })
        control->setColour (juce::Slider::thumbColourId, main);

    const auto offColour = drySlider.findColour (juce::Slider::trackColourId, false);
    const auto onColour = drySlider.findColour (juce::Slider::thumbColourId, false);

    if (lockButton != nullptr)
    {
        const auto lock = PanelIconData::loadIcon (PanelIconData::lock);
        setDrawableButtonPaths (*lockButton, lock, offColour, lock, onColour, offColour.brighter (0.2f),
                                onColour.darker (0.08f));
    }

    if (linkControl != nullptr)
    {
        auto size = (float) linkControl->getButton().getHeight();
        if (size <= 0.0f)
            if (auto* editor = findParentComponentOfClass<juce::AudioProcessorEditor>())
                size = (float) editor->getHeight() * (40.0f / (float) designHeight);
        if (size <= 0.0f)
            size = 40.0f;

        auto link = PanelIconData::loadIcon (PanelIconData::link);
        const auto area = link.getBounds();
        if (area.getWidth() > 0.0f && area.getHeight() > 0.0f)
            link.applyTransform (link.getTransformToScaleToFit (0.0f, 0.0f, 2.0f * size, size, true));

        if (auto* button = dynamic_cast<juce::DrawableButton*> (&linkControl->getButton()))
            setDrawableButtonPaths (*button, link, offColour, link, onColour, offColour.brighter (0.2f),
                                    onColour.darker (0.08f));
    }
}

//==============================================================================
void DryWetComponent::lockClicked()
{
    const auto locked = lockButton->getToggleState();

    for (const auto& id : lockedIds())
    {
        if (locked)
            processor.lockedParams.addIfNotAlreadyThere (id);
        else
            processor.lockedParams.removeString (id);
    }
}

void DryWetComponent::linkChanged (float value)
{
    const auto wasLinked = linked;
    linked = value >= 0.5f;

    if (linked && ! wasLinked)
    {
        linkOffsetDb = (float) wetSlider.getSlider().getValue() - (float) drySlider.getSlider().getValue();

        // A state applied as a whole (an A/B switch, a preset, an undo) may turn the link on
        // before its levels arrive, or set locked levels back after it.
        triggerAsyncUpdate();
    }
}

void DryWetComponent::handleAsyncUpdate()
{
    if (linked)
        linkOffsetDb = plainValueOf (parameterOf (processor, wet)) - plainValueOf (parameterOf (processor, dry));
}

void DryWetComponent::follow (bool wetLeads)
{
    auto& leaderGesture = wetLeads ? wetUserGesture : dryUserGesture;
    auto& leaderWheel = wetLeads ? wetWheelGesture : dryWheelGesture;

    if (! updatingFollower && linked && leaderGesture)
    {
        // A host's write of the leader while the user holds it, taken within the host's call (on
        // its thread inside the plug-in, or on the message thread): a wrapper takes whatever is
        // set there for the host's own and tells the host nothing. The partner's move is the
        // plug-in's own edit, made once the call has returned.
        if (juce::AudioProcessorParameter::isValueFromHost())
            juce::MessageManager::callAsync (
                [safeThis = juce::Component::SafePointer<DryWetComponent> (this), wetLeads] {
                if (safeThis != nullptr)
                    safeThis->moveFollower (wetLeads);
            });
        else
            moveFollower (wetLeads);
    }

    if (leaderWheel)
    {
        leaderGesture = false;
        leaderWheel = false;
        finishFollowing (wetLeads);
    }
}

void DryWetComponent::moveFollower (bool wetLeads)
{
    if (! linked)
        return;

    auto& leader = (wetLeads ? wetSlider : drySlider).getSlider();
    auto& follower = (wetLeads ? drySlider : wetSlider).getSlider();
    auto& followerWrites = wetLeads ? dryFollowerWrites : wetFollowerWrites;

    const auto range = processor.parameters.getParameterRange (wetLeads ? dry.getParamID() : wet.getParamID());
    const auto leaderValue = (float) leader.getValue();
    const auto target =
        juce::jlimit (range.start, range.end, wetLeads ? leaderValue - linkOffsetDb : linkOffsetDb + leaderValue);

    const juce::ScopedValueSetter<bool> updating (updatingFollower, true);

    // The partner moves inside one host gesture for the whole of the leader's; once the user has
    // let go, in a gesture of its own.
    if ((wetLeads ? wetUserGesture : dryUserGesture) && ! followerWrites.isGestureOpen())
        followerWrites.beginGesture();
    followerWrites.setValueAsPartOfGesture (target);
    follower.setValue (target, juce::sendNotificationSync);
}

void DryWetComponent::finishFollowing (bool wetLeads)
{
    auto& followerWrites = wetLeads ? dryFollowerWrites : wetFollowerWrites;

    if (followerWrites.isGestureOpen())
        followerWrites.endGesture();
}

void DryWetComponent::takeOverAppliedState()
{
    // A state restore may have replaced the locked list.
    lockButton->setToggleState (processor.lockedParams.contains ("wet"), juce::dontSendNotification);

    // The link may have turned on half-way through applying the state, before the levels
    // arrived (or, for a state applied on another thread, reach the faders later than this):
    // the distance is the one of the state as a whole.
    linked = linkParameter != nullptr && linkParameter->get();
    if (linked)
        linkOffsetDb = plainValueOf (parameterOf (processor, wet)) - plainValueOf (parameterOf (processor, dry));
}

} // namespace vn::Zorch2
