# kelvane_install_program(<target> COMPONENT <component>): installs a program into bin/ as
# the Debian packages carry it. It links with -z relro -z now, so that the dynamic linker
# resolves every symbol at start and then makes the tables it filled read-only; installed
# stripped (cpack, `cmake --install --strip`), it also loses the .comment and .note sections
# that the compilers and the linker leave.
include_guard(GLOBAL)

function(kelvane_install_program target)
  cmake_parse_arguments(ARG "" "COMPONENT" "" ${ARGN})
  target_link_options(${target} PRIVATE LINKER:-z,relro LINKER:-z,now)
  install(TARGETS ${target} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT ${ARG_COMPONENT})
  install(CODE "
    if(CMAKE_INSTALL_DO_STRIP)
      execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment --remove-section=.note
                              \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/$<TARGET_FILE_NAME:${target}>\"
                      COMMAND_ERROR_IS_FATAL ANY)
    endif()" COMPONENT ${ARG_COMPONENT})
endfunction()
