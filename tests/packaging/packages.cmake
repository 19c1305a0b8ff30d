# Makes the packages of this build with cpack, unpacks them, and checks their files, the licence
# their copyright file names, that every program in them answers `uci` exactly and its
# command-line words, that the Linux archive's programs need nothing but the C library, and the
# Debian package as lintian and man see it.
#
#   cmake -DBUILD=DIR -DSOURCE=DIR -DVERSION=X.Y.Z -DSYSTEM=linux|windows [-DEMULATOR=wine]
#         [-DSANITIZE=address|thread] -P packages.cmake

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
option name MultiPV type spin default 1 min 1 max 256
option name Ponder type check default false
option name Move Overhead type spin default 100 min 0 max 5000
option name Clear Hash type button
option name UCI_Chess960 type check default false
option name UCI_ShowWDL type check default false
option name UCI_LimitStrength type check default false
option name UCI_Elo type spin default 1350 min 1350 max 2200
uciok
")
  if(NOT rc EQUAL 0 OR NOT out STREQUAL want)
    fail("${program} ended with ${rc} and answered\n${out}\ninstead of\n${want}")
  endif()
  message(STATUS "${program} answers uci")
endfunction()

# A text file of the zip: the source file with CR LF line ends, every line end one.
function(expect_crlf_copy packed source)
  bytes(${packed} zipped)
  bytes(${source} original)
  string(REPLACE " 0d 0a" " 0a" bare "${zipped}")
  string(REPLACE " 0a" " 0d 0a" crlf "${original}")
  if(NOT zipped STREQUAL crlf OR bare STREQUAL zipped)
    fail("${packed} is not ${source} with CR LF line ends")
  endif()
endfunction()

# The copyright file, whatever its line ends: Vexa's own files under the GPL, version 3 or later,
# with Debian's short text that points to the licence's full text, and the prober's under MIT.
function(expect_licence copyright)
  file(READ ${copyright} text)
  string(REPLACE "\r\n" "\n" text "${text}")
  string(REGEX MATCH "\nFiles: \\*\n([^\n]+\n)*" own "${text}")
  string(REGEX MATCH "\nFiles: fathom/\\*\n([^\n]+\n)*" prober "${text}")
  if(NOT own MATCHES "\nLicense: GPL-3\\.0-or-later\n"
     OR NOT own MATCHES "either version 3 of the License, or\n \\(at your option\\) any later version\\."
     OR NOT own MATCHES "\"/usr/share/common-licenses/GPL-3\"\\.\n")
    fail("${copyright} does not put Vexa's files under GPL-3.0-or-later:\n${own}")
  endif()
  if(NOT prober MATCHES "\nLicense: MIT\n")
    fail("${copyright} lost the prober's MIT licence:\n${prober}")
  endif()
endfunction()

# --version, and an argument it does not know: what the program prints and its status.
function(expect_arguments program name)
  execute_process(COMMAND ${EMULATOR} ${program} --version RESULT_VARIABLE rc OUTPUT_VARIABLE out
                  ERROR_VARIABLE err TIMEOUT 120)
  string(REPLACE "\r\n" "\n" out "${out}")
  set(want "${name}
Copyright (C) 2026 Tarnwick
License GPL-3.0-or-later: GNU GPL version 3 or later <https://gnu.org/licenses/gpl.html>.
This is free software: you are free to change and redistribute it.
There is NO WARRANTY, to the extent permitted by law.
")
  if(NOT rc EQUAL 0 OR NOT out STREQUAL want OR NOT err STREQUAL "")
    fail("${program} --version ended with ${rc} and printed\n${out}${err}")
  endif()
  execute_process(COMMAND ${EMULATOR} ${program} --no-such-word RESULT_VARIABLE rc OUTPUT_VARIABLE out
                  ERROR_VARIABLE err TIMEOUT 120)
  if(NOT rc EQUAL 2 OR NOT out STREQUAL "" OR NOT err MATCHES "'--no-such-word'.*\nusage: ")
    fail("${program} --no-such-word ended with ${rc} and printed\n${out}${err}")
  endif()
endfunction()

# The licence's text that the archives carry is the GPL, version 3, as Debian has it.
if(EXISTS /usr/share/common-licenses/GPL-3)
  run(${CMAKE_COMMAND} -E compare_files ${SOURCE}/COPYING /usr/share/common-licenses/GPL-3)
endif()

run(${CMAKE_CPACK_COMMAND} --config ${BUILD}/CPackConfig.cmake -B ${work})
set(name vexa-${VERSION}-${SYSTEM}-x86_64)

if(SYSTEM STREQUAL "windows")
  set(zip ${work}/${name}.zip)
  if(NOT EXISTS ${zip})
    fail("no ${zip}")
  endif()
  run(${CMAKE_COMMAND} -E tar tf ${zip})
  expect_files("${out}" ${name}/guide.md ${name}/copyright ${name}/COPYING ${name}/vexa.exe
    ${name}/vexa-popcnt.exe)
  run(${CMAKE_COMMAND} -E chdir ${work} ${CMAKE_COMMAND} -E tar xf ${zip})
  expect_crlf_copy(${work}/${name}/guide.md ${SOURCE}/docs/guide.md)
  expect_crlf_copy(${work}/${name}/copyright ${SOURCE}/docs/copyright)
  expect_crlf_copy(${work}/${name}/COPYING ${SOURCE}/COPYING)
  expect_licence(${work}/${name}/copyright)
  expect_uci(${work}/${name}/vexa.exe " 64")
  expect_uci(${work}/${name}/vexa-popcnt.exe " 64 POPCNT")
  expect_arguments(${work}/${name}/vexa.exe "Vexa ${VERSION} 64")
  expect_arguments(${work}/${name}/vexa-popcnt.exe "Vexa ${VERSION} 64 POPCNT")
  return()
endif()

# The archive: one folder with both programs, the guide, the copyright file and the licence.
set(tgz ${work}/${name}.tar.gz)
if(NOT EXISTS ${tgz})
  fail("no ${tgz}")
endif()
run(${CMAKE_COMMAND} -E tar tzf ${tgz})
expect_files("${out}" ${name}/guide.md ${name}/copyright ${name}/COPYING ${name}/vexa ${name}/vexa-popcnt)
run(${CMAKE_COMMAND} -E chdir ${work} ${CMAKE_COMMAND} -E tar xzf ${tgz})
run(${CMAKE_COMMAND} -E compare_files ${work}/${name}/guide.md ${SOURCE}/docs/guide.md)
run(${CMAKE_COMMAND} -E compare_files ${work}/${name}/copyright ${SOURCE}/docs/copyright)
run(${CMAKE_COMMAND} -E compare_files ${work}/${name}/COPYING ${SOURCE}/COPYING)
expect_licence(${work}/${name}/copyright)
# For any distribution: the prober and the C++ runtime are inside, and what the programs load
# is the C library's (libc, its maths part libm) and the loader.
foreach(program vexa vexa-popcnt)
  run(readelf -d ${work}/${name}/${program})
  string(REGEX MATCHALL "\\(NEEDED\\)[^[]*\\[[^]]*\\]" needed "${out}")
  list(TRANSFORM needed REPLACE ".*\\[(.*)\\]" "\\1")
  set(others ${needed})
  list(REMOVE_ITEM others libc.so.6 libm.so.6 ld-linux-x86-64.so.2)
  # A sanitizer build, never shipped, loads the sanitizers' runtimes besides.
  if(SANITIZE)
    list(FILTER others EXCLUDE REGEX "^lib(asan|ubsan|tsan)\\.so\\.[0-9]+$")
  endif()
  if(NOT needed OR others)
    fail("the archive's ${program} needs ${needed}: more than the C library")
  endif()
endforeach()
expect_uci(${work}/${name}/vexa " 64")
expect_uci(${work}/${name}/vexa-popcnt " 64 POPCNT")
expect_arguments(${work}/${name}/vexa "Vexa ${VERSION} 64")
expect_arguments(${work}/${name}/vexa-popcnt "Vexa ${VERSION} 64 POPCNT")

# The Debian package: the programs where Debian keeps chess engines, the guide with the
# package's documents, and the prober's library among what it needs. It carries no copy of the
# licence: its copyright file points to the one in /usr/share/common-licenses.
set(deb ${work}/vexa_${VERSION}_amd64.deb)
if(NOT EXISTS ${deb})
  fail("no ${deb}")
endif()
run(dpkg-deb -f ${deb} Package Version Architecture Section Priority)
if(NOT out STREQUAL "Package: vexa\nVersion: ${VERSION}\nArchitecture: amd64\nSection: games\nPriority: optional\n")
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
expect_files("${files}" ./usr/games/vexa ./usr/games/vexa-popcnt ./usr/share/doc/vexa/guide.md
  ./usr/share/doc/vexa/copyright ./usr/share/doc/vexa/changelog.gz ./usr/share/man/man6/vexa.6.gz
  ./usr/share/man/man6/vexa-popcnt.6.gz ./usr/share/lintian/overrides/vexa)
run(dpkg-deb -x ${deb} ${work}/deb)
expect_uci(${work}/deb/usr/games/vexa " 64")
expect_uci(${work}/deb/usr/games/vexa-popcnt " 64 POPCNT")
expect_arguments(${work}/deb/usr/games/vexa "Vexa ${VERSION} 64")
expect_arguments(${work}/deb/usr/games/vexa-popcnt "Vexa ${VERSION} 64 POPCNT")

# The copyright file in the machine-readable format, and a changelog whose latest entry is
# this version.
file(STRINGS ${work}/deb/usr/share/doc/vexa/copyright format LIMIT_COUNT 1)
if(NOT format STREQUAL "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/")
  fail("the copyright file is not in the machine-readable format: ${format}")
endif()
expect_licence(${work}/deb/usr/share/doc/vexa/copyright)
run(gzip -dc ${work}/deb/usr/share/doc/vexa/changelog.gz)
if(NOT out MATCHES "^vexa \\(${VERSION}\\) ")
  fail("the changelog's latest entry is not ${VERSION}:\n${out}")
endif()

# Both manual pages render, neither man nor groff has anything to say about them, and both name
# the licence.
find_program(MAN man)
if(NOT MAN)
  fail("man is not installed (Debian package man-db): the manual pages cannot be checked")
endif()
foreach(page vexa vexa-popcnt)
  execute_process(COMMAND ${MAN} --warnings -l ${work}/deb/usr/share/man/man6/${page}.6.gz
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 120)
  if(NOT rc EQUAL 0 OR NOT err STREQUAL "" OR NOT out MATCHES "^[A-Z-]+\\(6\\).*NAME.*${page} - UCI chess engine"
     OR NOT out MATCHES "\nCOPYRIGHT\n[^\n]*Copyright [^\n]* 2026 Tarnwick\\.\n.*\\(GPL-3\\.0-or-later\\)")
    fail("man -l ${page}.6.gz ended with ${rc}:\n${err}${out}")
  endif()
endforeach()

# What Debian's package checker says: no error and no warning, but those the package's own
# overrides explain.
find_program(LINTIAN lintian)
if(NOT LINTIAN)
  message(STATUS "lintian is not installed: the Debian package was not checked with it")
  return()
endif()
execute_process(COMMAND ${LINTIAN} --fail-on error,warning ${deb}
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 600)
if(NOT rc EQUAL 0)
  fail("lintian ${deb} failed (${rc}):\n${out}${err}")
endif()
message(STATUS "lintian: no error or warning\n${out}")
