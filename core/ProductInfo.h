#pragma once

/** Names and version of this product, built into the code. */
namespace vn::pluginCore::ProductInfo
{

inline constexpr const char* makerName = "Vornak";
inline constexpr const char* productName = "Zorch2";
inline constexpr const char* versionNumber = "1.0.1";

} // namespace vn::pluginCore::ProductInfo
