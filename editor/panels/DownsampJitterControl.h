#pragma once

#include "editor/panels/SmallSliderControl.h"

namespace vn::Zorch2
{

/** The jitter slider under the downsample knob; its menu sets whether both channels share one jitter. */
class DownsampJitterControl : public SmallSliderControl
{
public:
    explicit DownsampJitterControl (PluginAudioProcessor& processor);
    ~DownsampJitterControl() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DownsampJitterControl)
};

} // namespace vn::Zorch2
