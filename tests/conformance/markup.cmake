# The W3C suites of HTML markup (RDFa 1.1 in HTML5, Microdata to RDF) against the real local
# service: one ctest entry per suite, run by markup_suites.py with Debian's Python and rdflib
# (python3-rdflib), reading the suites in place from the shared folder beside the checkout.
# known_failures/<suite>.txt lists the ids that fail today; an entry fails on any other
# failure and on a listed test that passes.
find_program(KELVANE_DEBIAN_PYTHON python3 PATHS /usr/bin NO_DEFAULT_PATH)
if(NOT KELVANE_DEBIAN_PYTHON)
  set(KELVANE_DEBIAN_PYTHON /usr/bin/python3)  # missing: the entries fail, naming it
endif()
foreach(suite rdfa microdata)
  add_test(NAME conformance.${suite}
           COMMAND ${KELVANE_DEBIAN_PYTHON} ${CMAKE_CURRENT_LIST_DIR}/markup_suites.py --suite ${suite}
                   --suites ${PROJECT_SOURCE_DIR}/../shared/conformance/w3c
                   --service $<TARGET_FILE:kelvane-local-service>
                   --known ${CMAKE_CURRENT_LIST_DIR}/known_failures/${suite}.txt)
  set_tests_properties(conformance.${suite} PROPERTIES TIMEOUT 120)
endforeach()
