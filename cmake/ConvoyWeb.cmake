# The browser build (the "web" preset): emcc's toolchain, the libraries scripts/web_deps.sh
# builds into <build>/deps (SDL2, Bullet, SQLite, stb, GoogleTest; headers of nlohmann/json,
# glm and stb linked from their Debian packages), emscripten's own OpenAL, and node to run
# the test programs. No threads, no libcurl.
set(CONVOY_WEB_DEPS ${CMAKE_BINARY_DIR}/deps)
if(NOT EXISTS ${CONVOY_WEB_DEPS}/prefix/lib/pkgconfig/bullet.pc)
  message(FATAL_ERROR "the web build's libraries are missing: run scripts/web_deps.sh (make web-build does)")
endif()

# Found there and nowhere else (never the host's /usr/include).
list(APPEND CMAKE_FIND_ROOT_PATH ${CONVOY_WEB_DEPS}/prefix ${CONVOY_WEB_DEPS})
set(ENV{PKG_CONFIG_LIBDIR} ${CONVOY_WEB_DEPS}/prefix/lib/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")
set(GTest_DIR ${CONVOY_WEB_DEPS}/prefix/lib/cmake/GTest CACHE PATH "" FORCE)
set(SQLite3_INCLUDE_DIR ${CONVOY_WEB_DEPS}/prefix/include CACHE PATH "" FORCE)
set(SQLite3_LIBRARY ${CONVOY_WEB_DEPS}/prefix/lib/libsqlite3.a CACHE FILEPATH "" FORCE)
set(nlohmann_json_DIR ${CMAKE_SOURCE_DIR}/cmake/web CACHE PATH "" FORCE)

# <coroutine> over libc++ 13's experimental one.
include_directories(BEFORE SYSTEM ${CMAKE_SOURCE_DIR}/cmake/web/include)
add_compile_options(-fexceptions -Wno-deprecated-experimental-coroutine)
add_link_options(-fexceptions -sALLOW_MEMORY_GROWTH=1)

# emcc's link step runs node with the JavaScript tools Debian keeps there.
set(CMAKE_C_LINKER_LAUNCHER ${CMAKE_COMMAND} -E env NODE_PATH=/usr/share/nodejs)
set(CMAKE_CXX_LINKER_LAUNCHER ${CMAKE_COMMAND} -E env NODE_PATH=/usr/share/nodejs)

# Test programs run under node; this node has fetch, which emscripten's loader would take
# for a browser's.
find_program(CONVOY_NODE NAMES node nodejs REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${CONVOY_NODE} --no-experimental-fetch)

# Link options of a test program: the host's files as they are (assets/, tests/fixtures, temp
# folders), and an exit code from main. -O1 at the link skips binaryen's whole-program passes
# (about a minute of CPU per program, most of the build on two cores); the objects are
# optimised all the same. The game itself links at the build type's level.
set(CONVOY_WEB_TEST_LINK_OPTIONS -sNODERAWFS=1 -sEXIT_RUNTIME=1 -O1)
