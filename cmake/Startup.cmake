# How the programs are linked, for a quick start: the work of the dynamic loader (opening
# libraries, resolving symbols, applying relocations) is most of what `kelvane --version` does.
#  - libcurl is not linked at all: src/client/net opens it at the first request (curl_library.h), so
#    its thirty-odd libraries (TLS, Kerberos, LDAP, SSH, IDN) cost nothing to runs that never
#    reach the network;
#  - protobuf and RE2 are linked from the static archives that their Debian packages ship:
#    two libraries fewer to open and thousands of symbol lookups fewer at every start;
#  - the linker drops libraries nothing needs (--as-needed) and sections nothing uses
#    (--gc-sections) and optimises the symbol hash tables (-O1). Packed relative relocations
#    are left out: they would need a newer C library than the package's dependencies say.
# The C++ runtime stays shared: libfmt and libsimdjson come only as shared libraries, which
# load libstdc++.so anyway, and a second, static copy would share objects with them.
# KELVANE_STATIC_LIBS=OFF links the shared libraries instead.
include(CheckLinkerFlag)

option(KELVANE_STATIC_LIBS "Link protobuf and RE2 from their static archives when present" ON)

if(KELVANE_STATIC_LIBS)
  find_library(KELVANE_PROTOBUF_ARCHIVE NAMES libprotobuf.a)
  if(KELVANE_PROTOBUF_ARCHIVE AND TARGET protobuf::libprotobuf)
    set_target_properties(protobuf::libprotobuf PROPERTIES
      IMPORTED_LOCATION "${KELVANE_PROTOBUF_ARCHIVE}"
      IMPORTED_LOCATION_RELEASE "${KELVANE_PROTOBUF_ARCHIVE}"
      IMPORTED_LOCATION_DEBUG "${KELVANE_PROTOBUF_ARCHIVE}")
    set_property(TARGET protobuf::libprotobuf APPEND PROPERTY INTERFACE_LINK_LIBRARIES Threads::Threads ZLIB::ZLIB)
  endif()
  find_library(KELVANE_RE2_ARCHIVE NAMES libre2.a)
  if(KELVANE_RE2_ARCHIVE AND TARGET PkgConfig::RE2)
    set_target_properties(PkgConfig::RE2 PROPERTIES INTERFACE_LINK_LIBRARIES "${KELVANE_RE2_ARCHIVE};Threads::Threads")
  endif()
endif()

foreach(flag -Wl,-O1 -Wl,--as-needed -Wl,--gc-sections)
  string(MAKE_C_IDENTIFIER "KELVANE_LINKER_HAS${flag}" var)
  check_linker_flag(CXX "${flag}" ${var})
  if(${var})
    add_link_options("$<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>:${flag}>")
  endif()
endforeach()
