// The program's version, from the build's project version.
#pragma once

#include <string_view>

#ifndef KOBRIL_VERSION
#error "KOBRIL_VERSION is set by the build"
#endif

inline constexpr std::string_view kobril_version = KOBRIL_VERSION;
