// The product editor as the processor's createEditor makes it, in a window on the virtual
// display, driven by real mouse events: size and layout, the about box, the footer's tooltip
// switch and oversampling choice, per-instance themes and teardown with audio running.

#include "PeerMouseDriver.h"
#include "PopupMenuDriver.h"
#include "ProcessorTestSupport.h"
#include "TestWindow.h"
#include "WaitFor.h"

#include "editor/PluginAudioProcessorEditor.h"
#include "editor/panels/PanelHelpers.h"
#include "engine/PluginAudioProcessor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <set>
#include <thread>

using namespace vn;
using namespace vn::test;
using namespace vn::test::gui;
using Editor = vn::Zorch2::PluginAudioProcessorEditor;

namespace
{
// The caller owns the editor and has to destroy it before the processor it came from. The cast
// gives null when createEditor returns nothing or an editor of another type, which is why tests
// check the result before using it.
std::unique_ptr<Editor> openProductEditor (Zorch2::PluginAudioProcessor& processor)
{
    auto* editor = dynamic_cast<Editor*> (processor.createEditor());
    return std::unique_ptr<Editor> (editor);
}

/** One parameter's host gestures: "begin", "value <index>", "end". */
struct GestureRecorder : juce::AudioProcessorListener
{
    // The recorder listens from construction to destruction, so the processor and the parameter
    // must both outlive it. It hears nothing that happened earlier, so where a test creates it
    // decides what the list can contain.
    GestureRecorder (juce::AudioProcessor& p, juce::RangedAudioParameter& param)
        : processor (p),
          parameter (param)
    {
        processor.addListener (this);
    }
    ~GestureRecorder() override { processor.removeListener (this); }

    // The host value arrives normalised to 0..1 and is turned back into the parameter's own range
    // with one decimal, so choice 2 is recorded as "value 2.0". Changes of other parameters are
    // dropped by index.
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override
    {
        if (index == parameter.getParameterIndex())
            add ("value " + juce::String (parameter.convertFrom0to1 (value), 1));
    }
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override
    {
        if (index == parameter.getParameterIndex())
            add ("begin");
    }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override
    {
        if (index == parameter.getParameterIndex())
            add ("end");
    }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    // Returns a copy made under the lock, so a test can search or join the list while another
    // thread is still adding to it.
    juce::StringArray get() const
    {
        const std::scoped_lock lock (mutex);
        return events;
    }

private:
    void add (const juce::String& e)
    {
        // JUCE calls listeners on the thread that changes the parameter. A test that sets it from
        // a host thread therefore writes here from that thread, while the message thread may be
        // reading.
        const std::scoped_lock lock (mutex);
        events.add (e);
    }

    juce::AudioProcessor& processor;
    juce::RangedAudioParameter& parameter;
    mutable std::mutex mutex;
    juce::StringArray events;
};

/** Runs the processor's audio callback on a thread of its own until stopped. */
struct AudioThread
{
    // Prepares the processor on the calling thread before the audio thread exists, so the first
    // block never meets an unprepared processor.
    explicit AudioThread (juce::AudioProcessor& p)
        : processor (p)
    {
        processor.setPlayConfigDetails (2, 2, 48000.0, 256);
        processor.prepareToPlay (48000.0, 256);
        // Started in the constructor's body rather than in the initialiser list: by then stop and
        // blocks, which the loop uses, are initialised.
        thread = std::thread ([this] {
            juce::AudioBuffer<float> buffer (2, 256);
            juce::MidiBuffer midi;
            while (! stop)
            {
                // Filled again for each block because processBlock writes its output over the
                // input. The sine advances 0.05 radians a sample, about 126 samples a cycle, so a
                // block holds roughly two cycles and then starts over at phase zero.
                for (int c = 0; c < 2; ++c)
                    for (int i = 0; i < 256; ++i)
                        buffer.setSample (c, i, 0.25f * std::sin ((float) i * 0.05f));
                {
                    // A JUCE host holds this lock around the callback, so code that takes it to
                    // keep audio out is really exercised. The inner scope ends before the yield,
                    // which gives such code a chance to get the lock between blocks.
                    const juce::ScopedLock sl (processor.getCallbackLock());
                    processor.processBlock (buffer, midi);
                }
                ++blocks;
                std::this_thread::yield();
            }
        });
    }

    ~AudioThread()
    {
        // The order matters: the flag ends the loop after the current block, join waits for that
        // block, and only then may the resources be released that processBlock uses.
        stop = true;
        thread.join();
        processor.releaseResources();
    }

    juce::AudioProcessor& processor;
    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 };
    std::thread thread;
};

/** Every parameter a host can reach through some component of the editor. */
std::set<int> parametersWithControls (Editor& editor)
{
    std::set<int> found;
    // Held in a std::function so that the lambda can call itself through its own reference. A
    // hidden or empty component ends its branch: controls inside it are not counted, even when
    // their own visible flag is set.
    std::function<void (juce::Component&)> visit = [&] (juce::Component& c) {
        if (c.isVisible() && ! c.getBounds().isEmpty())
        {
            // A negative index means that the component belongs to no parameter. Its children are
            // visited all the same, since a plain panel may hold the controls.
            if (const auto index = editor.getControlParameterIndex (c); index >= 0)
                found.insert (index);
            for (auto* child : c.getChildren())
                visit (*child);
        }
    };
    // Starts below the editor, so the editor's own visible flag plays no part and the walk also
    // works for an editor that was never put in a window.
    for (auto* child : editor.getChildren())
        visit (*child);
    return found;
}

class ProductEditor : public ::testing::Test
{
protected:
    // Declared ahead of the processor, so it is in place before the processor is made and goes
    // only after it. GoogleTest builds a new fixture for each test, so no processor is carried
    // over from one test to the next.
    ScopedCleanSettings settings;
    std::unique_ptr<Zorch2::PluginAudioProcessor> processor = makeProcessor();
};
} // namespace

//==============================================================================
TEST_F (ProductEditor, OpensAtTheDefaultSizeAndResizesKeepingItsProportionsAndRememberingTheSize)
{
    auto editor = openProductEditor (*processor);
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->getWidth(), 1050);
    EXPECT_EQ (editor->getHeight(), 413);

    // Held by pointer because the test has to close the window halfway through, before it destroys
    // the editor.
    auto window = std::make_unique<TestWindow> (*editor, "Host");
    ASSERT_TRUE (window->waitUntilShowing());

    // Drag the resize corner: the size follows within the limits at the fixed aspect ratio.
    ASSERT_NE (editor->resizer, nullptr);
    PeerMouseDriver mouse (*editor);
    const auto corner = editor->resizer->getBounds().getCentre().toFloat();
    // The pull is much flatter than the editor: 260 to 40 is 6.5 to 1. Following the mouse freely
    // would give 1310 by 453, a ratio of 2.89, which the check of the proportions below would
    // reject.
    mouse.drag (corner, corner + juce::Point<float> (260.0f, 40.0f), 10);
    ASSERT_TRUE (pollUntil ([&] { return editor->getWidth() > 1050; }, messageLoopDeadline, serveMessageLoop));

    // The tolerance leaves room for whole pixels: the default 1050 by 413 is already 2.542.
    EXPECT_NEAR ((double) editor->getWidth() / editor->getHeight(), 2.54, 0.01);
    EXPECT_EQ (processor->savedEditorWidth, editor->getWidth());
    EXPECT_EQ (processor->savedEditorHeight, editor->getHeight());
    // The size is kept twice: in the processor for the next editor of this instance, and in the
    // product settings for instances made later. The two halves below test one each.
    EXPECT_EQ ((int) processor->productSettings->settings.getProperty ("defaultWidth"), editor->getWidth());

    // The next editor of this instance opens at the remembered size.
    const auto width = editor->getWidth(), height = editor->getHeight();
    // The window goes before the editor it was built around. Width and height were copied out
    // first, as the editor is gone when they are compared.
    window.reset();
    editor.reset();
    auto again = openProductEditor (*processor);
    EXPECT_EQ (again->getWidth(), width);
    EXPECT_EQ (again->getHeight(), height);

    // A new instance takes the default size from the settings.
    auto other = makeProcessor();
    auto otherEditor = openProductEditor (*other);
    EXPECT_EQ (otherEditor->getWidth(), width);

    EXPECT_EQ (again->getResizeLimits(),
               (std::pair<juce::Point<int>, juce::Point<int>> ({ 200, 200 }, { 10000, 10000 })));
}

TEST_F (ProductEditor, BandsOverlaysAndTheDriveKnobAtTheirDesignPlaces)
{
    auto editor = openProductEditor (*processor);

    const struct
    {
        // In each case the three bands add up to the full height, for example 61 + 319 + 33 = 413
        // and 30 + 154 + 16 = 200, so rounding may leave neither a gap nor an overlap between
        // them.
        int w, h, header, main, footer;
    } cases[] = { { 3114, 1226, 183, 945, 98 }, { 1050, 413, 61, 319, 33 }, { 200, 200, 30, 154, 16 } };

    for (const auto& c : cases)
    {
        editor->setSize (c.w, c.h);
        EXPECT_EQ (editor->header.getBounds(), juce::Rectangle<int> (0, 0, c.w, c.header)) << c.w;
        EXPECT_EQ (editor->mainComponent.getBounds(), juce::Rectangle<int> (0, c.header, c.w, c.main)) << c.w;
        EXPECT_EQ (editor->footer.getBounds(), juce::Rectangle<int> (0, c.header + c.main, c.w, c.footer)) << c.w;
        EXPECT_EQ (editor->aboutComponent.getBounds(), editor->getLocalBounds());
    }

    // At 3114 by 1226 the layout is measured in design pixels, so the figures below need no
    // scaling. The converter box is half as wide as the editor (3114 / 2 = 1557) and centred to
    // within a pixel.
    editor->setSize (3114, 1226);
    EXPECT_EQ (editor->presetConverterComponent->getBounds(), juce::Rectangle<int> (778, 367, 1557, 490));

    // The drive knob at its design rectangle, the other two beside it 30 design pixels apart.
    auto& main = editor->mainComponent;
    // The knob's bounds are relative to the main component, which starts below the 183 pixel
    // header. Converted to the editor's coordinates, a top of 251 is 68 within the main component.
    const auto drive = editor->getLocalArea (&main, main.driveKnob.getBounds());
    EXPECT_EQ (drive, juce::Rectangle<int> (85, 251, 400, 400));
    EXPECT_EQ (main.crushKnob.getX(), main.driveKnob.getRight() + 30);
    EXPECT_EQ (main.downsampKnob.getX(), main.crushKnob.getRight() + 30);
    EXPECT_EQ (main.driveCharacterControl.getBounds().getCentreX(), main.driveKnob.getBounds().getCentreX());
    EXPECT_EQ (main.downsampJitterControl.getY(), main.crushDitherControl.getY());

    // Children from the bottom: main, footer, header, about box (hidden, on top), import question.
    const auto& children = editor->getChildren();
    const auto indexOf = [&] (juce::Component& c) { return children.indexOf (&c); };
    EXPECT_LT (indexOf (editor->mainComponent), indexOf (editor->footer));
    EXPECT_LT (indexOf (editor->footer), indexOf (editor->header));
    EXPECT_FALSE (editor->aboutComponent.isVisible());
    EXPECT_TRUE (editor->aboutComponent.isAlwaysOnTop());

    // Until every panel is in, every parameter still has a control the host can find: the
    // LFOs' in the tab and the rate mode that show them.
    editor->setSize (1050, 413);
    // Gathers the indexes over all four combinations of tab and rate mode, since no single one
    // shows every LFO control. Being a set, it counts a control that is visible in all of them
    // once.
    std::set<int> found;
    auto& lfoSection = editor->mainComponent.lfoSection;
    for (const auto tab : { 0, 1 })
        for (const auto synced : { false, true })
        {
            // Both LFOs are switched, whichever tab is shown, so the mode is already right for the
            // tab chosen next.
            for (const auto* lfo : { &Zorch2::Zorch2Params::lfoA, &Zorch2::Zorch2Params::lfoB })
                setPlain (*processor, lfo->syncOrFree.getParamID(), synced ? 1.0f : 0.0f);
            processor->uiView.selectedLfoTab = tab;
            auto& shown = tab == 0 ? lfoSection.lfoAControls : lfoSection.lfoBControls;
            // The tab and the mode are set behind the editor's back, and it follows while messages
            // are served. Collecting before the wait is over would gather the controls of the
            // previous combination.
            ASSERT_TRUE (pollUntil ([&] { return shown.isVisible() && shown.noteKnob.isVisible() == synced; },
                                    messageLoopDeadline, serveMessageLoop));
            found.merge (parametersWithControls (*editor));
        }
    // The indexes are distinct, so an equal count means that no parameter is without a control.
    EXPECT_EQ (found.size(), processor->getParameters().size());
}

TEST_F (ProductEditor, TitleOpensTheAboutBoxWhichClosesOnAnyClickAndOpensTheSiteOnlyFromTheLinkText)
{
    auto editor = openProductEditor (*processor);
    TestWindow window (*editor, "Host");
    ASSERT_TRUE (window.waitUntilShowing());

    auto& about = editor->aboutComponent;
    int opened = 0;
    // Takes the place of the real opening, so that clicking the link counts here and starts no
    // browser. It also checks that the address belongs to the site named in the label.
    about.openLink = [&] (const juce::URL& url) {
        EXPECT_EQ (url.getDomain(), about.linkLabel.getText());
        ++opened;
    };

    PeerMouseDriver mouse (*editor);
    // Every case has to open the box again, because the click of the case before has closed it.
    const auto openAbout = [&] {
        mouse.click (mouse.centreOf (editor->header.titleButton));
        return pollUntil ([&] { return about.isVisible(); }, messageLoopDeadline, serveMessageLoop);
    };

    ASSERT_NE (editor->header.titleButton.getNormalImage(), nullptr) << "the title drawing";

    // These bounds are relative to the about box but are used as positions in the editor. That
    // holds because the box covers the whole editor from its top left corner.
    const auto link = about.linkLabel.getBounds();
    const struct
    {
        const char* where;
        juce::Point<float> position;
        int opens;
    } cases[] = {
        { "name", about.nameLabel.getBounds().getCentre().toFloat(), 0 },
        { "version", about.versionLabel.getBounds().getCentre().toFloat(), 0 },
        { "copyright", about.copyrightLabel.getBounds().getCentre().toFloat(), 0 },
        { "background", { 5.0f, 5.0f }, 0 },
        { "beside the link", { (float) link.getX() - 20.0f, (float) link.getCentreY() }, 0 },
        { "link text", link.getCentre().toFloat(), 1 },
    };

    for (const auto& c : cases)
    {
        // Reset for each case, so an opening counted in one cannot hide a missing or extra one in
        // another.
        opened = 0;
        ASSERT_TRUE (openAbout()) << c.where;
        mouse.click (c.position);
        // The box closing is the sign that the click has been handled. The count is read only
        // after that, since a zero read earlier would prove nothing.
        EXPECT_TRUE (pollUntil ([&] { return ! about.isVisible(); }, messageLoopDeadline, serveMessageLoop)) << c.where;
        EXPECT_EQ (opened, c.opens) << c.where;
    }

    // A theme change reaches the box: the name takes the new main colour.
    processor->theme.colours.main = 0xff2080c0;
    // The colour was written straight into the processor's theme, so the editor has to be told
    // before its components take it up.
    editor->onThemeChanged();
    EXPECT_EQ (about.nameLabel.findColour (juce::Label::textColourId).getARGB(), 0xff2080c0u);
}

TEST_F (ProductEditor, FooterMenuSwitchesTooltipsForEveryInstance)
{
    // Two instances, each in its own window of the host, the first in front.
    auto other = makeProcessor();
    auto otherEditor = openProductEditor (*other);
    TestWindow otherWindow (*otherEditor, "Host 2");
    ASSERT_TRUE (otherWindow.waitUntilShowing());

    auto editor = openProductEditor (*processor);
    auto window = std::make_unique<TestWindow> (*editor, "Host");
    ASSERT_TRUE (window->waitUntilShowing());

    auto& footer = editor->footer;
    ASSERT_TRUE (footer.tooltipArea.isVisible());
    PeerMouseDriver mouse (*editor);
    // The mouse driver works in the editor's coordinates, while the area's bounds are relative to
    // the footer.
    const auto inTooltipArea = editor->getLocalArea (&footer, footer.tooltipArea.getBounds()).getCentre().toFloat();

    mouse.rightClick (inTooltipArea);
    ASSERT_TRUE (pollUntil ([] { return findShowingPopupMenu() != nullptr; }, messageLoopDeadline, serveMessageLoop));
    const auto items = getPopupMenuItemTexts (*findShowingPopupMenu());
    EXPECT_TRUE (items.contains ("On"));
    EXPECT_TRUE (items.contains ("Off"));
    ASSERT_TRUE (chooseFromPopupMenu ("Off"));

    EXPECT_TRUE (pollUntil ([&] { return ! footer.tooltipArea.isVisible(); }, messageLoopDeadline, serveMessageLoop));
    EXPECT_FALSE (Zorch2::getShowTooltips (*processor));

    // The other instance follows at its next re-synchronisation.
    EXPECT_TRUE (otherEditor->footer.tooltipArea.isVisible());
    // The callback is run by hand below instead of being waited for. This check shows that it
    // would also have come by itself.
    EXPECT_TRUE (otherEditor->timedCallback.isRunning());
    otherEditor->timedCallback.callback();
    EXPECT_FALSE (otherEditor->footer.tooltipArea.isVisible());

    // Back on, from a right-click on the oversampling caption.
    const auto onCaption =
        editor->getLocalArea (&footer.oversamplingControl, footer.oversamplingControl.label.getBounds()).getCentre();
    mouse.rightClick (onCaption.toFloat());
    ASSERT_TRUE (chooseFromPopupMenu ("On"));
    EXPECT_TRUE (pollUntil ([&] { return footer.tooltipArea.isVisible(); }, messageLoopDeadline, serveMessageLoop));
    EXPECT_TRUE (Zorch2::getShowTooltips (*processor));

    // A left click opens nothing.
    mouse.click (inTooltipArea);
    // There is no event to wait for when nothing should happen, so the messages already queued are
    // delivered first; a menu opened by the click would then be found.
    dispatchPendingMessages();
    EXPECT_EQ (findShowingPopupMenu(), nullptr);

    // A new editor starts with the setting.
    processor->productSettings->settings.setProperty ("showTooltips", false, nullptr);
    window.reset();
    editor.reset();
    auto reopened = openProductEditor (*processor);
    // No callback has been run by hand and no messages served since the editor was made, so it
    // must have read the setting while it was being constructed.
    EXPECT_FALSE (reopened->footer.tooltipArea.isVisible());
}

TEST_F (ProductEditor, FooterHearsEachReleaseOnceWhereverItIs)
{
    // Counts every release the footer hears, its own as well as those it gets as a listener to its
    // children, and passes each on so that it behaves as usual. A release delivered by two routes
    // would count as two.
    struct CountingFooter : Zorch2::PluginFooterComponent
    {
        using PluginFooterComponent::PluginFooterComponent;
        void mouseUp (const juce::MouseEvent& e) override
        {
            ++releases;
            PluginFooterComponent::mouseUp (e);
        }
        int releases = 0;
    };

    // Stands in a window without an editor, at the size the footer band has in the default editor,
    // 1050 by 33.
    CountingFooter footer (*processor);
    footer.setSize (1050, 33);
    TestWindow window (footer);
    ASSERT_TRUE (window.waitUntilShowing());
    PeerMouseDriver mouse (footer);

    const struct
    {
        const char* where;
        juce::Point<float> position;
    } cases[] = {
        { "footer itself", { 1040.0f, 16.0f } },
        { "tooltip area", footer.tooltipArea.getBounds().getCentre().toFloat() },
        { "caption",
          footer.oversamplingControl.getBounds().getPosition().toFloat() + juce::Point<float> (20.0f, 16.0f) },
    };

    for (const auto& c : cases)
    {
        footer.releases = 0;
        mouse.click (c.position);
        // Delivers what is still queued before counting, so that a second, late notification would
        // show up as well.
        dispatchPendingMessages();
        EXPECT_EQ (footer.releases, 1) << c.where;
    }
}

TEST_F (ProductEditor, OversamplingChoiceIsOneGestureChangesTheLatencyAndFollowsTheHost)
{
    auto& oversampling = parameter (*processor, "oversampling");
    processor->setPlayConfigDetails (2, 2, 48000.0, 512);
    processor->prepareToPlay (48000.0, 512);
    // Processes one silent block and returns the latency reported after it. The processor must
    // have been prepared with at least this block size, as it is just above.
    const auto render = [&] {
        juce::AudioBuffer<float> buffer (2, 512);
        buffer.clear();
        juce::MidiBuffer midi;
        processor->processBlock (buffer, midi);
        return processor->getLatencySamples();
    };
    const auto latencyOff = render();

    auto editor = openProductEditor (*processor);
    TestWindow window (*editor, "Host");
    ASSERT_TRUE (window.waitUntilShowing());

    auto& combo = editor->footer.oversamplingControl.comboControl.getComboBox();
    // Created after the editor has opened, so the list starts empty at the click and holds nothing
    // from the editor's construction.
    GestureRecorder recorder (*processor, oversampling);

    PeerMouseDriver mouse (*editor);
    mouse.click (mouse.centreOf (combo));
    ASSERT_TRUE (chooseFromPopupMenu ("x4"));
    // "end" is the last event of a gesture, so the list is complete once it appears. Comparing the
    // whole list then also catches a second gesture or a repeated value.
    ASSERT_TRUE (pollUntil ([&] { return recorder.get().contains ("end"); }, messageLoopDeadline, serveMessageLoop))
        << recorder.get().joinIntoString ("; ") << " selected " << combo.getSelectedId();

    EXPECT_EQ (recorder.get().joinIntoString ("; "), "begin; value 2.0; end");
    EXPECT_EQ (juce::roundToInt (oversampling.convertFrom0to1 (oversampling.getValue())), 2);
    render(); // the latency of a block is reckoned before the block picks up the new factor
    EXPECT_GT (render(), latencyOff);

    // Automation from the host's thread shows while the editor is open, and writes nothing back.
    std::thread host ([&] { oversampling.setValueNotifyingHost (oversampling.convertTo0to1 (3.0f)); });
    host.join();
    EXPECT_TRUE (pollUntil ([&] { return combo.getSelectedId() == 4; }, messageLoopDeadline, serveMessageLoop));
    // Compared after the combo box has followed: an editor that treated its own update as a user's
    // choice would have added another "begin" and "end" by now.
    EXPECT_EQ (recorder.get().joinIntoString ("; "), "begin; value 2.0; end; value 3.0")
        << "no gesture of the editor's own";

    processor->releaseResources();
}

TEST_F (ProductEditor, EachInstanceShowsItsOwnThemeWhileLookAndFeelAndFontsAreShared)
{
    auto other = makeProcessor();
    processor->theme.colours.main = 0xff20a040;
    other->theme.colours.main = 0xffa02080;

    auto first = openProductEditor (*processor);
    auto second = openProductEditor (*other);

    // Compares pointers: both editors hold the very same object, not two equal ones. The themed
    // look-and-feel belongs to each editor but uses the shared one's fonts.
    EXPECT_EQ (first->productLookAndFeel, second->productLookAndFeel);
    EXPECT_EQ (&juce::Desktop::getInstance().getDefaultLookAndFeel(), &first->productLookAndFeel->lookAndFeel);
    EXPECT_EQ (first->getThemedLookAndFeel().productFonts, second->getThemedLookAndFeel().productFonts);
    EXPECT_EQ (first->getThemedLookAndFeel().productFonts, first->productLookAndFeel->lookAndFeel.productFonts);

    // The panel's colour is looked up through the look-and-feel in force for it, which JUCE takes
    // from the nearest parent that has one. It therefore shows which theme the editor around it
    // uses.
    const auto thumbOf = [] (Editor& e) {
        return e.mainComponent.modDepthPanel.findColour (juce::Slider::thumbColourId).getARGB();
    };
    EXPECT_EQ (thumbOf (*first), 0xff20a040u);
    EXPECT_EQ (thumbOf (*second), 0xffa02080u);

    // A theme change of one instance leaves the other as it is.
    processor->theme.colours.main = 0xff3050d0;
    first->onThemeChanged();
    EXPECT_EQ (thumbOf (*first), 0xff3050d0u);
    EXPECT_EQ (thumbOf (*second), 0xffa02080u);
    EXPECT_EQ (first->header.findColour (juce::PopupMenu::highlightedTextColourId).getARGB(), 0xff3050d0u);

    // The last editor to close takes the shared look-and-feel off the desktop; a new one
    // makes it again.
    first.reset();
    // The second editor is still open and keeps the shared look-and-feel in place. Closing the
    // first must not take it away.
    EXPECT_NE (dynamic_cast<Zorch2::Zorch2LookAndFeel*> (&juce::Desktop::getInstance().getDefaultLookAndFeel()),
               nullptr);
    second.reset();
    EXPECT_EQ (dynamic_cast<Zorch2::Zorch2LookAndFeel*> (&juce::Desktop::getInstance().getDefaultLookAndFeel()),
               nullptr);

    auto reopened = openProductEditor (*processor);
    // The changed colour is kept in the processor's theme and not in the editor, so it is still
    // there for an editor opened later.
    EXPECT_EQ (thumbOf (*reopened), 0xff3050d0u);
    EXPECT_EQ (&juce::Desktop::getInstance().getDefaultLookAndFeel(), &reopened->productLookAndFeel->lookAndFeel);
}

TEST_F (ProductEditor, OpensAndClosesAHundredTimesWhileAudioRunsAndMenusAreOpen)
{
    // Declared first and so destroyed last: audio keeps running on the processor while every
    // editor here opens and closes, and stops before the fixture lets the processor go.
    AudioThread audio (*processor);
    auto other = makeProcessor();
    // Declared after its processor, so that it is destroyed before it.
    std::unique_ptr<Editor> otherEditor;

    for (int i = 0; i < 100; ++i)
    {
        // The first half closes the process's last editor each time (the shared look-and-feel
        // goes with it); the second half closes beside another instance's open editor.
        if (i == 50)
            otherEditor = openProductEditor (*other);

        auto editor = openProductEditor (*processor);
        ASSERT_NE (editor, nullptr);
        // Window and editor are locals of the loop, so each round ends by closing the window first
        // and then the editor, without serving messages in between.
        TestWindow window (*editor, "Host");

        // One round in ten, five in each half, waits for the window and opens a menu. The others
        // close an editor that may not have been shown yet.
        if (i % 10 == 0)
        {
            ASSERT_TRUE (window.waitUntilShowing());
            // Close with the footer menu open and the about box showing.
            editor->aboutComponent.setVisible (true);
            editor->footer.showFooterMenu();
            ASSERT_TRUE (
                pollUntil ([] { return findShowingPopupMenu() != nullptr; }, messageLoopDeadline, serveMessageLoop));
        }

        dispatchPendingMessages();
    }

    // Messages left behind by the last editor are delivered now that it is gone, so a callback
    // that still referred to it would run here.
    dispatchPendingMessages();
    EXPECT_EQ (findShowingPopupMenu(), nullptr);
    // Without a processed block the loop would have tested teardown with no audio running.
    EXPECT_GT (audio.blocks.load(), 0);
    ASSERT_NE (otherEditor, nullptr);
    EXPECT_NE (dynamic_cast<Zorch2::Zorch2LookAndFeel*> (&otherEditor->getLookAndFeel()), nullptr);
    EXPECT_EQ (&juce::Desktop::getInstance().getDefaultLookAndFeel(), &otherEditor->productLookAndFeel->lookAndFeel);
}
