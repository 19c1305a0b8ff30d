// The version and build texts shown in the banner and the identification line.
#pragma once

// The build passes the project version, the one the packages are named with.
constexpr const char* VEXA_VERSION = VEXA_VERSION_TEXT;

// The two programs differ only in how they count bits and in this suffix.
#ifdef VEXA_POPCNT
constexpr const char* VEXA_BUILD_SUFFIX = " 64 POPCNT";
#else
constexpr const char* VEXA_BUILD_SUFFIX = " 64";
#endif
