// Texts typed into a parameter's field, or sent by a host, and values a host asks texts for.

#include "FuzzSupport.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    vn::fuzz::initialise();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    auto& processor = vn::fuzz::sharedProcessor();
    const auto& parameters = processor.getParameters();

    FuzzedDataProvider input (data, size);
    auto& parameter = *parameters[input.ConsumeIntegralInRange<int> (0, parameters.size() - 1)];
    const auto maximumLength = input.ConsumeIntegralInRange<int> (-1, 1024);
    const auto askedValue = input.ConsumeFloatingPoint<float>(); // any float, NaN included
    // Typed or sent by a host: always well-formed text.
    const auto remaining = input.ConsumeRemainingBytes<std::uint8_t>();
    const auto text = vn::fuzz::textOf (remaining.data(), remaining.size());

    const auto value = parameter.getValueForText (text);
    if (! (value >= 0.0f && value <= 1.0f))
        vn::fuzz::fail (parameter.getName (64) + " parses \"" + text + "\" to " + juce::String (value));

    (void) parameter.getText (askedValue, maximumLength);
    (void) parameter.getText (value, maximumLength);

    parameter.beginChangeGesture();
    parameter.setValueNotifyingHost (value);
    parameter.endChangeGesture();
    vn::fuzz::renderAndCheck (processor);

    vn::fuzz::pumpMessages();
    return 0;
}
