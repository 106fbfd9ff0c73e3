# Shared build rules: one library per source folder, one test binary per test folder.
if(EMSCRIPTEN)
  include(ConvoyWeb)
endif()
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)

set(CONVOY_WARNINGS -Wall -Wextra -Wpedantic -Wno-unused-parameter -Wno-missing-field-initializers)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  # coroutine frames trip this warning with gcc 12
  list(APPEND CONVOY_WARNINGS -Wno-mismatched-new-delete)
endif()

if(CONVOY_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
if(CONVOY_DEBUG_CHECKS)
  add_compile_definitions(CONVOY_DEBUG_CHECKS=1)
endif()

# Standard headers every target uses, precompiled once per target.
set(CONVOY_PCH_HEADERS <vector> <string> <string_view> <memory> <functional> <unordered_map> <algorithm> <cmath> <cstdint> <optional> <variant> <coroutine>)

# convoy_library(NAME [DEPS ...] [PUBLIC_LIBS ...])
#   builds every .cpp in the calling folder into the static library convoy_NAME.
#   Its include path is a folder of its own in the build tree that holds one link, to the
#   calling folder, at that folder's place under src/: headers keep their src/-rooted
#   spelling, and a library reaches only its own headers and those of the DEPS it declares
#   (and theirs), so an include across the layers fails to compile.
function(convoy_library name)
  cmake_parse_arguments(ARG "" "" "DEPS;PUBLIC_LIBS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_library(convoy_${name} STATIC ${sources})
  file(RELATIVE_PATH folder ${CMAKE_SOURCE_DIR}/src ${CMAKE_CURRENT_SOURCE_DIR})
  set(include_root ${CMAKE_BINARY_DIR}/include/${name})
  get_filename_component(link_parent ${include_root}/${folder} DIRECTORY)
  file(MAKE_DIRECTORY ${link_parent})
  file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR} ${include_root}/${folder} SYMBOLIC)
  target_include_directories(convoy_${name} PUBLIC ${include_root})
  target_compile_options(convoy_${name} PRIVATE ${CONVOY_WARNINGS})
  target_link_libraries(convoy_${name} PUBLIC ${ARG_DEPS} ${ARG_PUBLIC_LIBS})
  target_precompile_headers(convoy_${name} PRIVATE ${CONVOY_PCH_HEADERS})
endfunction()

# convoy_test(NAME [NEEDS_PROGRAM] [DEPS ...]) builds every .cpp in the calling folder into
# test_NAME. NEEDS_PROGRAM: the tests run the convoy binary (path in CONVOY_BINARY).
function(convoy_test name)
  cmake_parse_arguments(ARG "NEEDS_PROGRAM" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_executable(test_${name} ${sources})
  target_compile_options(test_${name} PRIVATE ${CONVOY_WARNINGS})
  target_include_directories(test_${name} PRIVATE ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/tests)
  target_link_libraries(test_${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
  target_compile_definitions(test_${name} PRIVATE
    CONVOY_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    CONVOY_BINARY="$<TARGET_FILE:convoy>")
  target_precompile_headers(test_${name} PRIVATE ${CONVOY_PCH_HEADERS} <gtest/gtest.h>)
  if(EMSCRIPTEN)
    # The header-only libraries, where the host's tests find them in /usr/include.
    target_include_directories(test_${name} SYSTEM PRIVATE ${CONVOY_WEB_DEPS}/include)
    target_link_options(test_${name} PRIVATE ${CONVOY_WEB_TEST_LINK_OPTIONS})
    target_sources(test_${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests/support/node_process.cpp)
  endif()
  gtest_discover_tests(test_${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR} PROPERTIES ENVIRONMENT "ALSOFT_DRIVERS=null")
  if(ARG_NEEDS_PROGRAM)
    add_dependencies(test_${name} convoy)
  endif()
endfunction()

find_package(GTest REQUIRED)
include(GoogleTest)
