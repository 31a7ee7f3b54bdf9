/*
 * Builds the LFO section's icons as closed vector shapes, ready to be filled. The square, the
 * triangle and the ramps are listed corner by corner through polygon(), while the sine, the random
 * steps and the chevron start as a centre line that band() thickens. The y axis points down, so
 * small y values are a wave's peaks.
 */
#include "editor/lfo/LfoIcons.h"

namespace vn::Zorch2::LfoIcons
{

namespace
{
    juce::Path polygon (std::initializer_list<juce::Point<float>> points)
    {
        juce::Path path;
        bool first = true;

        for (auto p : points)
        {
            if (first)
                path.startNewSubPath (p);
            else
                path.lineTo (p);
            first = false;
        }

        path.closeSubPath();
        return path;
    }

    /** A line of points turned into a closed band two units thick. */
    juce::Path band (const juce::Path& centreLine,
                     juce::PathStrokeType::JointStyle joints = juce::PathStrokeType::mitered,
                     juce::PathStrokeType::EndCapStyle ends = juce::PathStrokeType::butt)
    {
        juce::Path outline;
        juce::PathStrokeType (2.0f, joints, ends).createStrokedPath (outline, centreLine);
        // Where the outline overlaps itself, non-zero winding keeps it filled; even-odd filling
        // would cut holes there.
        outline.setUsingNonZeroWinding (true);
        return outline;
    }

    juce::Path sine()
    {
        juce::Path line;
        constexpr int steps = 48;

        for (int i = 0; i <= steps; ++i)
        {
            const auto x = 30.0f * (float) i / (float) steps;
            // An amplitude of 9 leaves one unit for half the band: at i = 12 the line is at x =
            // 7.5, y = 1, so the band's top edge touches 0, and at i = 36 its bottom edge touches
            // 20.
            const auto y = 10.0f - 9.0f * std::sin (juce::MathConstants<float>::twoPi * (float) i / (float) steps);
            if (i == 0)
                line.startNewSubPath (x, y);
            else
                line.lineTo (x, y);
        }

        return band (line, juce::PathStrokeType::curved);
    }

    juce::Path square()
    {
        return polygon ({ { 0, 0 },
                          { 0, 10 },
                          { 2, 10 },
                          { 2, 2 },
                          { 14, 2 },
                          { 14, 20 },
                          { 30, 20 },
                          { 30, 10 },
                          { 28, 10 },
                          { 28, 18 },
                          { 16, 18 },
                          { 16, 0 } });
    }

    juce::Path triangle()
    {
        // The band is 3 units thick measured vertically: at x = 7.5 it spans y from 0 to 3, and at
        // x = 22.5 from 17 to 20.
        return polygon ({ { 7.5f, 0 },
                          { 0, 10 },
                          { 2.25f, 10 },
                          { 7.5f, 3 },
                          { 22.5f, 20 },
                          { 30, 10 },
                          { 27.75f, 10 },
                          { 22.5f, 17 } });
    }

    juce::Path randomSteps()
    {
        static constexpr float levels[] = { 13, 1, 6, 14, 19, 11, 15, 7 };
        constexpr auto stepWidth = 30.0f / 8.0f;

        juce::Path line;
        line.startNewSubPath (0.0f, levels[0]);

        for (int i = 0; i < 8; ++i)
        {
            // A riser at the boundary comes before the flat part: step 1 goes from (3.75, 13) up
            // to (3.75, 1) and on to (7.5, 1). Step 0 has no riser, as the path starts at its
            // level.
            if (i > 0)
                line.lineTo ((float) i * stepWidth, levels[i]);
            line.lineTo ((float) (i + 1) * stepWidth, levels[i]);
        }

        return band (line);
    }

    juce::Path rampUp()
    {
        return polygon ({ { 0, 20 }, { 3.5f, 20 }, { 28, 3.5f }, { 28, 20 }, { 30, 20 }, { 30, 0 } });
    }
} // namespace

juce::Array<juce::Path> createWaveformIcons()
{
    auto rampDown = rampUp();
    rampDown.applyTransform (juce::AffineTransform (-1.0f, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f));

    return { sine(), square(), triangle(), randomSteps(), rampDown, rampUp() };
}

juce::Path createNoteIcon()
{
    // The shape spans x from 353 to 360 and y from 655.375 to 671.375 and is not moved to the
    // origin, so it has to be fitted by its bounds when drawn.
    juce::Path note;
    note.startNewSubPath (359.0f, 655.375f);
    note.lineTo (359.0f, 666.2812f);
    note.cubicTo (358.3641f, 665.7212f, 357.4838f, 665.375f, 356.5f, 665.375f);
    note.cubicTo (354.567f, 665.375f, 353.0f, 666.7181f, 353.0f, 668.375f);
    note.cubicTo (353.0f, 670.0319f, 354.567f, 671.375f, 356.5f, 671.375f);
    note.cubicTo (358.433f, 671.375f, 360.0f, 670.0319f, 360.0f, 668.375f);
    note.lineTo (360.0f, 655.375f);
    note.lineTo (359.0f, 655.375f);
    note.closeSubPath();
    return note;
}

juce::Path createChevronIcon()
{
    // The margin of one unit takes up half the band's thickness, so the finished shape spans about
    // 0 to 9.5 across and 0 to 17 down.
    juce::Path arms;
    arms.startNewSubPath (1.0f, 1.0f);
    arms.lineTo (8.5f, 8.5f);
    arms.lineTo (1.0f, 16.0f);
    return band (arms, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
}

} // namespace vn::Zorch2::LfoIcons
