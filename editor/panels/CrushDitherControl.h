#pragma once

#include "editor/panels/SmallSliderControl.h"

namespace vn::Zorch2
{

/** The dither slider under the crush knob; its menu sets whether both channels share one dither. */
class CrushDitherControl : public SmallSliderControl
{
public:
    explicit CrushDitherControl (PluginAudioProcessor& processor);
    ~CrushDitherControl() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CrushDitherControl)
};

} // namespace vn::Zorch2
