#pragma once

#include "core/ParameterRandomiser.h"

#include <memory>

namespace vn::Zorch2
{

/** The randomiser of this product: switches, levels and oversampling are left alone, and
    the choices never reach their reserved entries.
*/
std::unique_ptr<pluginCore::ParameterRandomiser> createRandomiser (pluginCore::PluginProcessor& processor);

} // namespace vn::Zorch2
