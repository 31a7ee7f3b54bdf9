#pragma once

#include "editor/panels/SmallSliderControl.h"

namespace vn::Zorch2
{

/** The drive character slider under the drive knob. */
class DriveCharacterControl : public SmallSliderControl
{
public:
    explicit DriveCharacterControl (PluginAudioProcessor& processor);
    ~DriveCharacterControl() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DriveCharacterControl)
};

} // namespace vn::Zorch2
