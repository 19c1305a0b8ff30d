# The Syzygy prober compiled from Debian's `fathom` source package into a static library: the
# Windows build and the self-contained Linux archive carry it inside their programs. The source
# is fetched into the build directory when a program that needs it is built, never into the
# checkout; apt needs deb-src entries for it (see the README). VEXA_FATHOM_SOURCE may name an
# unpacked copy instead.
set(VEXA_FATHOM_SOURCE "" CACHE PATH "Unpacked fathom source package (fetched into the build directory when empty)")

set(fathom_dir ${CMAKE_BINARY_DIR}/fathom)
set(fathom_files tbprobe.c tbprobe.h tbchess.c tbconfig.h stdendian.h)
list(TRANSFORM fathom_files PREPEND ${fathom_dir}/)
add_custom_command(OUTPUT ${fathom_files}
  COMMAND ${CMAKE_COMMAND} -DSOURCE=${VEXA_FATHOM_SOURCE} -DPACKAGE_DIR=${CMAKE_BINARY_DIR}/fathom-package
    -DOUT=${fathom_dir} -P ${PROJECT_SOURCE_DIR}/cmake/fetchfathom.cmake
  COMMENT "Syzygy prober sources from Debian's fathom source package"
  VERBATIM)
add_custom_target(vexa_fathom_source DEPENDS ${fathom_files})

# The same configuration as Debian's libfathom: no locks, and no population-count instruction,
# so the portable program stays free of it.
enable_language(C)
add_library(vexa_fathom STATIC EXCLUDE_FROM_ALL ${fathom_dir}/tbprobe.c)
add_dependencies(vexa_fathom vexa_fathom_source)
target_include_directories(vexa_fathom SYSTEM PUBLIC ${fathom_dir})
target_compile_definitions(vexa_fathom PRIVATE TB_NO_THREADS TB_NO_HW_POP_COUNT)
set_target_properties(vexa_fathom PROPERTIES C_STANDARD 99 C_EXTENSIONS ON)
target_compile_options(vexa_fathom PRIVATE -w)
