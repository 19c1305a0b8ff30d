// The version and build texts shown in the banner and the identification line.
#pragma once

#include <string>

#include "platform/buildname.h"

// The build passes the project version, the one the packages are named with.
constexpr const char* VEXA_VERSION = VEXA_VERSION_TEXT;

constexpr const char* VEXA_BUILD_SUFFIX = BuildSuffix();
constexpr const char* VEXA_PROGRAM_NAME = ProgramName();

// The identification name, as the uci reply and --version give it: "Vexa 2.0.0 64 POPCNT".
inline std::string IdentificationName() { return std::string("Vexa ") + VEXA_VERSION + VEXA_BUILD_SUFFIX; }
