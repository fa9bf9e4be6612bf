# Run by ctest (see TestSuites.cmake): writes to <list_file> one add_test per test suite of the
# GoogleTest binary <exe>, unless the list is already newer than the binary.
function(kelvane_list_gtest_suites exe list_file timeout)
  get_filename_component(name "${exe}" NAME)
  if(NOT EXISTS "${exe}")
    # A test that cannot start, so the run fails instead of silently losing the binary's tests.
    file(WRITE "${list_file}" "add_test(\"${name}.not_built\" \"${exe}\")\n")
    return()
  endif()
  if(EXISTS "${list_file}" AND "${list_file}" IS_NEWER_THAN "${exe}")
    return()
  endif()
  execute_process(COMMAND "${exe}" --gtest_list_tests
                  OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    file(WRITE "${list_file}" "add_test(\"${name}.list_tests\" \"${exe}\" --gtest_list_tests)\n")
    message(WARNING "${exe} --gtest_list_tests failed (${rc}): ${errors}")
    return()
  endif()
  # Suite lines start in the first column and end with "." (typed suites add "  # TypeParam..."),
  # test lines are indented. Test lines and comments go first: they may print parameters holding
  # ";" or "[", which would split or join CMake list elements.
  string(REGEX REPLACE "\n  [^\n]*" "" suites_only "\n${listing}")
  string(REGEX REPLACE "  # [^\n]*" "" suites_only "${suites_only}")
  string(REPLACE "\n" ";" lines "${suites_only}")
  set(out "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^([^ #][^ ]*)\\.$")
      set(suite "${CMAKE_MATCH_1}")
      string(APPEND out "add_test(\"${suite}\" \"${exe}\" \"--gtest_filter=${suite}.*\")\n"
                        "set_tests_properties(\"${suite}\" PROPERTIES TIMEOUT ${timeout})\n")
    endif()
  endforeach()
  file(WRITE "${list_file}.tmp" "${out}")
  file(RENAME "${list_file}.tmp" "${list_file}")
endfunction()
