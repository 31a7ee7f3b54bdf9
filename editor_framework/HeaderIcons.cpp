/*
 * Builds the icons as filled outlines with y growing downwards, mostly within a box from 0 to 1,
 * for the caller to scale. Every call returns a new path. The winding rule is part of the shape:
 * even-odd where inner outlines must become holes, non-zero where overlapping pieces should stay
 * solid.
 */
#include "HeaderIcons.h"

#include <Zorch2Assets.h>

namespace vn::pluginCore::HeaderIcons
{

juce::Path arrowRight()
{
    juce::Path p;
    p.startNewSubPath (0.3f, 0.1f);
    p.lineTo (0.75f, 0.5f);
    p.lineTo (0.3f, 0.9f);
    p.lineTo (0.3f, 0.72f);
    // The way back runs along an inner point at 0.55, which leaves a chevron 0.2 thick at its tip
    // rather than a solid triangle.
    p.lineTo (0.55f, 0.5f);
    p.lineTo (0.3f, 0.28f);
    p.closeSubPath();
    return p;
}

juce::Path undo()
{
    // A hook bending back to the left, with its arrow head.
    juce::Path stroke;
    stroke.startNewSubPath (0.85f, 0.8f);
    stroke.cubicTo (0.85f, 0.45f, 0.6f, 0.35f, 0.35f, 0.35f);

    juce::Path p;
    // The stroke is turned into an outline, so that shaft and head can be filled together as one
    // path.
    juce::PathStrokeType (0.12f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded)
        .createStrokedPath (p, stroke);

    p.startNewSubPath (0.1f, 0.35f);
    p.lineTo (0.4f, 0.1f);
    p.lineTo (0.4f, 0.6f);
    p.closeSubPath();
    // The shaft ends at x 0.35, inside the head, and even-odd winding would cut that overlap out.
    p.setUsingNonZeroWinding (true);
    return p;
}

juce::Path redo()
{
    auto p = undo();
    // Maps x to 1 - x, so the tip moves from 0.1 to 0.9. Without the shift the mirrored icon would
    // lie at negative x.
    p.applyTransform (juce::AffineTransform::scale (-1.0f, 1.0f).translated (1.0f, 0.0f));
    return p;
}

juce::Path letterA()
{
    juce::Path p;
    p.startNewSubPath (0.42f, 0.1f);
    p.lineTo (0.58f, 0.1f);
    p.lineTo (0.85f, 0.9f);
    p.lineTo (0.69f, 0.9f);
    p.lineTo (0.63f, 0.71f);
    p.lineTo (0.37f, 0.71f);
    p.lineTo (0.31f, 0.9f);
    p.lineTo (0.15f, 0.9f);
    p.closeSubPath();

    // The counter.
    p.startNewSubPath (0.5f, 0.3f);
    p.lineTo (0.42f, 0.57f);
    p.lineTo (0.58f, 0.57f);
    p.closeSubPath();
    // With even-odd winding the inner triangle is a hole whichever way round it was drawn.
    p.setUsingNonZeroWinding (false);
    return p;
}

juce::Path letterB()
{
    juce::Path p;
    p.startNewSubPath (0.22f, 0.1f);
    p.lineTo (0.55f, 0.1f);
    p.cubicTo (0.85f, 0.1f, 0.85f, 0.47f, 0.62f, 0.49f);
    p.cubicTo (0.9f, 0.52f, 0.9f, 0.9f, 0.58f, 0.9f);
    p.lineTo (0.22f, 0.9f);
    p.closeSubPath();

    p.addRoundedRectangle (0.37f, 0.23f, 0.25f, 0.19f, 0.08f);
    p.addRoundedRectangle (0.37f, 0.56f, 0.28f, 0.21f, 0.09f);
    p.setUsingNonZeroWinding (false);
    return p;
}

juce::Path copy()
{
    juce::Path p;
    p.addRoundedRectangle (0.15f, 0.1f, 0.5f, 0.6f, 0.06f);
    p.addRoundedRectangle (0.35f, 0.3f, 0.5f, 0.6f, 0.06f);
    // The sheets overlap from (0.35, 0.3) to (0.65, 0.7), which even-odd winding would leave
    // empty.
    p.setUsingNonZeroWinding (true);
    return p;
}

juce::Path randomise()
{
    juce::Path p;
    p.addRoundedRectangle (0.05f, 0.3f, 0.5f, 0.5f, 0.08f);
    p.addRoundedRectangle (0.45f, 0.1f, 0.5f, 0.5f, 0.08f);

    // The pips, as holes.
    const auto pip = [&p] (float x, float y) { p.addEllipse (x - 0.045f, y - 0.045f, 0.09f, 0.09f); };
    pip (0.17f, 0.68f);
    pip (0.3f, 0.55f);
    pip (0.17f, 0.42f);
    pip (0.57f, 0.22f);
    pip (0.83f, 0.22f);
    pip (0.83f, 0.48f);
    pip (0.57f, 0.48f);
    // Even-odd winding opens the pips, and also the strip where the dice overlap, about x 0.45 to
    // 0.55, which sets them apart.
    p.setUsingNonZeroWinding (false);
    return p;
}

juce::Path burger()
{
    juce::Path p;
    // The tops are 0.24 apart and the bars 0.1 high, which leaves equal gaps of 0.14.
    for (const auto y : { 0.2f, 0.44f, 0.68f })
        p.addRoundedRectangle (0.15f, y, 0.7f, 0.1f, 0.05f, 0.05f, true, true, true, true);
    return p;
}

juce::Path logo()
{
    juce::Path p;
    // The asset holds a path in JUCE's own binary form, and it is parsed anew on each call.
    p.loadPathFromData (Zorch2Assets::logo_path, (size_t) Zorch2Assets::logo_pathSize);
    return p;
}

} // namespace vn::pluginCore::HeaderIcons
