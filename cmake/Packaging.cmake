# `cpack -G DEB` in a build tree makes a Debian package of what `cmake --install` installs.
# Its dependencies are the shared libraries the programs link, found by dpkg-shlibdeps, and
# libcurl, which kelvane opens only when it makes its first request (src/client/net/curl_library.h),
# so dpkg-shlibdeps cannot see it: 7.85.0 is the first with the protocol lists it sets.
set(CPACK_PACKAGE_NAME kelvane)
set(CPACK_PACKAGE_VERSION ${KELVANE_VERSION})
set(CPACK_PACKAGE_VENDOR "Kelvane")
set(CPACK_PACKAGE_CONTACT "Kelvane developers <dev@kelvane.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Command-line client for the Kelvane structured-data service")
set(CPACK_PACKAGE_DESCRIPTION
    "Uploads HTML pages and RDF documents to the Kelvane service and prints the processed dataset, the data re-serialised, or the validation messages as a report; also serves validate and convert to AI assistants over the Model Context Protocol.")
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libcurl4 (>= 7.85.0)")
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_INSTALL_DIRECTORY kelvane)
include(CPack)
