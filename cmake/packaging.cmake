# Install rules and packages.
#
# `cmake --install` lays the programs out the way Debian does chess engines: /usr/games for the
# programs, /usr/share/doc/vexa for the guide, the copyright file and the changelog, and
# /usr/share/man/man6 for the manual pages (on Windows, everything in the prefix itself). The
# archives hold the programs, the guide, the copyright file and the licence's text (COPYING) in
# one folder instead; those rules belong to the "archive" component, which only the archive
# packages ask for. The Debian package leaves COPYING out: its copyright file points to
# /usr/share/common-licenses/GPL-3, as Debian's policy asks. The Linux archive's programs are
# the self-contained ones, which need the C library only.
#
#   cpack --config build/CPackConfig.cmake
#
# makes vexa-VERSION-linux-x86_64.tar.gz and vexa_VERSION_amd64.deb in a Linux build, and
# vexa-VERSION-windows-x86_64.zip in the Windows cross build.

set(vexa_programs vexa vexa-popcnt)
# Installing and packaging take the programs as built; they do not build every test first.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

# A Windows user opens the text files with Notepad, so the zip carries them with CR LF line ends.
if(WIN32)
  set(vexa_guide ${PROJECT_BINARY_DIR}/packaging/guide.md)
  set(vexa_copyright ${PROJECT_BINARY_DIR}/packaging/copyright)
  set(vexa_licence ${PROJECT_BINARY_DIR}/packaging/COPYING)
  configure_file(${PROJECT_SOURCE_DIR}/docs/guide.md ${vexa_guide} @ONLY NEWLINE_STYLE CRLF)
  configure_file(${PROJECT_SOURCE_DIR}/docs/copyright ${vexa_copyright} @ONLY NEWLINE_STYLE CRLF)
  configure_file(${PROJECT_SOURCE_DIR}/COPYING ${vexa_licence} @ONLY NEWLINE_STYLE CRLF)
  set(vexa_program_dir .)
  set(vexa_doc_dir .)
  # The Windows programs carry everything inside already.
  set(vexa_archive_programs ${vexa_programs})
else()
  set(vexa_guide ${PROJECT_SOURCE_DIR}/docs/guide.md)
  set(vexa_copyright ${PROJECT_SOURCE_DIR}/docs/copyright)
  set(vexa_licence ${PROJECT_SOURCE_DIR}/COPYING)
  set(vexa_program_dir games)
  set(vexa_doc_dir share/doc/vexa)
  set(vexa_archive_programs vexa-self-contained vexa-popcnt-self-contained)
endif()

# What cpack needs built: the programs of both components.
add_custom_target(vexa-packaged)
add_dependencies(vexa-packaged ${vexa_programs} ${vexa_archive_programs})

install(TARGETS ${vexa_programs} RUNTIME DESTINATION ${vexa_program_dir} COMPONENT installed)
install(FILES ${vexa_guide} ${vexa_copyright} DESTINATION ${vexa_doc_dir} COMPONENT installed)
# Windows has no common-licenses folder to point to: an installed copy carries the text too.
if(WIN32)
  install(FILES ${vexa_licence} DESTINATION ${vexa_doc_dir} COMPONENT installed)
endif()
install(TARGETS ${vexa_archive_programs} RUNTIME DESTINATION . COMPONENT archive EXCLUDE_FROM_ALL)
install(FILES ${vexa_guide} ${vexa_copyright} ${vexa_licence} DESTINATION . COMPONENT archive
  EXCLUDE_FROM_ALL)

# The manual pages and the changelog, compressed as Debian keeps them (gzip -9, no name or
# time stamp inside, so that the same sources give the same bytes).
if(NOT WIN32)
  set(vexa_release_month "December 2026")
  set(manual_dir ${PROJECT_BINARY_DIR}/packaging/man)
  file(MAKE_DIRECTORY ${manual_dir})
  foreach(program ${vexa_programs})
    set(PROGRAM ${program})
    string(TOUPPER ${program} PROGRAM_UPPER)
    set(VERSION ${PROJECT_VERSION})
    set(DATE ${vexa_release_month})
    if(program STREQUAL "vexa")
      set(OTHER vexa-popcnt)
      set(IDENTIFICATION "Vexa ${PROJECT_VERSION} 64")
      set(NAME_NOTE " for any x86-64 processor")
      set(DESCRIPTION "This program, vexa, runs on every x86-64 processor. vexa-popcnt searches in exactly the same way and is faster, using the population-count instruction (POPCNT) that nearly every PC made since about 2010 has.")
    else()
      set(OTHER vexa)
      set(IDENTIFICATION "Vexa ${PROJECT_VERSION} 64 POPCNT")
      set(NAME_NOTE " using the population-count instruction")
      set(DESCRIPTION "This program, vexa-popcnt, uses the processor's population-count instruction (POPCNT) and is faster than vexa, which searches in exactly the same way on any x86-64 processor. On a processor without the instruction it stops with an illegal-instruction error; \\fBgrep \\-o \\-w \\-m1 popcnt /proc/cpuinfo\\fP prints \\fBpopcnt\\fP when the processor has it.")
    endif()
    configure_file(${PROJECT_SOURCE_DIR}/docs/vexa.6.in ${manual_dir}/${program}.6 @ONLY)
    list(APPEND manual_pages ${manual_dir}/${program}.6)
  endforeach()
  configure_file(${PROJECT_SOURCE_DIR}/docs/changelog ${manual_dir}/changelog COPYONLY)
  foreach(file ${manual_pages} ${manual_dir}/changelog)
    execute_process(COMMAND gzip -9nf ${file} RESULT_VARIABLE gzipped)
    if(NOT gzipped EQUAL 0)
      message(FATAL_ERROR "gzip -9n ${file} failed")
    endif()
  endforeach()
  list(TRANSFORM manual_pages APPEND .gz)
  install(FILES ${manual_pages} DESTINATION share/man/man6 COMPONENT installed)
  install(FILES ${manual_dir}/changelog.gz DESTINATION ${vexa_doc_dir} COMPONENT installed)
  # What lintian would say and why it does not apply, in the place lintian reads it from.
  install(FILES ${PROJECT_SOURCE_DIR}/docs/lintian-overrides DESTINATION share/lintian/overrides
    RENAME vexa COMPONENT installed)
endif()

set(CPACK_PACKAGE_NAME vexa)
set(CPACK_PACKAGE_VENDOR Tarnwick)
set(CPACK_PACKAGE_CONTACT "Vexa maintainers <maintainers@users.noreply.c-seed-c1301308.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "UCI chess engine")
set(CPACK_PACKAGE_DESCRIPTION
  "Vexa is a chess engine for any graphical interface or match manager that\n"
  "speaks the Universal Chess Interface (UCI), such as scid, or xboard through\n"
  "polyglot. It searches with a principal-variation alpha-beta search on as many\n"
  "threads as it is given, and uses Syzygy endgame tables when they are\n"
  "configured.\n"
  ".\n"
  "It comes as two programs: vexa, for any x86-64 processor, and vexa-popcnt,\n"
  "which is faster on processors with the population-count instruction.")
string(REPLACE ";" "" CPACK_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
set(CPACK_STRIP_FILES ON)
if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(vexa_system windows)
else()
  set(CPACK_GENERATOR TGZ DEB)
  set(vexa_system linux)
endif()
set(CPACK_PACKAGE_FILE_NAME vexa-${PROJECT_VERSION}-${vexa_system}-x86_64)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# dpkg-shlibdeps names the packages of every shared library the programs load, the prober's
# libfathom1 among them, so that apt installs them with Vexa.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# A chess engine has no board of its own: the GUIs Debian has for it.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "polyglot, xboard | scid")

# The per-generator choices are made when cpack runs.
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_BINARY_DIR}/packaging/CPackProjectConfig.cmake)
file(WRITE ${CPACK_PROJECT_CONFIG_FILE} "\
if(CPACK_GENERATOR STREQUAL \"DEB\")
  set(CPACK_INSTALL_CMAKE_PROJECTS \"${PROJECT_BINARY_DIR};Vexa;installed;/\")
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
else()
  set(CPACK_INSTALL_CMAKE_PROJECTS \"${PROJECT_BINARY_DIR};Vexa;archive;/\")
endif()
")

include(CPack)
