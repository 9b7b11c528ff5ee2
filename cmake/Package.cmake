# The Debian package, made by CPack's DEB generator from the same build tree the tests use
# (`cpack -G DEB` in build/, see scripts/package.sh): the install rules are the one list of what
# goes where, and no second compile is needed.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quill)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
# The packaging's own revision: the package is versioned apart from the program it carries.
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_PACKAGE_CONTACT "Quill Features for Linux developers <maintainers@quill-features.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "job features for print queues of Quill print servers")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Job notes (account numbers, secure-print PINs), watermarks, finishing and\n\
job tickets for CUPS queues that drive Quill print servers. The package\n\
holds the command-line program quill (lint and inspect a queue's PPD, add\n\
queues, print with notes read from the terminal), the desktop dialog\n\
quill-panel, and the CUPS filter and backend that hand each job its ticket.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# dpkg-shlibdeps names the libraries. quill and the filter open libcups, libgcrypt, libplist,
# pugixml and zlib on first use (dlopen, so that a short command starts without them), which it
# cannot see in them, but quill-panel links the same libraries at build time, so they are named.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "cups-daemon, cups-client, cups-filters")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
    ${PROJECT_SOURCE_DIR}/packaging/debian/postinst ${PROJECT_SOURCE_DIR}/packaging/debian/prerm
    ${PROJECT_SOURCE_DIR}/packaging/debian/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)
set(CPACK_STRIP_FILES TRUE)
set(CPACK_SOURCE_IGNORE_FILES "/build.*/;/\\\\.git/")

# Debian's own records of the package: its copyright and its changelog (compressed without a
# time stamp, as dpkg expects).
set(quill_changelog ${PROJECT_BINARY_DIR}/packaging/changelog.Debian.gz)
add_custom_command(
  OUTPUT ${quill_changelog}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/packaging
  COMMAND sh -c "gzip -9n < '${PROJECT_SOURCE_DIR}/packaging/debian/changelog' > '${quill_changelog}'"
  DEPENDS ${PROJECT_SOURCE_DIR}/packaging/debian/changelog
  VERBATIM)
add_custom_target(quill_changelog ALL DEPENDS ${quill_changelog})
install(FILES ${quill_changelog} ${PROJECT_SOURCE_DIR}/packaging/debian/copyright
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/quill)

include(CPack)
