/*
 * Keeps an editor fitted to the display it stands on, shares one default look-and-feel between
 * open editors and turns update-check results into a change-log overlay. Resizes arrive through
 * the component listener and display changes through the move detector, and both lead to
 * updateEditorSize, which records the display it fitted to. An update result may start the same
 * checker a second time in change-log mode, and its text then comes back through
 * changeLogReceived. The destructor first cuts these callbacks and then lets go of the objects
 * behind them.
 */
#include "PluginEditor.h"

#include "core/ApproxEqual.h"
#include "core/PluginProcessor.h"
#include "editor_framework/PluginSliderControl.h"
#include "editor_framework/PluginToggleControl.h"

#include <cstdlib>

namespace vn::pluginCore
{

namespace
{
    constexpr juce::int64 dayMs = 86400000;
    constexpr juce::int64 weekMs = 7 * dayMs;

    // The static pointer is weak, so only the editors own the object: the second editor gets the
    // first one's instance, and closing the last one destroys it. The lock makes looking and
    // creating one step, so two editors opening together cannot build two.
    std::shared_ptr<PluginEditor::DefaultPluginLookAndFeel> getSharedDefaultLookAndFeel()
    {
        static juce::SpinLock lock;
        static std::weak_ptr<PluginEditor::DefaultPluginLookAndFeel> shared;

        const juce::SpinLock::ScopedLockType sl (lock);
        auto holder = shared.lock();
        if (holder == nullptr)
        {
            holder = std::make_shared<PluginEditor::DefaultPluginLookAndFeel>();
            shared = holder;
        }
        return holder;
    }

    UpdateCheckGate::Config makeGateConfig()
    {
        UpdateCheckGate::Config config;
        config.name = "Zorch2";
        config.makerFolder = "Vornak";
        return config;
    }
} // namespace

PluginEditor::DefaultPluginLookAndFeel::DefaultPluginLookAndFeel()
{
    // The desktop does not take ownership, so the registration must end before the member dies.
    juce::Desktop::getInstance().setDefaultLookAndFeel (&lookAndFeel);
}

PluginEditor::DefaultPluginLookAndFeel::~DefaultPluginLookAndFeel()
{
    // Null sends the desktop back to JUCE's built-in look. The destructor body runs before members
    // are destroyed, so the desktop never points at a dead object.
    juce::Desktop::getInstance().setDefaultLookAndFeel (nullptr);
}

void PluginEditor::PluginEditorListener::componentMovedOrResized (juce::Component&, bool, bool wasResized)
{
    // A plain move needs no new fit. The setSize inside updateEditorSize also lands here, which is
    // how a corrected size gets its second pass.
    if (wasResized)
        editor.updateEditorSize();
}

PluginEditor::PluginEditor (PluginProcessor& p)
    : juce::AudioProcessorEditor (p),
      defaultLookAndFeel (getSharedDefaultLookAndFeel()),
      pluginProcessor (p),
      updateGate (UpdateCheckGate::getInstance (makeGateConfig()))
{
    changeLogOverlay.titleLabel.setText (TRANS ("An update is available"), juce::dontSendNotification);

    moveDetector = std::make_unique<PluginMoveDetector> (*this);
    moveDetector->addListener (this);

    auto& settings = globalSettings.getTree();
    // A missing property reads as an empty text, which becomes 0. No change log then counts as
    // recent, so the first update found always fetches one.
    lastChangeLogTime = std::atoll (settings.getProperty ("lastChangeLogTime").toString().toRawUTF8());
    checkForUpdates = settings.getProperty ("checkForUpdates", "1").toString() == "1";

    setConstrainer (&constrainer);
    // The host may resize the window, but JUCE adds no corner of its own, because the editor makes
    // one below and sizes it with getResizerSize.
    setResizable (true, false);

    resizer = std::make_unique<juce::ResizableCornerComponent> (this, &constrainer);
    addAndMakeVisible (*resizer);
    resizer->setAlwaysOnTop (true);

    editorListener = std::make_unique<PluginEditorListener> (*this);
    addComponentListener (editorListener.get());

    updateChecker = std::make_unique<UpdateChecker> (p);
    updateChecker->addListener (this);

    changeLogOverlay.onClose = [this] { hideChangeLog(); };
    changeLogOverlay.onProceed = [this] { hideChangeLog(); };
    // Added without being made visible; showChangeLog brings it up.
    addChildComponent (changeLogOverlay);
}

PluginEditor::~PluginEditor()
{
    removeComponentListener (editorListener.get());
    updateChecker->removeListener (this);
    juce::PopupMenu::dismissAllActiveMenus();
    updateChecker.reset();
    // The hold is given up while this editor still has its share of the gate.
    releaseUpdateGate();
    updateGate.reset();
    moveDetector.reset();

    // Nothing may call back into this half-destroyed editor when the shared look-and-feel goes
    // (the last share clears the desktop default, which tells every window to restyle).
    setLookAndFeel (nullptr);
    removeAllChildren();
}

void PluginEditor::focusLost (FocusChangeType) { juce::PopupMenu::dismissAllActiveMenus(); }

int PluginEditor::getControlParameterIndex (juce::Component& component)
{
    // A control's inner parts (a knob's slider, a toggle's button) stand for the control's
    // parameter; any other component for the parameter its component ID names.
    juce::String id;

    // The search covers ancestors only, not the component itself. A control passed in directly is
    // therefore looked up by its component ID. A slider control with several parameters answers
    // with the first.
    if (auto* slider = component.findParentComponentOfClass<PluginSliderControl>())
        id = slider->getParameterIDs()[0];
    else if (auto* toggle = component.findParentComponentOfClass<PluginToggleControl>())
        id = toggle->getParameterID();
    else
        id = component.getComponentID();

    if (id.isEmpty())
        return -1;

    if (auto* parameter = pluginProcessor.parameters.getParameter (id))
        return parameter->getParameterIndex();
    return -1;
}

int PluginEditor::getResizerSize() { return juce::roundToInt ((float) getHeight() * 0.05f); }

void PluginEditor::releaseUpdateGate() { updateGateHold.reset(); }

void PluginEditor::updateCheckFinished (UpdateChecker&, bool updateAvailable, juce::int64 releaseDate)
{
    releaseUpdateGate();

    if (! updateAvailable)
        return;

    const auto now = currentTimeMs ? currentTimeMs() : juce::Time::currentTimeMillis();

    // Saturating sums: dates come from a server.
    const auto plus = [] (juce::int64 a, juce::int64 b) {
        // Comparing with max - b avoids the overflow that a + b could cause. This holds for b of
        // zero or more, as both callers pass.
        return a > std::numeric_limits<juce::int64>::max() - b ? std::numeric_limits<juce::int64>::max() : a + b;
    };

    // A fetch is skipped only when both conditions hold. With a release three days old and a log
    // shown two days ago nothing happens; a release three hours old is fetched even if a log was
    // shown yesterday.
    const auto releaseIsOld = now >= plus (releaseDate, dayMs);
    const auto fetchedRecently = now <= plus (lastChangeLogTime, weekMs);
    if (releaseIsOld && fetchedRecently)
        return;

    // The checker is used again for the second request, and startThread does nothing on a thread
    // that is still running, so the first run gets up to 50 ms to end.
    updateChecker->waitForThreadToExit (50);
    updateChecker->setChangeLogMode (true);
    updateChecker->startThread();
}

void PluginEditor::changeLogReceived (UpdateChecker&, const juce::String& changeLog)
{
    // An empty text is a failed fetch: the time is only recorded for a change log that arrived,
    // so that a failure is tried again at the next check.
    if (changeLog.isEmpty())
        return;

    const auto now = currentTimeMs ? currentTimeMs() : juce::Time::currentTimeMillis();
    globalSettings.getTree().setProperty ("lastChangeLogTime", juce::String (now), nullptr);
    // updateCheckFinished compares against this copy, so it must change along with the stored
    // setting.
    lastChangeLogTime = now;

    showChangeLog (changeLog);
}

void PluginEditor::showChangeLog (const juce::String& text)
{
    changeLogOverlay.displayText.textEditor.setText (text, false);
    changeLogOverlay.toFront (false);
    changeLogOverlay.setVisible (true);

    // The overlay is a child too and is switched off by this loop, so it has to be enabled again
    // afterwards.
    for (auto* child : getChildren())
        child->setEnabled (false);
    changeLogOverlay.setEnabled (true);
}

void PluginEditor::hideChangeLog()
{
    changeLogOverlay.setVisible (false);
    for (auto* child : getChildren())
        child->setEnabled (true);
}

void PluginEditor::hostActivationChanged (PluginMoveDetector&, bool becameInactive)
{
    if (becameInactive)
        juce::PopupMenu::dismissAllActiveMenus();
}

void PluginEditor::displayChanged (PluginMoveDetector&)
{
    juce::PopupMenu::dismissAllActiveMenus();

    // Moving about within one display leaves the size alone.
    if (const auto* display = findDisplayUnderCentre(); display != nullptr && display != currentDisplay)
        updateEditorSize();
}

void PluginEditor::scaleModeChanged (PluginMoveDetector&, bool) {}

const juce::Displays::Display* PluginEditor::findDisplayUnderCentre() const
{
    const auto centre = localPointToGlobal (juce::Point<int> (getWidth() / 2, getHeight() / 2)).toFloat();
    return juce::Desktop::getInstance().getDisplays().getDisplayForPoint (centre.roundToInt());
}

std::optional<juce::Point<int>>
    PluginEditor::correctedSize (juce::Point<int> size, juce::Point<int> available, double aspectRatio)
{
    const auto ratio = (float) aspectRatio;
    const auto hasRatio = ! approxEqual (ratio, 0.0f);

    // Width is checked first. On a 1920 x 1040 area with ratio 2, 2000 x 1000 becomes 1910 x 955.
    // With ratio 1, 2000 x 2000 becomes 1910 x 1910, still too tall, and the next pass makes it
    // 940 x 940.
    if (size.x > available.x)
    {
        const auto w = available.x - 10;
        const auto h =
            ! hasRatio ? (size.y > available.y ? available.y - 100 : size.y) : juce::roundToInt ((float) w / ratio);
        return juce::Point<int> (w, h);
    }

    if (size.y > available.y)
    {
        const auto h = available.y - 100;
        const auto w = ! hasRatio ? size.x : juce::roundToInt ((float) h * ratio);
        return juce::Point<int> (w, h);
    }

    return std::nullopt;
}

void PluginEditor::updateEditorSize()
{
    if (auto* lf = dynamic_cast<LookAndFeel*> (&getLookAndFeel()))
    {
        lf->editorWidth = getWidth();
        lf->editorHeight = getHeight();
    }

    changeLogOverlay.setBounds (getLocalBounds());

    currentDisplay = findDisplayUnderCentre();

    // Without a display (no screen at all) there is nothing to fit to: the size stays as it is
    // rather than collapsing towards 0 x 0.
    if (currentDisplay != nullptr)
    {
        const juce::Point<int> available ((int) std::floor (currentDisplay->userArea.getWidth()),
                                          (int) std::floor (currentDisplay->userArea.getHeight()));

        if (auto* c = getConstrainer())
        {
            // Only the maximum: before the host applies the product's limits the minimum is 0,
            // which JUCE's setSizeLimits refuses.
            c->setMaximumSize (juce::jmax (c->getMinimumWidth(), available.x),
                               juce::jmax (c->getMinimumHeight(), available.y - 90));
            c->setFixedAspectRatio (juce::jmax (getFixedAspectRatio(), 0.0));
        }

        // The resize calls this again with the new size, which corrects the other side if needed.
        // A display too small for any size keeps the last good one.
        if (const auto corrected = correctedSize ({ getWidth(), getHeight() }, available, getFixedAspectRatio());
            corrected.has_value() && corrected->x > 0 && corrected->y > 0)
        {
            // The resize reaches the listener at once, and that nested call places the corner and
            // stores the size. Going on here would only repeat it.
            setSize (corrected->x, corrected->y);
            return;
        }
    }

    juce::PopupMenu::dismissAllActiveMenus();

    if (resizer != nullptr)
    {
        const auto side = getResizerSize();
        resizer->setBounds (getWidth() - side, getHeight() - side, side, side);
    }

    // An empty editor must not overwrite the remembered size.
    if (getWidth() <= 0 || getHeight() <= 0)
        return;

    pluginProcessor.savedEditorWidth = getWidth();
    pluginProcessor.savedEditorHeight = getHeight();

    // The processor's copy above is always updated; the shared default for new windows changes
    // only when this is switched on.
    if (sizePersistenceEnabled)
    {
        auto& settings = globalSettings.getTree();
        settings.setProperty ("defaultWidth", juce::String (getWidth()), nullptr);
        settings.setProperty ("defaultHeight", juce::String (getHeight()), nullptr);
    }
}

} // namespace vn::pluginCore
