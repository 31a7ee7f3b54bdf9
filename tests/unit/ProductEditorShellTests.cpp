// The product editor's shell without a window: the title resource table, the header's logo, the
// look-and-feel's colours, fonts and header layouts, design placement, and the footer and about
// box layouts.

#include "EditorControlTestSupport.h"
#include "ProcessorTestSupport.h"
#include "TestEnvironment.h"

#include "editor/AboutComponent.h"
#include "editor/PluginAudioProcessorEditor.h"
#include "editor/PluginFooterComponent.h"
#include "editor/Zorch2LookAndFeel.h"
#include "editor/panels/PanelHelpers.h"
#include "engine/PluginAudioProcessor.h"

#include <BinaryData.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <vector>

using namespace vn;
using namespace vn::test;
using vn::Zorch2::Zorch2LookAndFeel;

namespace
{
/** A bare editor of a given size: what the size rules look for among a component's parents. */
struct BareEditor : juce::AudioProcessorEditor
{
    BareEditor (juce::AudioProcessor& p, int w, int h)
        : juce::AudioProcessorEditor (p)
    {
        setSize (w, h);
    }
    void paint (juce::Graphics&) override {}
};

// Comparing text makes a failed check print the coordinates instead of the raw bytes of the
// rectangle.
juce::String str (juce::Rectangle<int> r) { return r.toString(); }

/** What a drawing shows as a reader sees it: its marks (8-connected runs of ink) from left to
    right, each with the number of holes it encloses (4-connected background regions that do not
    reach the image's edge), and the box of all the ink. */
struct InkShapes
{
    // The number of entries is the number of marks; a solid mark has an entry of 0.
    std::vector<int> holesPerMark;
    juce::Rectangle<int> inkBounds;
};

// Scans the image row by row and floods a new region from each pixel that has no label yet. Ink
// regions become marks, and background regions that stay clear of the edge are counted as holes of
// the mark to their left. The ink must be drawn on a transparent background, since alpha alone
// tells the two apart.
InkShapes inkShapesOf (const juce::Image& image)
{
    const auto w = image.getWidth(), h = image.getHeight();
    // At half coverage or more a smoothed edge pixel counts as ink.
    const auto isInk = [&] (int x, int y) { return image.getPixelAt (x, y).getAlpha() >= 128; };

    // Labels every region by flood fill: ink 8-connected, background 4-connected.
    std::vector<int> label ((size_t) (w * h), -1);
    const auto at = [w] (int x, int y) { return (size_t) (y * w + x); };
    // Works with its own stack because recursion could run very deep on a large snapshot.
    // touchesEdge is only ever raised here, so the caller has to pass it in as false.
    const auto fill = [&] (int x0, int y0, int id, bool ink, bool& touchesEdge) {
        std::vector<juce::Point<int>> stack { { x0, y0 } };
        label[at (x0, y0)] = id;
        while (! stack.empty())
        {
            const auto p = stack.back();
            stack.pop_back();
            touchesEdge = touchesEdge || p.x == 0 || p.y == 0 || p.x == w - 1 || p.y == h - 1;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                {
                    const auto x = p.x + dx, y = p.y + dy;
                    // The bounds are tested before the label is read, since the index of a point
                    // outside the image would hit another row or lie beyond the vector.
                    if ((dx == 0 && dy == 0) || (! ink && dx != 0 && dy != 0) || x < 0 || y < 0 || x >= w || y >= h
                        || label[at (x, y)] >= 0 || isInk (x, y) != ink)
                        continue;
                    // Labelled when pushed, not when taken off the stack, so that several
                    // neighbours cannot push the same pixel again.
                    label[at (x, y)] = id;
                    stack.push_back ({ x, y });
                }
        }
    };

    InkShapes shapes;
    std::map<int, int> leftOfMark; // mark id -> leftmost x
    std::map<int, int> holes; // mark id -> holes
    int next = 0;

    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (label[at (x, y)] < 0)
            {
                const auto ink = isInk (x, y);
                bool touchesEdge = false;
                const auto id = next++;
                fill (x, y, id, ink, touchesEdge);

                // Reading the label at x - 1 is valid for a hole: it does not touch the edge, so x
                // is at least 1, and the scan has already labelled the pixel to its left.
                if (ink)
                    leftOfMark[id] = x;
                else if (! touchesEdge)
                    ++holes[label[at (x - 1, y)]]; // a hole's first pixel in scan order lies right of its mark
            }

    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (isInk (x, y))
                shapes.inkBounds = shapes.inkBounds.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1)
                                                              : shapes.inkBounds.getUnion ({ x, y, 1, 1 });

    std::vector<std::pair<int, int>> marks; // (left x, mark id)
    for (const auto& [id, left] : leftOfMark)
        marks.push_back ({ left, id });
    std::sort (marks.begin(), marks.end());
    // Looking up a mark without holes inserts a 0, which is how solid letters get their entry.
    for (const auto& mark : marks)
        shapes.holesPerMark.push_back (holes[mark.second]);

    return shapes;
}
} // namespace

//==============================================================================
TEST (TitleResourceTable, FindsTheTitleByItsNameOnly)
{
    // Starts at -1, so that the 0 expected for unknown names proves the call wrote it.
    int size = -1;
    // Compares addresses: the lookup hands out the embedded array itself and not a copy.
    EXPECT_EQ (BinaryData::getNamedResource ("title_svg", size), BinaryData::title_svg);
    EXPECT_EQ (size, BinaryData::title_svgSize);

    // A file name, an empty name and a name with one letter too many must all miss, so neither a
    // prefix nor the original file name is enough.
    for (const char* other : { "title.svg", "", "title_svgx" })
    {
        size = -1;
        EXPECT_EQ (BinaryData::getNamedResource (other, size), nullptr) << other;
        EXPECT_EQ (size, 0) << other;
    }

    size = -1;
    EXPECT_EQ (BinaryData::getNamedResource (nullptr, size), nullptr);
    EXPECT_EQ (size, 0);

    // Translates the other way, from resource name to file name; giving it the file name finds
    // nothing.
    EXPECT_STREQ (BinaryData::getNamedResourceOriginalFilename ("title_svg"), "title.svg");
    EXPECT_EQ (BinaryData::getNamedResourceOriginalFilename ("title.svg"), nullptr);
}

TEST (TitleResourceTable, TitleIsAnSvgDrawingOfFilledPathsWithoutText)
{
    const juce::String text (juce::CharPointer_UTF8 (BinaryData::title_svg), (size_t) BinaryData::title_svgSize);
    const auto xml = juce::parseXML (text);
    ASSERT_NE (xml, nullptr);
    EXPECT_TRUE (xml->hasTagName ("svg"));
    EXPECT_EQ (xml->getStringAttribute ("width"), "420");
    // A text element would be drawn with whatever font the machine offers, so the letters have to
    // be outlines.
    EXPECT_EQ (text.indexOf ("<text"), -1);

    int paths = 0;
    for (auto* child : xml->getChildWithTagNameIterator ("path"))
    {
        // Only direct children of the svg element are visited, so the count of two also says that
        // the paths are not nested in groups.
        ++paths;
        EXPECT_TRUE (child->getStringAttribute ("fill").startsWith ("url(#")) << "gradient fill";
    }
    EXPECT_EQ (paths, 2);

    // Well-formed XML need not be drawable. Letting JUCE build it and asking for more than 300 of
    // the nominal 420 units shows that the paths really produce a wide shape.
    const auto drawable =
        juce::Drawable::createFromImageData (BinaryData::title_svg, (size_t) BinaryData::title_svgSize);
    ASSERT_NE (drawable, nullptr);
    EXPECT_GT (drawable->getDrawableBounds().getWidth(), 300.0f);
}

//==============================================================================
TEST (HeaderLogo, TheMakersNameFillsItsBoxAsSixLettersWithTheirCounters)
{
    ScopedCleanSettings settings;
    auto processor = makeProcessor();
    // Declared after the processor, so it is destroyed first, as an editor must be. The cast is
    // needed to reach the header, and the ASSERT below covers a failed cast.
    std::unique_ptr<Zorch2::PluginAudioProcessorEditor> editor (
        dynamic_cast<Zorch2::PluginAudioProcessorEditor*> (processor->createEditor()));
    ASSERT_NE (editor, nullptr);

    // The default size, and about the largest a 4K screen allows.
    for (const auto width : { 1050, 3780 })
    {
        // The height follows from the fixed proportion: 1050 gives 413 and 3780 gives 1488.
        editor->setSize (width, juce::roundToInt ((float) width / 2.54f));
        auto& logo = editor->header.logoButton;
        // Paints into an image without any window. Where nothing is drawn the image stays
        // transparent, which is what inkShapesOf relies on.
        const auto image = logo.createComponentSnapshot (logo.getLocalBounds());
        const auto shapes = inkShapesOf (image);

        // V, O, R, N, A, K: the counters of O, R and A are open, the other letters solid.
        EXPECT_EQ (shapes.holesPerMark, (std::vector<int> { 0, 1, 1, 0, 1, 0 })) << width;

        // The word spans the width of a box 4.2 times as wide as high, as large as the button
        // allows, centred in the button's height.
        const auto area = logo.getImageBounds();
        // Whichever side is tighter decides: an area of 300 by 50 allows a word 210 wide, one of
        // 150 by 50 only 150.
        const auto boxWidth = juce::jmin (area.getWidth(), 4.2f * area.getHeight());
        const auto ink = shapes.inkBounds.toFloat();
        EXPECT_NEAR (ink.getWidth(), boxWidth, 2.0f) << width;
        EXPECT_NEAR (ink.getCentreX(), area.getCentreX(), 1.5f) << width;
        EXPECT_NEAR (ink.getCentreY(), area.getCentreY(), 1.5f) << width;
        // With a word 210 wide this accepts ink between about 25 and 42 high.
        EXPECT_GT (ink.getHeight(), 0.12f * ink.getWidth()) << width << ": not squashed";
        EXPECT_LT (ink.getHeight(), 0.2f * ink.getWidth()) << width << ": not stretched";

        // In the header's icon colour.
        const auto iconColour =
            editor->header.findColour (pluginCore::PluginHeaderComponent::backgroundColourId).contrasting (0.8f);
        // Edge pixels are blended and so left out; every fully opaque one must have the exact
        // colour. The separate count guards against passing with no such pixel at all.
        int solid = 0, inIconColour = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (const auto p = image.getPixelAt (x, y); p.getAlpha() == 255)
                {
                    ++solid;
                    inIconColour += p == iconColour ? 1 : 0;
                }
        EXPECT_GT (solid, 0) << width;
        EXPECT_EQ (inIconColour, solid) << width;
    }
}

//==============================================================================
TEST (ProductLookAndFeel, FontHeightFollowsSizeClassScaleAndEditorHeight)
{
    ScopedCleanSettings settings;
    auto processor = makeProcessor();

    // Expected is the height of the class times the scale times editor height / 1226, the last
    // factor being dropped without an editor. Class 2 with scale 1.5 at 613 gives 60 * 1.5 * 0.5 =
    // 45. No class at all means 45, while unknown ones such as 100 or -1 get 36, and the string
    // "5" counts as 5.
    const struct
    {
        juce::var category, scale;
        int editorHeight; // 0: no editor
        float expected;
    } cases[] = {
        { {}, {}, 0, 45.0f },    { {}, {}, 1226, 45.0f },  { {}, {}, 613, 22.5f }, { {}, {}, 900, 33.034256f },
        { 0, {}, 1226, 90.0f },  { 1, {}, 1226, 50.0f },   { 2, {}, 1226, 60.0f }, { 4, {}, 1226, 45.0f },
        { 5, {}, 1226, 60.0f },  { 6, {}, 1226, 70.0f },   { 7, {}, 1226, 36.0f }, { 100, {}, 1226, 36.0f },
        { -1, {}, 1226, 36.0f }, { "5", {}, 1226, 60.0f }, { {}, 2, 1226, 90.0f }, { 2, 1.5, 613, 45.0f },
        { 6, 2, 0, 140.0f },
    };

    for (const auto& c : cases)
    {
        // The text sits one level below outer, so the editor has to be found by walking up the
        // parents and not just by asking the direct one.
        juce::Component outer, text;
        outer.addAndMakeVisible (text);
        // A void entry means that the property is absent, which is not the same as setting it to
        // an empty value.
        if (! c.category.isVoid())
            text.getProperties().set ("cat", c.category);
        if (! c.scale.isVoid())
            text.getProperties().set ("fontScale", c.scale);

        std::unique_ptr<BareEditor> editor;
        if (c.editorHeight > 0)
        {
            editor = std::make_unique<BareEditor> (*processor, 1000, c.editorHeight);
            editor->addAndMakeVisible (outer);
        }

        EXPECT_FLOAT_EQ (Zorch2::getFontHeightForComponent (text), c.expected)
            << "cat " << c.category.toString() << " scale " << c.scale.toString() << " editor " << c.editorHeight;

        if (editor != nullptr)
            editor->removeChildComponent (&outer);
    }

    // The editor's own text is not scaled by the editor itself (the search starts at the parent).
    BareEditor editor (*processor, 1000, 613);
    EXPECT_FLOAT_EQ (Zorch2::getFontHeightForComponent (editor), 45.0f);
}

TEST (ProductLookAndFeel, ThemeColourIdsFromTheDefaultColours)
{
    // The constructor alone must set up the theme, since nothing is applied before the first
    // check.
    Zorch2LookAndFeel lf;

    const std::pair<int, juce::uint32> expected[] = {
        { 0x1000800, 0xffb91b18 },  { 0x1000700, 0xfc161515 },  { 0x1000900, 0xff161515 },  { 0x1000601, 0xff171616 },
        { 0x1000600, 0xffd0d0d0 },  { 0x1001800, 0xff161515 },  { 0x1001810, 0xffd0d0d0 },  { 0x1001820, 0xffd0d0d0 },
        { 0x1000281, 0xffc8c8c8 },  { 0x1000280, 0x00000000 },  { 0x1000283, 0x00000000 },  { 0x1001400, 0xffa2a2a2 },
        { 0x1001600, 0xffbcbcbc },  { 0x1001300, 0xffb91b18 },  { 0x1001310, 0xff444444 },  { 0x1001200, 0xff171616 },
        { 0x1001700, 0x00000000 },  { 0x1000103, 0xffb91b18 },  { 0x1000101, 0x00000000 },  { 0x1000102, 0xffd7d7d7 },
        { 0x1000100, 0xff222121 },  { 0x1006501, 0xffc8c8c8 },  { 0x1000400, 0xff747373 },  { 0xC89320, 0xff141414 },
        { 0x0cbdef31, 0xff100f0f }, { 0x0cbdef32, 0xffffffff }, { 0x0C32AADA, 0xff171616 }, { 0x0C32AADB, 0xffb6b6b6 },
        { 0x0C32AADC, 0xffffffff }, { 0x0C32AADD, 0xfff08080 }, { 0x1001C00, 0xffc8c8c8 },  { 0x1000AF0, 0xff151414 },
        { 0x1000AF1, 0xff444444 },  { 0x0C324433, 0xff141313 }, { 0x0C19910, 0xff141313 },  { 0x0C321192, 0xff141313 },
        { 0x1320103, 0xffb91b18 },  { 0x1320104, 0xff444444 },  { 0x1320105, 0xff808080 },
    };

    for (const auto& [id, argb] : expected)
        EXPECT_EQ (lf.findColour (id).getARGB(), argb) << "colour id 0x" << juce::String::toHexString (id);

    // Only the four ids of the main colour follow it; a second run changes nothing.
    std::map<int, juce::uint32> before;
    for (const auto& [id, argb] : expected)
        before[id] = lf.findColour (id).getARGB();

    lf.mainColour = juce::Colour (0xff20a040);
    // Run twice to catch a colour computed from the previous result instead of from the theme's
    // own colours, which would drift with each call.
    lf.applyThemeColours();
    lf.applyThemeColours();

    for (const auto& [id, argb] : expected)
    {
        // These are the four ids that share 0xffb91b18 in the table above.
        const auto followsMain = id == 0x1000800 || id == 0x1001300 || id == 0x1000103 || id == 0x1320103;
        EXPECT_EQ (lf.findColour (id).getARGB(), followsMain ? 0xff20a040 : before[id])
            << "colour id 0x" << juce::String::toHexString (id);
    }
}

TEST (ProductLookAndFeel, EmbeddedFacesAreSharedAndKeptForTheNextEditor)
{
    // A weak pointer does not keep the fonts alive. If it is still valid after both look-and-feels
    // are gone, something outside them holds the fonts.
    std::weak_ptr<Zorch2LookAndFeel::Fonts> first;
    {
        Zorch2LookAndFeel a, b;
        EXPECT_EQ (a.productFonts, b.productFonts);
        first = a.productFonts;

        EXPECT_EQ (a.textFont.getTypefaceName(), "Montserrat");
        EXPECT_EQ (a.monoTextFont.getTypefaceName(), "Azeret Mono");
        EXPECT_EQ (a.monoFont.getTypefaceName(), "Azeret Mono");
        EXPECT_FLOAT_EQ (a.productRegularFont.getHeight(), 14.0f);
    }
    // Made once per process: an editor opened after the last one closed finds them ready.
    EXPECT_FALSE (first.expired());

    Zorch2LookAndFeel again;
    EXPECT_EQ (again.productFonts, first.lock());
}

TEST (ProductLookAndFeel, HeaderLayoutAtTheDesignSize)
{
    using Zorch2::headerLayout::layout;

    // Title and logo stay put in both forms. Without the burger the presets bar is centred, 1052 +
    // 505 = 1557 being half of 3114. With it the bar runs from 1084 to 2051 instead of to 2062,
    // and A, copy, B and randomise move left by the same 11.
    const auto burger = layout (3114, 183, true);
    const auto plain = layout (3114, 183, false);

    const struct
    {
        const char* child;
        juce::Rectangle<int> withBurger, without;
    } cases[] = {
        { "title", burger.title, plain.title },
        { "logo", burger.logo, plain.logo },
        { "presets bar", burger.presetsBar, plain.presetsBar },
        { "undo", burger.undo, plain.undo },
        { "redo", burger.redo, plain.redo },
        { "A", burger.a, plain.a },
        { "copy", burger.copy, plain.copy },
        { "B", burger.b, plain.b },
        { "randomise", burger.randomise, plain.randomise },
    };
    // Row i belongs to cases[i], the first rectangle with burger and the second without, so a new
    // child must be added at the same place in both tables.
    const juce::Rectangle<int> expected[][2] = {
        { { 67, 0, 388, 183 }, { 67, 0, 388, 183 } },        { { 2528, 36, 622, 111 }, { 2528, 36, 622, 111 } },
        { { 1084, 39, 967, 105 }, { 1052, 39, 1010, 105 } }, { { 744, 39, 68, 105 }, { 780, 39, 68, 105 } },
        { { 812, 39, 68, 105 }, { 848, 39, 68, 105 } },      { { 2129, 67, 48, 48 }, { 2140, 67, 48, 48 } },
        { { 2192, 62, 58, 58 }, { 2203, 62, 58, 58 } },      { { 2265, 67, 48, 48 }, { 2276, 67, 48, 48 } },
        { { 2391, 39, 84, 105 }, { 2402, 39, 84, 105 } },
    };

    for (size_t i = 0; i < std::size (cases); ++i)
    {
        EXPECT_EQ (str (cases[i].withBurger), str (expected[i][0])) << cases[i].child << " with burger";
        EXPECT_EQ (str (cases[i].without), str (expected[i][1])) << cases[i].child << " without burger";
    }
    // Checked apart from the table because the button has a place in one of the two forms only.
    EXPECT_EQ (str (burger.burger), str ({ 975, 56, 71, 71 }));

    // No negative sizes, however small the header.
    for (auto withBurger : { true, false })
        for (auto w : { 0, 1, 5, 40 })
        {
            // At such sizes the gaps and buttons need more room than there is, so widths that come
            // from subtraction have to stop at 0.
            const auto r = layout (w, 20, withBurger);
            for (auto rect : { r.presetsBar, r.logo, r.burger, r.randomise })
            {
                EXPECT_GE (rect.getWidth(), 0) << w;
                EXPECT_GE (rect.getHeight(), 0) << w;
            }
        }
}

TEST (ProductLookAndFeel, PresetsBarLayout)
{
    using Zorch2::headerLayout::layoutPresetsBar;

    // In this form both arrows stand together at the right end: 893 + 74 = 967 and 819 + 74 = 893.
    // The name gets the rest less a gap of 10, and the arrows are centred in height, (105 - 71) /
    // 2 = 17.
    const auto compact = layoutPresetsBar (967, 105, true);
    EXPECT_EQ (str (compact.next), str ({ 893, 17, 74, 71 }));
    EXPECT_EQ (str (compact.previous), str ({ 819, 17, 74, 71 }));
    EXPECT_EQ (str (compact.name), str ({ 0, 0, 809, 105 }));

    // Here the arrows stand at the two ends and the name fills the 600 - 2 * 60 = 480 between
    // them.
    const auto wide = layoutPresetsBar (600, 60, false);
    EXPECT_EQ (str (wide.previous), str ({ 0, 10, 60, 40 }));
    EXPECT_EQ (str (wide.next), str ({ 540, 10, 60, 40 }));
    EXPECT_EQ (str (wide.name), str ({ 60, 0, 480, 60 }));

    // When there is not enough room the previous arrow is served first and takes all 30, leaving
    // nothing for the next arrow and the name.
    const auto narrow = layoutPresetsBar (30, 60, false);
    EXPECT_EQ (narrow.previous.getWidth(), 30);
    EXPECT_EQ (narrow.next.getWidth(), 0);
    EXPECT_EQ (narrow.name.getWidth(), 0);
}

//==============================================================================
TEST (DesignPlacement, ScalesToTheEnclosingEditorWhateverTheParent)
{
    ScopedCleanSettings settings;
    auto processor = makeProcessor();

    BareEditor editor (*processor, 3114, 1226);
    juce::Component panel, child;
    editor.addAndMakeVisible (panel);
    // The panel is offset on purpose: design coordinates count from the editor's corner, so the
    // panel's own 100 and 183 have to be subtracted to get the child's bounds.
    panel.setBounds (100, 183, 800, 600);
    panel.addAndMakeVisible (child);

    Zorch2::setDesignBounds (child, 0, 250, 1000, 740);
    // 1226 times the single-precision 250/1226 lies just below 250; 1000 wide stays 1000.
    EXPECT_EQ (child.getBounds(), juce::Rectangle<int> (-100, 249 - 183, 1000, 740));

    editor.setSize (1557, 613);
    // Bounds are worked out at the call, so a caller must place the child again after the editor
    // changes size.
    Zorch2::setDesignBounds (child, 85, 251, 400, 400);
    // Positions are rounded down while sizes are rounded to the nearest: 1557 * 85 / 3114 is 42.5,
    // giving 42 - 100 = -58, and a width of 400 becomes 200.
    const auto expectedX = (int) std::floor (1557.0f * (85.0f / 3114.0f)) - 100;
    EXPECT_EQ (child.getX(), expectedX);
    EXPECT_EQ (child.getWidth(), juce::roundToInt (1557.0f * (400.0f / 3114.0f)));

    EXPECT_EQ (Zorch2::scaleDesignLength (child, 30), 15);
    editor.setSize (3114, 1226);
    EXPECT_EQ (Zorch2::scaleDesignLength (child, 30), 30);

    // With a parent but no editor above it there is no scale. The bounds are then emptied, which
    // hides the component, whereas a length comes back unchanged.
    juce::Component alone, orphan;
    alone.addAndMakeVisible (orphan);
    orphan.setBounds (5, 5, 5, 5);
    Zorch2::setDesignBounds (orphan, 10, 10, 100, 100);
    EXPECT_EQ (orphan.getBounds(), juce::Rectangle<int>());
    EXPECT_EQ (Zorch2::scaleDesignLength (orphan, 30), 30);
}

TEST (DesignPlacement, KnobStyle)
{
    juce::Slider slider (juce::Slider::RotaryVerticalDrag, juce::Slider::NoTextBox);
    slider.setRange (0.0, 100.0);
    Zorch2::styleKnobSlider (slider);

    const auto rotary = slider.getRotaryParameters();
    // JUCE measures these angles clockwise from the top. They are 226 and 494 degrees, a sweep of
    // 268 that leaves equal gaps of 46 degrees on both sides of the bottom. The end exceeds a full
    // turn because it must be larger than the start.
    EXPECT_NEAR (rotary.startAngleRadians, 3.9444442f, 1.0e-6f);
    EXPECT_NEAR (rotary.endAngleRadians, 8.6219263f, 1.0e-6f);
    EXPECT_TRUE (rotary.stopAtEnd);
    EXPECT_EQ (slider.getNumDecimalPlacesToDisplay(), 2);
}

//==============================================================================
TEST (Footer, LayoutColoursAndOversamplingItems)
{
    ScopedCleanSettings settings;
    auto processor = makeProcessor();
    Zorch2::PluginFooterComponent footer (*processor);

    footer.setBounds (0, 0, 3114, 98);
    // The top row of pixels is kept for the line, hence y = 1 and a height of 97. The tooltip area
    // takes everything to the left of this control, up to 2537.
    EXPECT_EQ (footer.oversamplingControl.getBounds(), juce::Rectangle<int> (2537, 1, 432, 97));
    EXPECT_EQ (footer.tooltipArea.getBounds(), juce::Rectangle<int> (0, 1, 2537, 97));
    EXPECT_EQ (footer.oversamplingControl.label.getBounds(), juce::Rectangle<int> (0, 0, 302, 97));
    // Label, gap and box add up to the control's width, 302 + 19 + 111 = 432, and the box is
    // centred in height with 19 above and below.
    EXPECT_EQ (footer.oversamplingControl.comboControl.getBounds(), juce::Rectangle<int> (321, 19, 111, 59));

    footer.setBounds (0, 0, 1050, 33);
    EXPECT_EQ (footer.oversamplingControl.getBounds(), juce::Rectangle<int> (860, 1, 142, 32));
    EXPECT_EQ (footer.tooltipArea.getBounds(), juce::Rectangle<int> (0, 1, 860, 32));

    // Only the four real choices, as items 1 to 4.
    auto& combo = footer.oversamplingControl.comboControl.getComboBox();
    ASSERT_EQ (combo.getNumItems(), 4);
    const char* texts[] = { "off", "x2", "x4", "x8" };
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ (combo.getItemText (i), texts[i]);
        // Ids start at 1 because ComboBox uses 0 for "nothing selected".
        EXPECT_EQ (combo.getItemId (i), i + 1);
    }
    EXPECT_EQ (footer.oversamplingControl.label.getText(), "drive os :");
    EXPECT_EQ (combo.findColour (juce::ComboBox::textColourId).getARGB(), 0xffafafafu);
    EXPECT_EQ (footer.oversamplingControl.label.findColour (juce::Label::textColourId).getARGB(), 0xff8c8c8cu);
    EXPECT_FALSE (combo.getWantsKeyboardFocus());

    // The top line is the footer colour brightened a little; the tooltip area blends in.
    footer.setColour (pluginCore::LookAndFeel::footerBackgroundColourId, juce::Colour (0xff111111));
    const auto image = footer.createComponentSnapshot ({ 0, 0, 10, 10 }, false);
    EXPECT_EQ (image.getPixelAt (5, 0).getARGB(), 0xff171717u);
    EXPECT_EQ (image.getPixelAt (5, 5).getARGB(), 0xff111111u);
    EXPECT_EQ (footer.tooltipArea.findColour (pluginCore::TooltipDisplayComponent::backgroundColourId).getARGB(),
               0xff111111u);
}

TEST (Footer, ShowTooltipsSettingDefaultsToOn)
{
    ScopedCleanSettings settings;
    auto processor = makeProcessor();
    auto& tree = processor->productSettings->settings;

    // Removed first, so the default is what answers here and not a value stored earlier.
    tree.removeProperty ("showTooltips", nullptr);
    EXPECT_TRUE (Zorch2::getShowTooltips (*processor));
    // Settings read back from XML hold strings while running code stores a bool, so both forms of
    // "off" have to be understood.
    tree.setProperty ("showTooltips", "0", nullptr);
    EXPECT_FALSE (Zorch2::getShowTooltips (*processor));
    tree.setProperty ("showTooltips", false, nullptr);
    EXPECT_FALSE (Zorch2::getShowTooltips (*processor));
    tree.setProperty ("showTooltips", "1", nullptr);
    EXPECT_TRUE (Zorch2::getShowTooltips (*processor));
}

//==============================================================================
TEST (AboutBox, LayoutAtTwoSizesAndTheTexts)
{
    ScopedCleanSettings settings;
    auto processor = makeProcessor();

    const struct
    {
        int w, h;
        juce::Rectangle<int> name, version, link, copyright;
    } cases[] = {
        { 3114, 1226, { 36, 208, 3042, 345 }, { 36, 515, 3042, 92 }, { 36, 645, 3042, 92 }, { 36, 1133, 3042, 57 } },
        { 1050, 413, { 12, 69, 1026, 114 }, { 12, 171, 1026, 31 }, { 12, 214, 1026, 31 }, { 12, 382, 1026, 19 } },
    };

    for (const auto& c : cases)
    {
        Zorch2::AboutComponent about (*processor);
        about.setBounds (0, 0, c.w, c.h);

        EXPECT_EQ (about.nameLabel.getBounds(), c.name);
        EXPECT_EQ (about.versionLabel.getBounds(), c.version);
        EXPECT_EQ (about.copyrightLabel.getBounds(), c.copyright);

        // The link is narrowed to its text, centred on the line.
        const auto link = about.linkLabel.getBounds();
        EXPECT_EQ (link.getY(), c.link.getY());
        EXPECT_EQ (link.getHeight(), c.link.getHeight());
        EXPECT_LT (link.getWidth(), c.link.getWidth());
        EXPECT_GT (link.getWidth(), 0);
        // Centring a narrower width in whole pixels can be off by one when the difference is odd.
        EXPECT_NEAR (link.getCentreX(), c.link.getCentreX(), 1);
    }

    Zorch2::AboutComponent about (*processor);
    EXPECT_EQ (about.nameLabel.getText(), "ZORCH2");
    EXPECT_EQ (about.versionLabel.getText(), processor->getVersionInfoText());
    EXPECT_EQ (about.linkLabel.getText(), Zorch2::AboutComponent::getWebSiteUrl().getDomain());
    // The year comes from the clock when the box is built, so the expected value is read from the
    // clock too instead of being written down here.
    EXPECT_TRUE (about.copyrightLabel.getText().endsWith (juce::String (juce::Time::getCurrentTime().getYear())));
    EXPECT_TRUE (about.isOpaque());
    // Both start as true, so a false below must have been written by the call.
    bool self = true, children = true;
    // Clicks on the name pass through to the box behind it, while the link takes them itself but
    // not through any children.
    about.nameLabel.getInterceptsMouseClicks (self, children);
    EXPECT_FALSE (self);
    about.linkLabel.getInterceptsMouseClicks (self, children);
    EXPECT_TRUE (self);
    EXPECT_FALSE (children);
}
