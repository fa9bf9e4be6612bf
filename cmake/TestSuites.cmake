# kelvane_gtest_suites(<target> [TIMEOUT <seconds>])
#
# Registers one ctest test per GoogleTest test suite of <target>: the suite's tests run in one
# process (`<target> --gtest_filter=<Suite>.*`), not one process per test. The suites are listed
# with --gtest_list_tests when ctest starts and again only after the binary changed, so building
# never runs a test binary. A binary that is missing or cannot list its tests fails the run.
# tests/ctest_costs.txt gives the long suites a COST, so that ctest starts them first.
function(kelvane_gtest_suites target)
  cmake_parse_arguments(ARG "" "TIMEOUT" "" ${ARGN})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  set(list_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake")
  set(include_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_include.cmake")
  file(GENERATE OUTPUT "${include_file}" CONTENT
"include(\"${PROJECT_SOURCE_DIR}/cmake/TestSuitesList.cmake\")
kelvane_list_gtest_suites(\"$<TARGET_FILE:${target}>\" \"${list_file}\" ${ARG_TIMEOUT}
                          \"${PROJECT_SOURCE_DIR}/tests/ctest_costs.txt\")
include(\"${list_file}\")
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
endfunction()
