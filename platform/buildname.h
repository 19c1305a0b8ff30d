// How the program names itself: the native programs differ only in how they count bits, in the
// suffix of their identification and in their names; the browser build is a third.
#pragma once

// What the identification name adds after the version: "Vexa 2.0.0 64 POPCNT".
constexpr const char* BuildSuffix() {
#if defined(__EMSCRIPTEN__)
    return " wasm";
#elif defined(VEXA_POPCNT)
    return " 64 POPCNT";
#else
    return " 64";
#endif
}

// The name the program is run by, as its usage line gives it.
constexpr const char* ProgramName() {
#if defined(__EMSCRIPTEN__)
    return "vexa.js";
#elif defined(VEXA_POPCNT)
    return "vexa-popcnt";
#else
    return "vexa";
#endif
}
