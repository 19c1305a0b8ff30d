# The Syzygy prober for the Windows build, compiled from Debian's `fathom` source package into a
# static library. The source is fetched into the build directory, never into the checkout; apt
# needs deb-src entries for it (see the README). VEXA_FATHOM_SOURCE may name an unpacked copy.
set(VEXA_FATHOM_SOURCE "" CACHE PATH "Unpacked fathom source package (fetched into the build directory when empty)")

if(NOT VEXA_FATHOM_SOURCE)
  set(package_dir ${CMAKE_BINARY_DIR}/fathom-package)
  file(GLOB unpacked LIST_DIRECTORIES true ${package_dir}/fathom-*/src/tbprobe.c)
  if(NOT unpacked)
    file(MAKE_DIRECTORY ${package_dir})
    execute_process(COMMAND apt-get source fathom
      WORKING_DIRECTORY ${package_dir}
      RESULT_VARIABLE fetched)
    file(GLOB unpacked LIST_DIRECTORIES true ${package_dir}/fathom-*/src/tbprobe.c)
    if(NOT fetched EQUAL 0 OR NOT unpacked)
      message(FATAL_ERROR "`apt-get source fathom` failed: apt needs deb-src entries (see the README's Windows section), or set VEXA_FATHOM_SOURCE")
    endif()
  endif()
  list(GET unpacked 0 probe_file)
  get_filename_component(fathom_src ${probe_file} DIRECTORY)
  get_filename_component(VEXA_FATHOM_SOURCE ${fathom_src} DIRECTORY)
endif()
if(NOT EXISTS ${VEXA_FATHOM_SOURCE}/src/tbprobe.c)
  message(FATAL_ERROR "no src/tbprobe.c under VEXA_FATHOM_SOURCE=${VEXA_FATHOM_SOURCE}")
endif()

# The same configuration as Debian's libfathom: no locks, and no population-count instruction,
# so the portable program stays free of it.
enable_language(C)
add_library(vexa_fathom STATIC ${VEXA_FATHOM_SOURCE}/src/tbprobe.c)
target_include_directories(vexa_fathom SYSTEM PUBLIC ${VEXA_FATHOM_SOURCE}/src)
target_compile_definitions(vexa_fathom PRIVATE TB_NO_THREADS TB_NO_HW_POP_COUNT)
set_target_properties(vexa_fathom PROPERTIES C_STANDARD 99 C_EXTENSIONS ON)
target_compile_options(vexa_fathom PRIVATE -w)
set(FATHOM_LIBRARY vexa_fathom)
set(FATHOM_INCLUDE_DIR ${VEXA_FATHOM_SOURCE}/src)
