# Cross build for 64-bit Windows with Debian's MinGW-w64 compilers. The POSIX thread model gives
# std::thread, mutexes and condition variables. Tests run under Wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(VEXA_MINGW x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${VEXA_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VEXA_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${VEXA_MINGW}-windres)
set(CMAKE_AR ${VEXA_MINGW}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${VEXA_MINGW}-gcc-ranlib-posix CACHE FILEPATH "")

set(CMAKE_FIND_ROOT_PATH /usr/${VEXA_MINGW})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)

# Debian's wine64 lives outside PATH.
find_program(VEXA_WINE wine64 PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
if(VEXA_WINE)
  # Wine's own diagnostics would mix with what the tests print.
  set(CMAKE_CROSSCOMPILING_EMULATOR env WINEDEBUG=-all ${VEXA_WINE})
endif()
