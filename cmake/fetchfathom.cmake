# Puts the Syzygy prober's sources from Debian's `fathom` source package into OUT. Run at
# build time (see fathom.cmake), so that builds which do not need it never fetch it.
#
#   cmake [-DSOURCE=DIR] -DPACKAGE_DIR=DIR -DOUT=DIR -P fetchfathom.cmake

cmake_minimum_required(VERSION 3.20)

if(NOT SOURCE)
  file(GLOB unpacked LIST_DIRECTORIES true ${PACKAGE_DIR}/fathom-*/src/tbprobe.c)
  if(NOT unpacked)
    file(MAKE_DIRECTORY ${PACKAGE_DIR})
    execute_process(COMMAND apt-get source fathom WORKING_DIRECTORY ${PACKAGE_DIR} RESULT_VARIABLE fetched)
    file(GLOB unpacked LIST_DIRECTORIES true ${PACKAGE_DIR}/fathom-*/src/tbprobe.c)
    if(NOT fetched EQUAL 0 OR NOT unpacked)
      message(FATAL_ERROR "`apt-get source fathom` failed: apt needs deb-src entries (see the README), or set VEXA_FATHOM_SOURCE")
    endif()
  endif()
  list(GET unpacked 0 probe_file)
  get_filename_component(src ${probe_file} DIRECTORY)
  get_filename_component(SOURCE ${src} DIRECTORY)
endif()
if(NOT EXISTS ${SOURCE}/src/tbprobe.c)
  message(FATAL_ERROR "no src/tbprobe.c under VEXA_FATHOM_SOURCE=${SOURCE}")
endif()
file(GLOB files ${SOURCE}/src/*.c ${SOURCE}/src/*.h)
file(COPY ${files} DESTINATION ${OUT})
