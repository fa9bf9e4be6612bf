# kelvane_npm_files(<dir_var> PACKAGE <name@version> MANIFEST <file> CACHE_NAME <folder>
#                   [TARBALL_ENV <variable>] [FILES_VAR <var>])
#
# Makes the files listed in MANIFEST ("<sha256>  <path in the package>" a line) of a pinned
# npm package available in a folder outside the build trees, ~/.cache/kelvane/<folder> (or
# under $XDG_CACHE_HOME), so that every build tree and later checkout shares one download.
# The files are fetched by scripts/fetch-npm-files.sh only when one is missing or does not
# match its digest. <dir_var> becomes a cache path the user may set to another folder;
# FILES_VAR receives the listed paths. The environment variable TARBALL_ENV may name an
# already downloaded package tarball (offline builds).
function(kelvane_npm_files dir_var)
  cmake_parse_arguments(ARG "" "PACKAGE;MANIFEST;CACHE_NAME;TARBALL_ENV;FILES_VAR" "" ${ARGN})
  if(DEFINED ENV{XDG_CACHE_HOME} AND NOT "$ENV{XDG_CACHE_HOME}" STREQUAL "")
    set(cache_home "$ENV{XDG_CACHE_HOME}")
  else()
    set(cache_home "$ENV{HOME}/.cache")
  endif()
  set(${dir_var} "${cache_home}/kelvane/${ARG_CACHE_NAME}" CACHE PATH
      "Folder holding files of the npm package ${ARG_PACKAGE} (fetched when missing)")
  set(dir "${${dir_var}}")

  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${ARG_MANIFEST}")
  file(STRINGS "${ARG_MANIFEST}" lines)
  set(files "")
  set(digests "")
  foreach(line IN LISTS lines)
    if(NOT line MATCHES "^([0-9a-f]+)  (.+)$")
      message(FATAL_ERROR "${ARG_MANIFEST}: malformed line: ${line}")
    endif()
    list(APPEND digests "${CMAKE_MATCH_1}")
    list(APPEND files "${CMAKE_MATCH_2}")
  endforeach()

  foreach(attempt fetch check)
    set(ok TRUE)
    foreach(f digest IN ZIP_LISTS files digests)
      if(EXISTS "${dir}/${f}")
        file(SHA256 "${dir}/${f}" actual)
      else()
        set(actual "")
      endif()
      if(NOT actual STREQUAL digest)
        set(ok FALSE)
        break()
      endif()
    endforeach()
    if(ok)
      break()
    elseif(attempt STREQUAL "check")
      message(FATAL_ERROR "The files in ${dir} do not match ${ARG_MANIFEST}")
    endif()
    message(STATUS "Fetching ${ARG_PACKAGE} into ${dir}")
    set(tarball "")
    if(ARG_TARBALL_ENV AND DEFINED ENV{${ARG_TARBALL_ENV}})
      set(tarball "$ENV{${ARG_TARBALL_ENV}}")
    endif()
    execute_process(
      COMMAND bash "${PROJECT_SOURCE_DIR}/scripts/fetch-npm-files.sh" "${ARG_PACKAGE}" "${ARG_MANIFEST}" "${dir}" ${tarball}
      RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
      message(FATAL_ERROR "scripts/fetch-npm-files.sh ${ARG_PACKAGE} failed (${rc}); its files are required")
    endif()
  endforeach()
  if(ARG_FILES_VAR)
    set(${ARG_FILES_VAR} "${files}" PARENT_SCOPE)
  endif()
endfunction()
