# Run by ctest (see TestSuites.cmake): writes to <list_file> one add_test per test suite of the
# GoogleTest binary <exe>, with the COST that <costs_file> ("<suite> <seconds>" a line) gives
# it, unless the list is already newer than the binary and the costs.
function(kelvane_list_gtest_suites exe list_file timeout costs_file)
  get_filename_component(name "${exe}" NAME)
  if(NOT EXISTS "${exe}")
    # A test that cannot start, so the run fails instead of silently losing the binary's tests.
    file(WRITE "${list_file}" "add_test(\"${name}.not_built\" \"${exe}\")\n")
    return()
  endif()
  if(EXISTS "${list_file}" AND "${list_file}" IS_NEWER_THAN "${exe}" AND "${list_file}" IS_NEWER_THAN "${costs_file}")
    return()
  endif()
  file(STRINGS "${costs_file}" cost_lines REGEX "^[^#]")
  foreach(line IN LISTS cost_lines)
    if(line MATCHES "^([^ ]+) ([0-9.]+)$")
      set("cost_${CMAKE_MATCH_1}" "${CMAKE_MATCH_2}")
    endif()
  endforeach()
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
      set(cost 0)
      if(DEFINED "cost_${suite}")
        set(cost "${cost_${suite}}")
      endif()
      string(APPEND out "add_test(\"${suite}\" \"${exe}\" \"--gtest_filter=${suite}.*\")\n"
                        "set_tests_properties(\"${suite}\" PROPERTIES TIMEOUT ${timeout} COST ${cost})\n")
    endif()
  endforeach()
  file(WRITE "${list_file}.tmp" "${out}")
  file(RENAME "${list_file}.tmp" "${list_file}")
endfunction()
