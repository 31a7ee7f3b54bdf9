#pragma once

#include "PlainParameterValues.h"

namespace vn::hostBoundary
{
/** Writes one parameter's LV2 control port into the plug-in's dsp.ttl, as one entry of its
    lv2:port list ("] , [" and the port's lines): its index, symbol, name, group, range, default,
    unit, and for a parameter of few steps the steps' texts as scale points.

    `iri` is the parameter's name in the Turtle (the wrapper's), `groupSymbol` the symbol of its
    group or empty.
*/
void writeParameterPort (juce::OutputStream& os, int portIndex, const juce::AudioProcessorParameter& param,
                         const juce::String& iri, const juce::String& groupSymbol);
} // namespace vn::hostBoundary
