# Makes the packages of this build with cpack, unpacks them, and checks their files and that
# every program in them answers `uci` exactly.
#
#   cmake -DBUILD=DIR -DSOURCE=DIR -DVERSION=X.Y.Z -DSYSTEM=linux|windows [-DEMULATOR=wine]
#         -P packages.cmake

cmake_minimum_required(VERSION 3.20)

set(work ${BUILD}/packages-test)
file(REMOVE_RECURSE ${work})
file(MAKE_DIRECTORY ${work})

function(fail)
  string(JOIN "" text ${ARGN})
  message(FATAL_ERROR "${text}")
endfunction()

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out
                  TIMEOUT 120)
  if(NOT rc EQUAL 0)
    string(JOIN " " command ${ARGN})
    fail("${command} failed (${rc}):\n${out}")
  endif()
  set(out "${out}" PARENT_SCOPE)
endfunction()

function(expect_files listing)
  set(want ${ARGN})
  list(SORT want)
  string(REPLACE "\n" ";" got "${listing}")
  list(FILTER got EXCLUDE REGEX "^$")
  list(SORT got)
  if(NOT got STREQUAL want)
    string(REPLACE ";" "\n  " got "${got}")
    string(REPLACE ";" "\n  " want "${want}")
    fail("the package holds\n  ${got}\nnot\n  ${want}")
  endif()
endfunction()

# A file's bytes as " xx" hex pairs: file(READ) as text drops carriage returns.
function(bytes path var)
  file(READ ${path} hex HEX)
  string(REGEX REPLACE "(..)" " \\1" hex "${hex}")
  set(${var} "${hex}" PARENT_SCOPE)
endfunction()

# The reply to "uci" then "quit", with the line ends of the system read as newlines.
function(expect_uci program suffix)
  file(WRITE ${work}/uci.txt "uci\nquit\n")
  execute_process(COMMAND ${EMULATOR} ${program} INPUT_FILE ${work}/uci.txt
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 300)
  if(SYSTEM STREQUAL "windows")
    string(REPLACE "\r\n" "\n" out "${out}")
  endif()
  set(want "Vexa ${VERSION} by Tarnwick
id name Vexa ${VERSION}${suffix}
id author Tarnwick
option name Hash type spin default 128 min 1 max 131072
option name Threads type spin default 1 min 1 max 128
option name SyzygyPath type string default <empty>
option name SyzygyProbeDepth type spin default 1 min 1 max 128
uciok
")
  if(NOT rc EQUAL 0 OR NOT out STREQUAL want)
    fail("${program} ended with ${rc} and answered\n${out}\ninstead of\n${want}")
  endif()
  message(STATUS "${program} answers uci")
endfunction()

run(${CMAKE_CPACK_COMMAND} --config ${BUILD}/CPackConfig.cmake -B ${work})
set(name vexa-${VERSION}-${SYSTEM}-x86_64)

if(SYSTEM STREQUAL "windows")
  set(zip ${work}/${name}.zip)
  if(NOT EXISTS ${zip})
    fail("no ${zip}")
  endif()
  run(${CMAKE_COMMAND} -E tar tf ${zip})
  expect_files("${out}" ${name}/guide.md ${name}/vexa.exe ${name}/vexa-popcnt.exe)
  run(${CMAKE_COMMAND} -E chdir ${work} ${CMAKE_COMMAND} -E tar xf ${zip})
  # The guide in CR LF: every line end is one, and the bytes are the guide's otherwise.
  bytes(${work}/${name}/guide.md zipped)
  bytes(${SOURCE}/docs/guide.md guide)
  string(REPLACE " 0d 0a" " 0a" bare "${zipped}")
  string(REPLACE " 0a" " 0d 0a" crlf "${guide}")
  if(NOT zipped STREQUAL crlf OR bare STREQUAL zipped)
    fail("the guide in the zip is not docs/guide.md with CR LF line ends")
  endif()
  expect_uci(${work}/${name}/vexa.exe " 64")
  expect_uci(${work}/${name}/vexa-popcnt.exe " 64 POPCNT")
  return()
endif()

# The archive: one folder with both programs and the guide.
set(tgz ${work}/${name}.tar.gz)
if(NOT EXISTS ${tgz})
  fail("no ${tgz}")
endif()
run(${CMAKE_COMMAND} -E tar tzf ${tgz})
expect_files("${out}" ${name}/guide.md ${name}/vexa ${name}/vexa-popcnt)
run(${CMAKE_COMMAND} -E chdir ${work} ${CMAKE_COMMAND} -E tar xzf ${tgz})
run(${CMAKE_COMMAND} -E compare_files ${work}/${name}/guide.md ${SOURCE}/docs/guide.md)
expect_uci(${work}/${name}/vexa " 64")
expect_uci(${work}/${name}/vexa-popcnt " 64 POPCNT")

# The Debian package: the programs where Debian keeps chess engines, the guide with the
# package's documents, and the prober's library among what it needs.
set(deb ${work}/vexa_${VERSION}_amd64.deb)
if(NOT EXISTS ${deb})
  fail("no ${deb}")
endif()
run(dpkg-deb -f ${deb} Package Version Architecture Section)
if(NOT out STREQUAL "Package: vexa\nVersion: ${VERSION}\nArchitecture: amd64\nSection: games\n")
  fail("the package's control fields are\n${out}")
endif()
run(dpkg-deb -f ${deb} Depends)
if(NOT out MATCHES "(^|, )libfathom1( |,|$)" OR NOT out MATCHES "libstdc\\+\\+6")
  fail("the package does not declare the libraries it needs: ${out}")
endif()
run(dpkg-deb -c ${deb})
string(REGEX MATCHALL "\\./[^ \n]*[^/\n]\n" files "${out}")
string(REPLACE "\n" "" files "${files}")
string(REPLACE ";" "\n" files "${files}")
expect_files("${files}" ./usr/games/vexa ./usr/games/vexa-popcnt ./usr/share/doc/vexa/guide.md)
run(dpkg-deb -x ${deb} ${work}/deb)
expect_uci(${work}/deb/usr/games/vexa " 64")
expect_uci(${work}/deb/usr/games/vexa-popcnt " 64 POPCNT")
