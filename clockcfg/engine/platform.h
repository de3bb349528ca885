// The system the configurator runs on, for the few choices that differ
// (an adapter's name, the words for a refused port). Functions take it as a
// parameter defaulting to kThisPlatform, so the tests on either system check
// both.
#pragma once

namespace clockcfg {

enum class Platform { kLinux, kWindows };
#ifdef _WIN32
inline constexpr Platform kThisPlatform = Platform::kWindows;
#else
inline constexpr Platform kThisPlatform = Platform::kLinux;
#endif

}  // namespace clockcfg
