# `cpack -G DEB` in a build tree makes two Debian packages from what `cmake --install`
# installs, one per install component:
#   kelvane                the client, its manual pages and shell completions;
#   kelvane-local-service  the local service, its manual page and a systemd unit (not enabled).
# Each depends on the shared libraries its own programs link, as dpkg-shlibdeps finds them.
# kelvane also depends on libcurl, which it opens only when it makes its first request
# (src/client/net/curl_library.h), so dpkg-shlibdeps cannot see it: 7.85.0 is the first with
# the protocol lists it sets. Both carry the changelog (written here from the version) and
# the copyright file (packaging/copyright) that Debian asks of every package.
set(KELVANE_DEB_REVISION 1 CACHE STRING "Debian revision of the packages")
set(KELVANE_DEB_MAINTAINER "Kelvane developers <dev@kelvane.example>")
set(KELVANE_DEB_DIR ${PROJECT_BINARY_DIR}/packaging)

# The manual page of the local service, from its --help (cmake/ServiceManPage.cmake).
set(_service_page ${KELVANE_DEB_DIR}/man1/kelvane-local-service.1.gz)
string(SUBSTRING "${KELVANE_BUILD_TIME}" 0 10 _build_date)
add_custom_command(
  OUTPUT ${_service_page}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${KELVANE_DEB_DIR}/man1
  COMMAND ${CMAKE_COMMAND} -DSERVICE=$<TARGET_FILE:kelvane-local-service>
          -DTEMPLATE=${PROJECT_SOURCE_DIR}/packaging/kelvane-local-service.1.in -DOUTPUT=${_service_page}
          -DVERSION=${KELVANE_VERSION} -DDATE=${_build_date} -P ${PROJECT_SOURCE_DIR}/cmake/ServiceManPage.cmake
  DEPENDS kelvane-local-service ${PROJECT_SOURCE_DIR}/packaging/kelvane-local-service.1.in
          ${PROJECT_SOURCE_DIR}/cmake/ServiceManPage.cmake
  COMMENT "Generating the manual page of kelvane-local-service")
add_custom_target(kelvane_local_service_docs ALL DEPENDS ${_service_page})

# The Debian changelog: one entry for this version, dated with the build time (RFC 3339)
# turned into the RFC 5322 form a changelog needs ("Sat, 02 Jan 2027 18:00:00 +0000").
function(kelvane_changelog_date rfc3339 out)
  if(NOT rfc3339 MATCHES "^([0-9][0-9][0-9][0-9])-([0-9][0-9])-([0-9][0-9])T([0-9][0-9]:[0-9][0-9]:[0-9][0-9])Z$")
    message(FATAL_ERROR "KELVANE_BUILD_TIME is not an RFC 3339 UTC time: ${rfc3339}")
  endif()
  set(y ${CMAKE_MATCH_1})
  math(EXPR m "${CMAKE_MATCH_2}")  # without the leading zero
  set(d ${CMAKE_MATCH_3})
  set(time ${CMAKE_MATCH_4})
  math(EXPR month_index "${m} - 1")
  # The day of the week (Sakamoto's method; 0 is Sunday).
  set(offsets 0 3 2 5 0 3 5 1 4 6 2 4)
  list(GET offsets ${month_index} t)
  set(yy ${y})
  if(m LESS 3)
    math(EXPR yy "${y} - 1")
  endif()
  math(EXPR wd "(${yy} + ${yy} / 4 - ${yy} / 100 + ${yy} / 400 + ${t} + ${d}) % 7")
  set(days Sun Mon Tue Wed Thu Fri Sat)
  set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
  list(GET days ${wd} day)
  list(GET months ${month_index} month)
  set(${out} "${day}, ${d} ${month} ${y} ${time} +0000" PARENT_SCOPE)
endfunction()
kelvane_changelog_date("${KELVANE_BUILD_TIME}" KELVANE_DEB_DATE)
set(KELVANE_DEB_VERSION ${KELVANE_VERSION}-${KELVANE_DEB_REVISION})
set(KELVANE_DEB_SOURCE kelvane)
configure_file(${PROJECT_SOURCE_DIR}/packaging/changelog.in ${KELVANE_DEB_DIR}/changelog.Debian @ONLY)
# gzip -9n: the same bytes every time (no name, no time stamp), as Debian installs changelogs.
execute_process(COMMAND gzip -9nf ${KELVANE_DEB_DIR}/changelog.Debian COMMAND_ERROR_IS_FATAL ANY)

# The years of the copyright notice: from the project's first year to the build's.
string(SUBSTRING "${KELVANE_BUILD_TIME}" 0 4 _build_year)
set(KELVANE_COPYRIGHT_YEARS 2026)
if(_build_year GREATER 2026)
  string(APPEND KELVANE_COPYRIGHT_YEARS "-${_build_year}")
endif()
configure_file(${PROJECT_SOURCE_DIR}/packaging/copyright.in ${KELVANE_DEB_DIR}/copyright @ONLY)

foreach(component kelvane kelvane-local-service)
  install(FILES ${KELVANE_DEB_DIR}/changelog.Debian.gz ${KELVANE_DEB_DIR}/copyright
          DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${component} COMPONENT ${component})
  # What lintian is told to leave alone, each with the reason (packaging/lintian/).
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/lintian/${component}
          DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides COMPONENT ${component})
endforeach()
install(FILES ${_service_page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT kelvane-local-service)
# Under the prefix (/usr/lib/systemd/system in the package), where systemd looks.
install(FILES ${PROJECT_SOURCE_DIR}/packaging/kelvane-local-service.service
        DESTINATION lib/systemd/system COMPONENT kelvane-local-service)

set(CPACK_PACKAGE_NAME kelvane)
set(CPACK_PACKAGE_VERSION ${KELVANE_VERSION})
set(CPACK_PACKAGE_VENDOR "Kelvane")
set(CPACK_PACKAGE_CONTACT "${KELVANE_DEB_MAINTAINER}")
set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL kelvane kelvane-local-service)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE ${KELVANE_DEB_REVISION})
set(CPACK_DEBIAN_PACKAGE_SOURCE ${KELVANE_DEB_SOURCE})
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_INSTALL_DIRECTORY kelvane)
# Each description: a summary, then lines of at most 80 columns.
set(CPACK_DEBIAN_KELVANE_PACKAGE_NAME kelvane)
set(CPACK_DEBIAN_KELVANE_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_KELVANE_PACKAGE_DEPENDS "libcurl4 (>= 7.85.0)")
set(CPACK_DEBIAN_KELVANE_DESCRIPTION "command-line client for the Kelvane structured-data service
kelvane uploads HTML pages (JSON-LD, RDFa, Microdata) and RDF documents
(JSON-LD, N-Triples, Turtle) to the Kelvane service and prints what it
answers: the processed dataset, the data re-serialised as JSON-LD, N-Triples
or Turtle, or the validation messages as a report with source excerpts or as
JSON, filtered by a CEL expression, with an exit status for CI. It also
offers validate and convert to AI assistants as a Model Context Protocol
server. Manual pages and bash, zsh and fish completions are included.")
set(CPACK_DEBIAN_KELVANE-LOCAL-SERVICE_PACKAGE_NAME kelvane-local-service)
set(CPACK_DEBIAN_KELVANE-LOCAL-SERVICE_PACKAGE_SECTION net)
set(CPACK_DEBIAN_KELVANE-LOCAL-SERVICE_DESCRIPTION "local stand-in of the Kelvane structured-data service
kelvane-local-service answers the routes of the Kelvane service that the
kelvane client uses, on this machine, for offline work, demonstrations and
tests. It reads HTML pages with JSON-LD, RDFa and Microdata, JSON-LD
documents, N-Triples and Turtle, checks them against the schema.org
vocabulary and the rich-result hints of search services, and exports
JSON-LD, N-Triples, N-Quads and Turtle. A systemd unit is included, not
enabled.")
include(CPack)
