# The WebAssembly build, with Debian's emscripten: `emcmake cmake -S . -B build-web`. The same
# sources as the native programs; only the platform's _web files differ (the console in
# platform/console_web.cpp). The engine's threads are WebAssembly threads over shared memory,
# which a page has only when it is cross-origin isolated; for other pages a one-thread build
# (VEXA_WEB_THREADS off, made in build-web/single) runs the same threads as fibers on one thread
# (platform/fibers_web.cpp).
option(VEXA_WEB_THREADS "WebAssembly threads; off: the one-thread build" ON)
if(VEXA_WEB_THREADS)
  add_compile_options(-pthread)
endif()
# WebAssembly's 128-bit vector instructions, for the loops the compiler vectorises.
option(VEXA_WEB_SIMD "WebAssembly SIMD (-msimd128)" OFF)
if(VEXA_WEB_SIMD)
  add_compile_options(-msimd128)
  add_link_options(-msimd128)
endif()
# Debian's emscripten ships its system libraries prebuilt without link-time optimisation.
set(CMAKE_INTERPROCEDURAL_OPTIMIZATION OFF)

set(VEXA_WEB_LINK_OPTIONS
  -sEXIT_RUNTIME=1
  # The default table is there before the first command.
  -sINITIAL_MEMORY=268435456
  -sALLOW_MEMORY_GROWTH=1
  -sMAXIMUM_MEMORY=4GB
  -sENVIRONMENT=web,worker,node
  -sFORCE_FILESYSTEM=1
  # Under Node the host's folders are mounted (web/node-console.js); a page never mounts them.
  -lnodefs.js
  "-sEXPORTED_FUNCTIONS=_main,_malloc,_free"
  "-sEXPORTED_RUNTIME_METHODS=FS,stringToUTF8,lengthBytesUTF8"
  --pre-js ${PROJECT_SOURCE_DIR}/web/node-console.js)
if(VEXA_WEB_THREADS)
  list(APPEND VEXA_WEB_LINK_OPTIONS
    -pthread
    # main() and so the command loop run on a thread of their own, so that the runtime's own
    # thread stays free to take the lines that come in and to carry the lines that go out.
    -sPROXY_TO_PTHREAD=1
    # The command loop's thread and the main search thread's are ready before the first command.
    -sPTHREAD_POOL_SIZE=2)
else()
  list(APPEND VEXA_WEB_LINK_OPTIONS
    # A fiber switch and the browser's turns save and restore the call chain.
    -sASYNCIFY=1
    -sASYNCIFY_STACK_SIZE=65536
    -Wl,--wrap=pthread_create,--wrap=pthread_join,--wrap=pthread_cond_wait,--wrap=pthread_cond_timedwait
    -Wl,--wrap=sched_yield,--wrap=nanosleep,--wrap=clock_gettime,--wrap=_Exit)
endif()

# Debian's emscripten runs its JavaScript optimiser with Node, which finds Debian's acorn only
# through NODE_PATH.
set(CMAKE_CXX_LINKER_LAUNCHER ${CMAKE_COMMAND} -E env NODE_PATH=/usr/share/nodejs)

function(vexa_web_program name)
  add_executable(${name} ${ARGN})
  target_link_libraries(${name} PRIVATE vexa_uci_popcnt)
  target_link_options(${name} PRIVATE ${VEXA_WEB_LINK_OPTIONS})
  target_compile_definitions(${name} PRIVATE VEXA_TOOL_NAME="${name}.js")
  set_target_properties(${name} PROPERTIES SUFFIX ".js"
    LINK_DEPENDS ${PROJECT_SOURCE_DIR}/web/node-console.js)
endfunction()

# A served page must say where its source is (the GPL's terms for object code offered from a
# place): the page's "Source" link leads to source.html, which names the address of the source
# the site was built from, VEXA_SOURCE_URL, and the versions of the page's libraries and service worker.
function(vexa_source_page page)
  set(VEXA_SOURCE_URL "" CACHE STRING "The address of the source the site is built from, which its source.html names")
  if(VEXA_SOURCE_URL MATCHES "[\"<>' \t\r\n]")
    message(FATAL_ERROR "VEXA_SOURCE_URL must be an address without blanks, quotes or angle brackets: ${VEXA_SOURCE_URL}")
  endif()
  if(VEXA_SOURCE_URL)
    string(REPLACE "&" "&amp;" url "${VEXA_SOURCE_URL}")
    set(VEXA_SOURCE_PARAGRAPH "<p>The engine and the page are built from Vexa's source at
        <a id=\"source-url\" href=\"${url}\">${url}</a>.</p>")
  else()
    message(STATUS "VEXA_SOURCE_URL is not set: the site's source.html gives no address for Vexa's source")
    set(VEXA_SOURCE_PARAGRAPH "<p id=\"source-unset\">This copy of the site was built without the address of Vexa's source,
        from which its engine and page are built: whoever serves it gives that address when they
        build it (<code>-DVEXA_SOURCE_URL=</code>, as Vexa's README says).</p>")
  endif()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/web/package.json)
  file(READ ${PROJECT_SOURCE_DIR}/web/package.json package)
  string(JSON CHESSGROUND_VERSION GET "${package}" dependencies @lichess-org/chessground)
  string(JSON CHESSOPS_VERSION GET "${package}" dependencies chessops)
  string(JSON COI_SERVICEWORKER_VERSION GET "${package}" dependencies coi-serviceworker)
  configure_file(${PROJECT_SOURCE_DIR}/web/source.html.in ${page} @ONLY)
endfunction()

function(vexa_web_programs)
  if(NOT VEXA_WEB_THREADS)
    vexa_web_program(vexa-single uci/main.cpp)
    return()
  endif()
  vexa_web_program(vexa uci/main.cpp)
  vexa_web_program(vexa-perft tools/perft.cpp)
  vexa_web_program(vexa-bench tools/bench.cpp)
  include(ExternalProject)
  # Under make the inner build shares the outer one's jobs.
  if(CMAKE_GENERATOR MATCHES "Make")
    set(single_build $(MAKE) vexa-single)
  else()
    set(single_build ${CMAKE_COMMAND} --build . --target vexa-single)
  endif()
  ExternalProject_Add(vexa_single_build
    SOURCE_DIR ${PROJECT_SOURCE_DIR}
    BINARY_DIR ${CMAKE_BINARY_DIR}/single
    CMAKE_ARGS -DCMAKE_TOOLCHAIN_FILE=${CMAKE_TOOLCHAIN_FILE} -DCMAKE_BUILD_TYPE=${CMAKE_BUILD_TYPE}
      -DVEXA_WEB_THREADS=OFF -DVEXA_WEB_SIMD=${VEXA_WEB_SIMD} -DVEXA_FATHOM_SOURCE=${VEXA_FATHOM_SOURCE}
    BUILD_COMMAND ${single_build}
    BUILD_ALWAYS ON
    INSTALL_COMMAND ""
    BUILD_BYPRODUCTS ${CMAKE_BINARY_DIR}/single/vexa-single.js)
  # The site: both engines, their worker and module, and the page bundled with its libraries,
  # which `npm ci --prefix web` installs.
  find_program(VEXA_NODE node REQUIRED)
  vexa_source_page(${CMAKE_BINARY_DIR}/source.html)
  file(GLOB site_sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/web/*.js ${PROJECT_SOURCE_DIR}/web/*.mjs
    ${PROJECT_SOURCE_DIR}/web/page/*)
  add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/site/index.html
    COMMAND ${VEXA_NODE} ${PROJECT_SOURCE_DIR}/web/build-site.mjs ${CMAKE_BINARY_DIR}
    DEPENDS vexa vexa_single_build ${CMAKE_BINARY_DIR}/single/vexa-single.js ${site_sources}
      ${CMAKE_BINARY_DIR}/source.html ${PROJECT_SOURCE_DIR}/COPYING ${PROJECT_SOURCE_DIR}/docs/copyright
    COMMENT "Laying out the site in ${CMAKE_BINARY_DIR}/site")
  add_custom_target(site ALL DEPENDS ${CMAKE_BINARY_DIR}/site/index.html)
endfunction()

# The prober is compiled from source, as for Windows. Its byte-order header knows Linux, the BSDs,
# Windows and macOS by name; WebAssembly is little-endian.
function(vexa_web_prober)
  target_compile_definitions(vexa_fathom PRIVATE __ENDIAN_DEFINED=1 _LITTLE_ENDIAN=1234 _BIG_ENDIAN=4321
    _BYTE_ORDER=1234)
endfunction()
