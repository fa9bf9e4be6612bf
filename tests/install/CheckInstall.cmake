# Installs the build tree into a fresh prefix and checks the layout: the programs, one
# compressed manual page per command and one for the local service, the three completion
# scripts where their shells look for them, the systemd unit and each package's documents.
# Then reads the pages a user looks for first.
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
  share/man/man1/kelvane-mcp.1.gz
  share/man/man1/kelvane.1.gz
  share/man/man1/kelvane-process.1.gz
  share/man/man1/kelvane-export.1.gz
  share/man/man1/kelvane-validate.1.gz
  share/man/man1/kelvane-check.1.gz
  share/man/man1/kelvane-completion.1.gz
  share/man/man1/kelvane-local-service.1.gz
  share/bash-completion/completions/kelvane
  share/zsh/vendor-completions/_kelvane
  share/fish/vendor_completions.d/kelvane.fish
  lib/systemd/system/kelvane-local-service.service
  share/doc/kelvane/copyright
  share/doc/kelvane/changelog.Debian.gz
  share/doc/kelvane-local-service/copyright
  share/doc/kelvane-local-service/changelog.Debian.gz)
foreach(rel IN LISTS expected)
  if(NOT EXISTS "${PREFIX}/${rel}")
    message(FATAL_ERROR "missing after install: ${rel}")
  endif()
endforeach()
# Hidden commands get no page.
file(GLOB hidden "${PREFIX}/share/man/man1/kelvane-__complete.1*" "${PREFIX}/share/man/man1/kelvane-api*.1*")
if(hidden)
  message(FATAL_ERROR "manual pages of hidden commands were installed: ${hidden}")
endif()
# The installed program runs.
execute_process(COMMAND "${PREFIX}/bin/kelvane" --version RESULT_VARIABLE rc OUTPUT_VARIABLE version)
if(NOT rc EQUAL 0 OR NOT version MATCHES "^cli name=kelvane version=")
  message(FATAL_ERROR "installed kelvane --version: ${rc} ${version}")
endif()

function(read_page name out)
  execute_process(COMMAND gzip -dc "${PREFIX}/share/man/man1/${name}.1.gz" RESULT_VARIABLE rc OUTPUT_VARIABLE page)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${name}.1.gz is not gzip: ${rc}")
  endif()
  set(${out} "${page}" PARENT_SCOPE)
endfunction()
function(expect_in name page)
  foreach(needle IN LISTS ARGN)
    string(FIND "${page}" "${needle}" at)
    if(at EQUAL -1)
      message(FATAL_ERROR "${name}.1 lacks ${needle}")
    endif()
  endforeach()
endfunction()

# Each page carries its command's own help text and the sections kept beside the command.
read_page(kelvane page)
if(NOT page MATCHES "\n\\.SH NAME\nkelvane \\\\- [a-z]")
  message(FATAL_ERROR "kelvane.1 has no description in its NAME line")
endif()
expect_in(kelvane "${page}" ".SH COMMANDS" ".SH EXIT STATUS" ".SH ENVIRONMENT" ".SH FILES" "KELVANE_API_TOKEN")
read_page(kelvane-validate page)
expect_in(kelvane-validate "${page}" [[.TH "KELVANE-VALIDATE" "1"]] [[\fB\-\-filter\fR]] ".SH FILTER"
          ".SH EXIT STATUS" ".SH EXAMPLES" ".SH SEE ALSO")
read_page(kelvane-check page)
expect_in(kelvane-check "${page}" ".SH FILTER" "info.severity")
read_page(kelvane-mcp page)
expect_in(kelvane-mcp "${page}" ".SH TOOLS" "validate_structured_data" "convert_structured_data" ".SH EXIT STATUS")

# The local service's page lists every option its --help lists.
read_page(kelvane-local-service page)
execute_process(COMMAND "${PREFIX}/bin/kelvane-local-service" --help RESULT_VARIABLE rc OUTPUT_VARIABLE help)
string(REGEX MATCHALL "\n  (-[a-z], )?--[a-z-]+" options "${help}")
list(LENGTH options count)
if(NOT rc EQUAL 0 OR count LESS 3)
  message(FATAL_ERROR "kelvane-local-service --help: ${rc}, ${count} options")
endif()
foreach(option IN LISTS options)
  string(REGEX REPLACE "^\n  (-[a-z], )?--" "" name "${option}")
  string(REPLACE "-" [[\-]] name "${name}")
  expect_in(kelvane-local-service "${page}" "\\fB\\-\\-${name}\\fR")
endforeach()
expect_in(kelvane-local-service "${page}" ".SH ROUTES" "\\-\\-api\\-server" ".SH EXIT STATUS")
file(REMOVE_RECURSE "${PREFIX}")
