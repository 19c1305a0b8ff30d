# `make EXE=path` copies the engine to a path that holds blanks and a quote. The build is this
# one, reused through the Makefile's own variables: BUILD names it (through a link whose name
# holds a blank too) and CMAKE_CONFIGURE, set to a command that does nothing, leaves its
# configuration as it is.
#
#   cmake -DMAKE=make -DSOURCE=DIR -DBUILD=DIR -P exe.cmake

cmake_minimum_required(VERSION 3.20)

set(work ${BUILD}/make-exe-test)
file(REMOVE_RECURSE ${work})
file(MAKE_DIRECTORY "${work}/out dir")
file(CREATE_LINK ${BUILD} "${work}/build dir" SYMBOLIC)
set(exe "${work}/out dir/Vexa's engine")

execute_process(COMMAND ${MAKE} --no-print-directory -C ${SOURCE} "BUILD=${work}/build dir"
                  CMAKE_CONFIGURE=true "EXE=${exe}"
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out TIMEOUT 300)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "make EXE=\"${exe}\" failed (${rc}):\n${out}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${BUILD}/vexa-popcnt ${exe} RESULT_VARIABLE differ)
if(NOT differ EQUAL 0)
  message(FATAL_ERROR "${exe} is not a copy of ${BUILD}/vexa-popcnt; make said:\n${out}")
endif()
# Nothing lands beside the copy, where words of a split path would.
file(GLOB beside RELATIVE ${work} "${work}/*" "${work}/out dir/*")
list(SORT beside)
if(NOT beside STREQUAL "build dir;out dir;out dir/Vexa's engine")
  message(FATAL_ERROR "make left ${beside} in ${work}")
endif()
file(REMOVE_RECURSE ${work})
