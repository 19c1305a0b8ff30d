// The version and build texts shown in the banner and the identification line.
#pragma once

#include <string>

// The build passes the project version, the one the packages are named with.
constexpr const char* VEXA_VERSION = VEXA_VERSION_TEXT;

// The two programs differ only in how they count bits, in this suffix and in their names; the
// browser build is a third.
#if defined(__EMSCRIPTEN__)
constexpr const char* VEXA_BUILD_SUFFIX = " wasm";
constexpr const char* VEXA_PROGRAM_NAME = "vexa.js";
#elif defined(VEXA_POPCNT)
constexpr const char* VEXA_BUILD_SUFFIX = " 64 POPCNT";
constexpr const char* VEXA_PROGRAM_NAME = "vexa-popcnt";
#else
constexpr const char* VEXA_BUILD_SUFFIX = " 64";
constexpr const char* VEXA_PROGRAM_NAME = "vexa";
#endif

// The identification name, as the uci reply and --version give it: "Vexa 2.0.0 64 POPCNT".
inline std::string IdentificationName() { return std::string("Vexa ") + VEXA_VERSION + VEXA_BUILD_SUFFIX; }
