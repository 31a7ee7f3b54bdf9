/*
 * Binds the small slider to the drive character, leaving empty the last argument, where the dither
 * and jitter sliders pass a dual mode parameter.
 */
#include "editor/panels/DriveCharacterControl.h"

#include "engine/Zorch2Ids.h"

namespace vn::Zorch2
{

DriveCharacterControl::DriveCharacterControl (PluginAudioProcessor& p)
    : SmallSliderControl (p,
                          Zorch2Params::driveCharacter.getParamID(),
                          "Character: adds extra saturation and harmonics (scales with Drive)",
                          {})
{}

DriveCharacterControl::~DriveCharacterControl() = default;

} // namespace vn::Zorch2
