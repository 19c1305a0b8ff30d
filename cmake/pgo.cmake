# Profile-guided release programs. With VEXA_PGO on, every subsystem library is built a second
# time with instrumentation ("_training" suffix), the two instrumented engines search the
# bench, and the real libraries are compiled with the counts it left. Everything that links
# the libraries (engines, developer programs, tests) gets the guided code.
#
# GCC names a count file after the full path of its object file, so the counts of
# CMakeFiles/vexa_board_training.dir/... are renamed to those of CMakeFiles/vexa_board.dir/...
# (cmake/pgotrain.cmake). Code the bench never runs (the tuner, the worker threads, the
# tablebase probes) is compiled as without a profile (-fprofile-partial-training) rather than
# as cold code.
#
# Off by default: side by side on one pinned core, bench nps of the guided vexa-popcnt was within
# the noise of the plain one (medians of the time ratio 0.98 to 1.08 over five runs of 8 to 30
# pairs).
# Turn it on with -DVEXA_PGO=ON (GCC only, release builds, no sanitizers).
option(VEXA_PGO "Build the release programs twice, the second time guided by a bench run of the first" OFF)
if(VEXA_PGO AND (NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU" OR VEXA_SANITIZE))
  message(FATAL_ERROR "VEXA_PGO needs GCC and a build without sanitizers")
endif()

set(VEXA_PGO_RAW_DIR ${PROJECT_BINARY_DIR}/pgo/raw)
set(VEXA_PGO_PROFILE_DIR ${PROJECT_BINARY_DIR}/pgo/profile)
set(VEXA_PGO_STAMP ${PROJECT_BINARY_DIR}/pgo/profile.stamp)
# The bench depth of the training run: long enough to reach every part of the search that
# the bench reaches at full depth, short enough to cost seconds.
set(VEXA_PGO_TRAINING_DEPTH 10)

# The compile and link options of a library built for the training run, or guided by it.
function(vexa_pgo_library lib training)
  if(NOT VEXA_PGO)
    return()
  endif()
  if(training)
    target_compile_options(${lib} PUBLIC -fprofile-generate=${VEXA_PGO_RAW_DIR} -fprofile-update=single)
    target_link_options(${lib} INTERFACE -fprofile-generate=${VEXA_PGO_RAW_DIR})
  else()
    # GCC 12 warns, with no option to turn it off, of "missing counts" for helpers that the
    # training build had inlined away; the training build compiles the same sources with
    # every warning, so the guided compile keeps quiet.
    target_compile_options(${lib} PRIVATE -fprofile-use=${VEXA_PGO_PROFILE_DIR} -fprofile-partial-training -w)
    target_link_options(${lib} INTERFACE -fprofile-use=${VEXA_PGO_PROFILE_DIR} -fprofile-partial-training)
    add_dependencies(${lib} vexa-profile)
  endif()
endfunction()

# The training engines (linking the instrumented libraries) and the run that turns their
# counts into the profile the real libraries read.
function(vexa_pgo_training)
  if(NOT VEXA_PGO)
    return()
  endif()
  set(programs "")
  foreach(engine vexa vexa-popcnt)
    string(REPLACE "vexa" "" suffix ${engine})
    string(REPLACE "-" "_" suffix "${suffix}")
    add_executable(${engine}-training EXCLUDE_FROM_ALL uci/main.cpp)
    target_link_libraries(${engine}-training PRIVATE vexa_uci${suffix}_training)
    set_target_properties(${engine}-training PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/pgo)
    list(APPEND programs $<TARGET_FILE:${engine}-training>)
  endforeach()
  string(REPLACE ";" "|" programs "${programs}")
  string(REPLACE ";" "|" emulator "${CMAKE_CROSSCOMPILING_EMULATOR}")
  add_custom_command(OUTPUT ${VEXA_PGO_STAMP}
    COMMAND ${CMAKE_COMMAND} "-DPROGRAMS=${programs}" "-DEMULATOR=${emulator}"
      -DRAW=${VEXA_PGO_RAW_DIR} -DPROFILE=${VEXA_PGO_PROFILE_DIR} -DDEPTH=${VEXA_PGO_TRAINING_DEPTH}
      -DSTAMP=${VEXA_PGO_STAMP} -P ${PROJECT_SOURCE_DIR}/cmake/pgotrain.cmake
    DEPENDS vexa-training vexa-popcnt-training ${PROJECT_SOURCE_DIR}/cmake/pgotrain.cmake
    WORKING_DIRECTORY ${PROJECT_BINARY_DIR}
    COMMENT "Training run for the profile-guided build: bench ${VEXA_PGO_TRAINING_DEPTH} on both engines"
    VERBATIM)
  add_custom_target(vexa-profile DEPENDS ${VEXA_PGO_STAMP})
endfunction()
