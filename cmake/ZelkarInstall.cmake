# What `cmake --install` puts on a system, and the Debian package that CPack makes of it: the
# helper, the requester tool and their manual pages, nothing else (no tests, benchmarks or
# static libraries).
include(GNUInstallDirs)

install(TARGETS zelkar zelkar-request RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES man/zelkar.1 man/zelkar-request.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# `cpack -G DEB` in a Release build: zelkar_<version>_<architecture>.deb, its dependencies taken
# from the libraries the two programs link (dpkg-shlibdeps, from dpkg-dev).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zelkar)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "windowless helper that makes video thumbnails as BMP files")
set(CPACK_PACKAGE_DESCRIPTION
  "Zelkar serves thumbnail requests sent to its hidden window, one at a time: it decodes one \
picture near a video's tenth second with FFmpeg, draws it letterboxed into a 100 x 100 black \
canvas and writes that as an uncompressed BMP file. zelkar-request sends the requests.")
set(CPACK_PACKAGE_CONTACT "Zelkar developers <zelkar@example.invalid>"
  CACHE STRING "Maintainer named in the Debian package")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
include(CPack)
