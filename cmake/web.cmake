# The WebAssembly build, with Debian's emscripten: `emcmake cmake -S . -B build-web`. The same
# sources as the native programs; only the console (web/console.cpp) differs, and the engine's
# threads are WebAssembly threads over shared memory.
add_compile_options(-pthread)
# Debian's emscripten ships its system libraries prebuilt without link-time optimisation.
set(CMAKE_INTERPROCEDURAL_OPTIMIZATION OFF)

set(VEXA_WEB_LINK_OPTIONS
  -pthread
  # main() and so the command loop run on a thread of their own, so that the runtime's own thread
  # stays free to take the lines that come in and to carry the lines that go out.
  -sPROXY_TO_PTHREAD=1
  -sEXIT_RUNTIME=1
  # The default table and the main search thread's worker are ready before the first command.
  -sINITIAL_MEMORY=268435456
  -sALLOW_MEMORY_GROWTH=1
  -sMAXIMUM_MEMORY=4GB
  -sPTHREAD_POOL_SIZE=2
  -sENVIRONMENT=web,worker,node
  -sFORCE_FILESYSTEM=1
  "-sEXPORTED_FUNCTIONS=_main,_malloc,_free"
  "-sEXPORTED_RUNTIME_METHODS=FS,stringToUTF8,lengthBytesUTF8"
  --pre-js ${PROJECT_SOURCE_DIR}/web/node-console.js)

# Debian's emscripten runs its JavaScript optimiser with Node, which finds Debian's acorn only
# through NODE_PATH.
set(CMAKE_CXX_LINKER_LAUNCHER ${CMAKE_COMMAND} -E env NODE_PATH=/usr/share/nodejs)

function(vexa_web_program name source)
  add_executable(${name} ${source})
  target_link_libraries(${name} PRIVATE vexa_uci_popcnt)
  target_link_options(${name} PRIVATE ${VEXA_WEB_LINK_OPTIONS})
  set_target_properties(${name} PROPERTIES SUFFIX ".js"
    LINK_DEPENDS ${PROJECT_SOURCE_DIR}/web/node-console.js)
endfunction()

function(vexa_web_programs)
  vexa_web_program(vexa uci/main.cpp)
  vexa_web_program(vexa-perft tools/perft.cpp)
  vexa_web_program(vexa-bench tools/bench.cpp)
  # The site: the engine, its worker and module, and the page bundled with its libraries, which
  # `npm ci --prefix web` installs.
  find_program(VEXA_NODE node REQUIRED)
  file(GLOB site_sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/web/*.js ${PROJECT_SOURCE_DIR}/web/*.mjs
    ${PROJECT_SOURCE_DIR}/web/page/*)
  add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/site/index.html
    COMMAND ${VEXA_NODE} ${PROJECT_SOURCE_DIR}/web/build-site.mjs ${CMAKE_BINARY_DIR}
    DEPENDS vexa ${site_sources}
    COMMENT "Laying out the site in ${CMAKE_BINARY_DIR}/site")
  add_custom_target(site ALL DEPENDS ${CMAKE_BINARY_DIR}/site/index.html)
endfunction()

# The prober is compiled from source, as for Windows. Its byte-order header knows Linux, the BSDs,
# Windows and macOS by name; WebAssembly is little-endian.
function(vexa_web_prober)
  target_compile_definitions(vexa_fathom PRIVATE __ENDIAN_DEFINED=1 _LITTLE_ENDIAN=1234 _BIG_ENDIAN=4321
    _BYTE_ORDER=1234)
endfunction()
