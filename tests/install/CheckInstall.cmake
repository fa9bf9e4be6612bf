# Installs the build tree into a fresh prefix and checks the layout: the program, one manual
# page per command, and the three completion scripts where their shells look for them.
#   cmake -DBUILD_DIR=... -DPREFIX=... -P CheckInstall.cmake
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND ${CMAKE_COMMAND} --install "${BUILD_DIR}" --prefix "${PREFIX}"
                RESULT_VARIABLE rc OUTPUT_QUIET)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${rc}")
endif()
set(expected
  bin/kelvane
  bin/kelvane-local-service
  share/man/man1/kelvane-mcp.1
  share/man/man1/kelvane.1
  share/man/man1/kelvane-process.1
  share/man/man1/kelvane-export.1
  share/man/man1/kelvane-validate.1
  share/man/man1/kelvane-completion.1
  share/bash-completion/completions/kelvane
  share/zsh/vendor-completions/_kelvane
  share/fish/vendor_completions.d/kelvane.fish)
foreach(rel IN LISTS expected)
  if(NOT EXISTS "${PREFIX}/${rel}")
    message(FATAL_ERROR "missing after install: ${rel}")
  endif()
endforeach()
# Hidden commands get no page.
file(GLOB hidden "${PREFIX}/share/man/man1/kelvane-__complete.1" "${PREFIX}/share/man/man1/kelvane-api*.1")
if(hidden)
  message(FATAL_ERROR "manual pages of hidden commands were installed: ${hidden}")
endif()
# The installed program runs, and its page carries its own help text.
execute_process(COMMAND "${PREFIX}/bin/kelvane" --version RESULT_VARIABLE rc OUTPUT_VARIABLE version)
if(NOT rc EQUAL 0 OR NOT version MATCHES "^cli name=kelvane version=")
  message(FATAL_ERROR "installed kelvane --version: ${rc} ${version}")
endif()
file(READ "${PREFIX}/share/man/man1/kelvane-validate.1" page)
foreach(needle [[.TH "KELVANE-VALIDATE" "1"]] [[\fB\-\-filter\fR]] ".SH SEE ALSO")
  string(FIND "${page}" "${needle}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "kelvane-validate.1 lacks ${needle}")
  endif()
endforeach()
file(REMOVE_RECURSE "${PREFIX}")
