# Install rules and packages.
#
# `cmake --install` lays the programs out the way Debian does chess engines: /usr/games for the
# programs and /usr/share/doc/vexa for the guide (on Windows, everything in the prefix itself).
# The archives hold the same files in one folder instead; those rules belong to the "archive"
# component, which only the archive packages ask for.
#
#   cpack --config build/CPackConfig.cmake
#
# makes vexa-VERSION-linux-x86_64.tar.gz and vexa_VERSION_amd64.deb in a Linux build, and
# vexa-VERSION-windows-x86_64.zip in the Windows cross build.

set(vexa_programs vexa vexa-popcnt)
# Installing and packaging take the two programs as built; they do not build every test first.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

# A Windows user opens the guide with Notepad, so the zip carries it with CR LF line ends.
if(WIN32)
  set(vexa_guide ${PROJECT_BINARY_DIR}/packaging/guide.md)
  configure_file(${PROJECT_SOURCE_DIR}/docs/guide.md ${vexa_guide} @ONLY NEWLINE_STYLE CRLF)
  set(vexa_program_dir .)
  set(vexa_doc_dir .)
else()
  set(vexa_guide ${PROJECT_SOURCE_DIR}/docs/guide.md)
  set(vexa_program_dir games)
  set(vexa_doc_dir share/doc/vexa)
endif()

install(TARGETS ${vexa_programs} RUNTIME DESTINATION ${vexa_program_dir} COMPONENT installed)
install(FILES ${vexa_guide} DESTINATION ${vexa_doc_dir} COMPONENT installed)
install(TARGETS ${vexa_programs} RUNTIME DESTINATION . COMPONENT archive EXCLUDE_FROM_ALL)
install(FILES ${vexa_guide} DESTINATION . COMPONENT archive EXCLUDE_FROM_ALL)

set(CPACK_PACKAGE_NAME vexa)
set(CPACK_PACKAGE_VENDOR Tarnwick)
set(CPACK_PACKAGE_CONTACT "Vexa maintainers <maintainers@users.noreply.c-seed-c1301308.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "UCI chess engine")
set(CPACK_PACKAGE_DESCRIPTION
  "Vexa is a chess engine for any graphical interface or match manager that\n"
  "speaks the Universal Chess Interface. It comes as two programs: vexa, for any\n"
  "x86-64 processor, and vexa-popcnt, for processors with the population-count\n"
  "instruction. It uses Syzygy endgame tables when they are configured.")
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
