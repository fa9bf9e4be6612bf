cmake_policy(VERSION 3.25)
# The house: src/core/ is shared, and two wings stand on it, src/client/ (the program kelvane)
# and src/local_service/ (the program kelvane-local-service). Each wing's folders are listed
# here once, bottom-up; the lists drive the source tree (src/), the tests (tests/) and the check
# below. A folder may include headers of core/, of its own folder and of the folders listed
# before it in its own wing, never of a later folder or of the other wing.
#
# The build holds the wall too: every target of a wing compiles with that wing's folder as its
# include root (kelvane_wing_include_root), so a header of the other wing is not found.
# The check runs at configure time (include()) and as the ctest test `layering` (cmake -P), so
# a new file is checked even when the tree was configured before it existed.
set(KELVANE_CLIENT_LAYERS command net rdfio cel protojson report app document check api mcp root)
set(KELVANE_SERVICE_LAYERS rdf html vocab htmldata jsonld extract server)

# kelvane_wing_include_root(<folder> <root>): the targets defined in <folder> compile with
# <root> on their include path, and so do the targets that link a library of them.
function(kelvane_wing_include_root folder root)
  get_property(targets DIRECTORY "${folder}" PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(type MATCHES "^(STATIC|OBJECT|SHARED)_LIBRARY$")
      target_include_directories(${target} PUBLIC "${root}")
    elseif(type STREQUAL "EXECUTABLE")
      target_include_directories(${target} PRIVATE "${root}")
    endif()
  endforeach()
endfunction()

# Appends to `violations` the includes of the files under <dir> that leave what <allowed> lists.
function(_kelvane_check_folder dir label allowed forbidden)
  file(GLOB_RECURSE files "${dir}/*.h" "${dir}/*.cc")
  foreach(file IN LISTS files)
    file(STRINGS "${file}" includes REGEX "^[ \t]*#[ \t]*include[ \t]+\"[a-z0-9_]+/")
    foreach(line IN LISTS includes)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]+\"([a-z0-9_]+)/.*" "\\1" target "${line}")
      if(target IN_LIST forbidden AND NOT target IN_LIST allowed)
        file(RELATIVE_PATH rel "${KELVANE_CHECKED_SRC}" "${file}")
        string(APPEND violations "\n  src/${rel} includes ${target}/ (${label})")
      endif()
    endforeach()
  endforeach()
  set(violations "${violations}" PARENT_SCOPE)
endfunction()

# Appends the violations of one wing: an include of a later folder of the wing, of the other
# wing's folders, or of a wing by its own name; and every folder of the wing must be listed.
function(_kelvane_check_wing wing layers other_layers)
  set(everything core client local_service ${layers} ${other_layers})
  foreach(dir IN LISTS layers)
    list(FIND layers ${dir} own_level)
    math(EXPR below "${own_level} + 1")
    list(SUBLIST layers 0 ${below} allowed)
    list(APPEND allowed core)
    _kelvane_check_folder("${KELVANE_CHECKED_SRC}/${wing}/${dir}" "a higher layer or the other wing"
                          "${allowed}" "${everything}")
  endforeach()
  file(GLOB folders LIST_DIRECTORIES true "${KELVANE_CHECKED_SRC}/${wing}/*")
  foreach(path IN LISTS folders)
    get_filename_component(name "${path}" NAME)
    if(IS_DIRECTORY "${path}" AND NOT name IN_LIST layers)
      string(APPEND violations "\n  src/${wing}/${name}/ is not listed in cmake/Layering.cmake")
    endif()
  endforeach()
  set(violations "${violations}" PARENT_SCOPE)
endfunction()

function(kelvane_check_layering src_dir)
  set(KELVANE_CHECKED_SRC "${src_dir}")
  set(violations "")
  foreach(dir IN LISTS KELVANE_CLIENT_LAYERS)
    if(dir IN_LIST KELVANE_SERVICE_LAYERS)
      string(APPEND violations "\n  ${dir} is a folder name of both wings")
    endif()
  endforeach()
  _kelvane_check_folder("${src_dir}/core" "core is the floor of both wings" "core"
                        "client;local_service;${KELVANE_CLIENT_LAYERS};${KELVANE_SERVICE_LAYERS}")
  _kelvane_check_wing(client "${KELVANE_CLIENT_LAYERS}" "${KELVANE_SERVICE_LAYERS}")
  _kelvane_check_wing(local_service "${KELVANE_SERVICE_LAYERS}" "${KELVANE_CLIENT_LAYERS}")
  file(GLOB top_dirs LIST_DIRECTORIES true "${src_dir}/*")
  foreach(path IN LISTS top_dirs)
    get_filename_component(name "${path}" NAME)
    if(IS_DIRECTORY "${path}" AND NOT name MATCHES "^(core|client|local_service)$")
      string(APPEND violations "\n  src/${name}/ is neither core/ nor a wing (client/, local_service/)")
    endif()
  endforeach()
  if(violations)
    list(JOIN KELVANE_CLIENT_LAYERS " " client)
    list(JOIN KELVANE_SERVICE_LAYERS " " service)
    message(FATAL_ERROR "Layering violations (client: core ${client}; local service: core ${service}):"
                        "${violations}")
  endif()
endfunction()

if(CMAKE_SCRIPT_MODE_FILE)
  kelvane_check_layering("${KELVANE_SRC_DIR}")
endif()
