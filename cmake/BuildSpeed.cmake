# Settings that make builds cheaper without changing what the code does.

# Compiled objects are reused across build trees and runs through ccache when present. The
# test executables use precompiled headers, which ccache caches only with this sloppiness.
find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM AND NOT CMAKE_CXX_COMPILER_LAUNCHER)
  set(_launcher ${CMAKE_COMMAND} -E env CCACHE_SLOPPINESS=pch_defines,time_macros ${CCACHE_PROGRAM})
  set(CMAKE_C_COMPILER_LAUNCHER ${_launcher})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${_launcher})
endif()

# A faster linker when one is installed: mold, else lld. GNU ld spends seconds on each of the
# large test executables.
include(CheckLinkerFlag)
foreach(_linker mold lld)
  check_linker_flag(CXX "-fuse-ld=${_linker}" KELVANE_HAVE_LINKER_${_linker})
  if(KELVANE_HAVE_LINKER_${_linker})
    add_link_options("-fuse-ld=${_linker}")
    break()
  endif()
endforeach()

# Debug info is a third of an optimised build's compile time. CI's release tree turns it off
# (the Debian package strips it anyway); the sanitizer build keeps line tables for its stack
# traces (cmake/Sanitizers.cmake).
option(KELVANE_DEBUG_INFO "Emit debug info in optimised builds" ON)
if(NOT KELVANE_DEBUG_INFO)
  add_compile_options(-g0)
endif()

# kelvane_generated_code(<target>): settings for code that protoc writes. It is built without
# the project's warnings. In the sanitizer build it is left uninstrumented (ASan and UBSan
# accept that; our code's use of the messages stays checked) and compiled with exactly the
# command line of CI's release tree (RelWithDebInfo, -DKELVANE_DEBUG_INFO=OFF): ccache then
# serves the sanitizer tree's objects from the release tree's, and this code is most of that
# build's compile time and none of its findings. NDEBUG leaves the message layouts alone
# (protobuf keeps its ABI the same with and without it); it only drops protobuf's own debug
# checks inside the generated functions.
#
# kelvane_generated_code(<target> TEST) is for messages that only the tests use: they are
# compiled at -O0 in every tree, as the test code is.
function(kelvane_generated_code target)
  cmake_parse_arguments(ARG "TEST" "" "" ${ARGN})
  set(test_flags "")
  if(ARG_TEST)
    set(test_flags -O0)
  endif()
  if(NOT KELVANE_SANITIZE)
    target_compile_options(${target} PRIVATE ${test_flags})
  else()
    separate_arguments(release_flags UNIX_COMMAND "${CMAKE_CXX_FLAGS_RELWITHDEBINFO}")
    get_target_property(pic ${target} POSITION_INDEPENDENT_CODE)
    if(pic)
      # In the release tree's order: -fPIC comes after the build type's flags.
      list(APPEND release_flags -fPIC)
      set_property(TARGET ${target} PROPERTY POSITION_INDEPENDENT_CODE OFF)
    endif()
    # The release tree's -g0 (KELVANE_DEBUG_INFO=OFF), in place of this tree's sanitizer flags.
    set_property(TARGET ${target} PROPERTY COMPILE_OPTIONS ${release_flags} -g0 ${test_flags})
  endif()
endfunction()

# kelvane_library_pch(<target> <header>...): a library whose sources mostly include the same
# heavy headers (nlohmann/json, {fmt}, the protobuf runtime) parses them once, as a
# precompiled header. Each source still includes what it uses: the precompiled header only
# spares the parsing, and -DCMAKE_DISABLE_PRECOMPILE_HEADERS=ON builds without it. Headers are
# named in angle brackets, so the generated header holds no path of the checkout and ccache
# serves a checkout at another path.
function(kelvane_library_pch target)
  target_precompile_headers(${target} PRIVATE ${ARGN})
endfunction()
# The standard headers that nearly every source of src/ includes, directly or through the
# project's headers (core/result.h and its like): half or more of a small source's compile
# time is parsing them. Each library's precompiled header starts with these.
set(KELVANE_PCH_STD
  <algorithm> <expected> <functional> <map> <memory> <optional> <ostream> <span> <string>
  <string_view> <system_error> <unordered_map> <utility> <vector>)

# kelvane_test_executable(<target>): the test executables parse GoogleTest, GoogleMock and
# the standard headers once (a precompiled header) and compile their sources in batches (a
# unity build, see kelvane_unity_batches): most of their compile time is those headers and the
# templates they expand.
option(KELVANE_UNITY_TESTS "Compile the test sources in batches" ON)
#
# The test code itself is compiled at -O0 in every build (the code under test keeps its
# level). Their run time is the program's and the waits on sockets and child processes. A
# batch of them took half again as long to compile at -O2 as at -O1, a fifth longer at -O1 than
# at -O0, and 40% longer at -O1 with ASan than at -O0.
function(kelvane_test_executable target)
  target_precompile_headers(${target} PRIVATE
    <gtest/gtest.h> <gmock/gmock.h>
    <algorithm> <atomic> <chrono> <filesystem> <fstream> <functional> <map> <memory> <optional>
    <set> <sstream> <string> <string_view> <thread> <utility> <vector>)
  target_compile_options(${target} PRIVATE -O0)
endfunction()

# kelvane_unity_batches(<target>): once all of <target>'s sources are known, replaces its .cc
# files under tests/ by generated batches of eight that include them. CMake's own unity build
# writes each file's absolute path into the batch, which makes every batch (and each
# __FILE__ that GoogleTest records) differ between two checkouts of the same commit, so ccache
# reused none of them in a checkout at another path. These batches name the files relative to
# tests/, which is on the include path; a name that src/ also holds is compiled on its own.
function(kelvane_unity_batches target)
  if(NOT KELVANE_UNITY_TESTS)
    return()
  endif()
  set(tests_dir "${PROJECT_SOURCE_DIR}/tests")
  target_include_directories(${target} PRIVATE "${tests_dir}")
  get_target_property(sources ${target} SOURCES)
  get_target_property(target_dir ${target} SOURCE_DIR)
  set(kept "")
  set(names "")
  foreach(source IN LISTS sources)
    cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY "${target_dir}" NORMALIZE OUTPUT_VARIABLE path)
    cmake_path(IS_PREFIX tests_dir "${path}" NORMALIZE under_tests)
    cmake_path(RELATIVE_PATH path BASE_DIRECTORY "${tests_dir}" OUTPUT_VARIABLE name)
    if(under_tests AND name MATCHES "\\.cc$" AND NOT EXISTS "${PROJECT_SOURCE_DIR}/src/${name}")
      list(APPEND names "${name}")
    else()
      list(APPEND kept "${source}")
    endif()
  endforeach()
  set(batches "")
  list(LENGTH names count)
  set(first 0)
  while(first LESS count)
    list(SUBLIST names ${first} 8 members)
    list(LENGTH batches index)
    set(content "/* Written by CMake (kelvane_unity_batches). */\n")
    foreach(name IN LISTS members)
      string(APPEND content "#include \"${name}\"\n")
    endforeach()
    set(batch "${CMAKE_CURRENT_BINARY_DIR}/${target}_batches/batch_${index}.cc")
    file(GENERATE OUTPUT "${batch}" CONTENT "${content}")
    list(APPEND batches "${batch}")
    math(EXPR first "${first} + 8")
  endwhile()
  set_property(TARGET ${target} PROPERTY SOURCES ${kept} ${batches})

  # A path in a definition would make the target's objects differ per checkout again.
  get_target_property(definitions ${target} COMPILE_DEFINITIONS)
  foreach(definition IN LISTS definitions)
    string(FIND "${definition}" "${PROJECT_SOURCE_DIR}" in_source)
    string(FIND "${definition}" "${PROJECT_BINARY_DIR}" in_binary)
    if(definition MATCHES "TARGET_FILE" OR in_source GREATER -1 OR in_binary GREATER -1)
      message(FATAL_ERROR "${target}: the definition ${definition} holds a path; "
                          "declare it in tests/testutil/build_paths.h and set it in tests/CMakeLists.txt")
    endif()
  endforeach()
endfunction()
