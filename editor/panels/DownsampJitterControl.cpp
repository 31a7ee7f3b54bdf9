/*
 * Binds the small slider to the downsampling jitter and gives the base class the jitter's own dual
 * mode parameter; the rest is inherited behaviour.
 */
#include "editor/panels/DownsampJitterControl.h"

#include "engine/Zorch2Ids.h"

namespace vn::Zorch2
{

DownsampJitterControl::DownsampJitterControl (PluginAudioProcessor& p)
    : SmallSliderControl (p,
                          Zorch2Params::downsampJitter.getParamID(),
                          "Jitter. Randomises downsampling timing",
                          Zorch2Params::downsampJitterDualMode.getParamID())
{}

DownsampJitterControl::~DownsampJitterControl() = default;

} // namespace vn::Zorch2
