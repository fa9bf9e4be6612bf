# Every library comes from Debian 12 packages installed by scripts/setup.sh.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(Protobuf REQUIRED)
find_package(CURL REQUIRED)
find_package(ZLIB REQUIRED)
find_package(fmt REQUIRED)
find_package(nlohmann_json REQUIRED)
pkg_check_modules(RE2 REQUIRED IMPORTED_TARGET re2)
if(KELVANE_TESTS)
  find_package(GTest REQUIRED)
endif()
# HTML pages: Microdata and RDFa markup read from gumbo's parse tree (with source positions).
pkg_check_modules(GUMBO REQUIRED IMPORTED_TARGET gumbo)
# The local service: Turtle/N-Triples reading and writing, the HTTP front (Boost.Beast over
# Asio, header-only), SHA-256 for canonical blank node labels and content digests (gumbo
# above serves its pages too). cpp-httplib fetches remote JSON-LD contexts and carries the
# tests' HTTP services.
pkg_check_modules(SERD REQUIRED IMPORTED_TARGET serd-0)
find_package(Boost 1.74 REQUIRED)
pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
find_package(OpenSSL REQUIRED)
# simdjson parses the service's JSON answers (src/client/protojson).
find_package(simdjson REQUIRED)
