#pragma once

namespace vn::hostBoundary
{
/** The LV2 class dsp.ttl gives the plug-in: lv2:InstrumentPlugin for a synth, else that of the
    first of the categories it declares (VST3's names, "Fx|Distortion", which the build gives every
    format) that has one, so that hosts file it with its kind rather than as a bare plug-in; a
    plug-in with none is an lv2:Plugin.
*/
const char* getLv2PluginClass (bool isSynth, const char* vst3Categories);
} // namespace vn::hostBoundary
