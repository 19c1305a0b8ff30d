# The training run of the profile-guided build (see pgo.cmake): runs each instrumented engine
# on the bench, then files the counts under the names of the real libraries' objects.
#
#   cmake -DPROGRAMS=a|b [-DEMULATOR=wine] -DRAW=DIR -DPROFILE=DIR -DDEPTH=N -DSTAMP=FILE -P pgotrain.cmake

cmake_minimum_required(VERSION 3.20)
string(REPLACE "|" ";" PROGRAMS "${PROGRAMS}")
string(REPLACE "|" ";" EMULATOR "${EMULATOR}")

# Counts add up over runs, so an earlier training run must not leave any behind.
file(REMOVE_RECURSE ${RAW} ${PROFILE})
file(MAKE_DIRECTORY ${RAW} ${PROFILE})
foreach(program ${PROGRAMS})
  execute_process(COMMAND ${EMULATOR} ${program} bench ${DEPTH}
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${program} bench ${DEPTH} failed (${rc}):\n${out}")
  endif()
  string(REGEX MATCH "[0-9]+ nodes [0-9]+ nps" last "${out}")
  message(STATUS "trained ${program}: ${last}")
endforeach()

file(GLOB counts RELATIVE ${RAW} ${RAW}/*.gcda)
if(NOT counts)
  message(FATAL_ERROR "the training run left no counts in ${RAW}")
endif()
foreach(name ${counts})
  string(REGEX REPLACE "[-_]training\\.dir#" ".dir#" real "${name}")
  file(COPY_FILE ${RAW}/${name} ${PROFILE}/${real})
endforeach()
file(TOUCH ${STAMP})
