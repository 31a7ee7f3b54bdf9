/*
 * Binds the small slider to the dither amount and gives the base class the dual mode parameter;
 * the rest is inherited behaviour.
 */
#include "editor/panels/CrushDitherControl.h"

#include "engine/Zorch2Ids.h"

namespace vn::Zorch2
{

CrushDitherControl::CrushDitherControl (PluginAudioProcessor& p)
    : SmallSliderControl (p,
                          Zorch2Params::crushDitherAmount.getParamID(),
                          "Dither noise level",
                          Zorch2Params::crushDitherDualMode.getParamID())
{}

CrushDitherControl::~CrushDitherControl() = default;

} // namespace vn::Zorch2
