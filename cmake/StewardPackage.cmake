# The Debian package: `cpack -G DEB` in a build folder makes
# steward_<version>_amd64.deb from the same install components as the
# archive, laid out under /usr and owned by root:
#
#   /usr/bin/StewardApp, steward-dns, steward-key
#   /usr/libexec/steward/steward-admin        the administrator helper
#   /usr/share/steward/engine/...             the protection service
#   /usr/share/polkit-1/actions/...           the helper's polkit action
#   /usr/share/applications, /usr/share/pixmaps, /usr/share/doc/steward
#
# The service's unit files travel inside the engine folder, which installing
# protection renders for the state folder; the package enables nothing, and
# refuses to be removed while protection is installed (debian/prerm).
#
# A package always carries real category lists: STEWARD_LISTS_DIR (or the
# variable of that name in cpack's environment) names the folder
# scripts/fetch-lists filled; without it `cpack -G DEB` stops.

set(STEWARD_LISTS_DIR "" CACHE PATH
  "the fetched category and ad lists (scripts/fetch-lists) that replace the example lists in an installed engine folder")
set(STEWARD_PACKAGE_MAINTAINER "Steward developers <packages@steward.invalid>" CACHE STRING
  "the Maintainer field of the Debian package")

# The lists every installed engine folder ships, when a fetched set is given.
set(STEWARD_FETCHED_LISTS adult gambling social fakenews ads)

# Runtime pieces the linker cannot see: the QML modules the views import,
# found by Qt's import scanner and named by the Debian packages that hold
# them (see debian/qml-depends.cmake), plus the plugins and programs the app
# and the service start.
set(STEWARD_PACKAGE_EXTRA_DEPENDS
  # the platform plugin every window needs
  qt6-qpa-plugins
  # the file dialog's own implementation, used where the desktop offers none
  qml6-module-qt-labs-folderlistmodel
  # the administrator prompt and its policy daemon
  "pkexec | policykit-1" "polkitd | policykit-1"
  # the service: trust stores, certificates, its relay and list downloads,
  # the person's network rules
  libnss3-tools ca-certificates openssl curl nftables)
string(REPLACE ";" ", " _steward_extra_depends "${STEWARD_PACKAGE_EXTRA_DEPENDS}")

set(CPACK_DEBIAN_PACKAGE_NAME steward)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_VERSION ${STEWARD_RELEASE_VERSION})
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE amd64)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${STEWARD_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION admin)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS OFF)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "self-chosen accountability and content blocking")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "Steward blocks the categories of sites a person chooses, through a local
filtering DNS resolver, and hands the password that loosens protection to a
trusted second person, the steward. Pausing or removing protection needs the
steward, and a small support circle hears when something changes.

Installing this package installs the app; protection itself is installed
from the app, with an administrator's password.")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/cmake/release/debian/prerm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

# What differs from the archive is set when cpack runs, per generator.
configure_file(${PROJECT_SOURCE_DIR}/cmake/release/cpack-project.cmake.in
  ${PROJECT_BINARY_DIR}/release/cpack-project.cmake @ONLY)
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_BINARY_DIR}/release/cpack-project.cmake)

# ---- the package's own files (component "deb", never in the archive) -------
include(GNUInstallDirs)
string(TIMESTAMP _steward_package_date "%a, %d %b %Y %H:%M:%S +0000" UTC)
configure_file(${PROJECT_SOURCE_DIR}/cmake/release/debian/changelog.in
  ${PROJECT_BINARY_DIR}/release/debian/changelog @ONLY)
install(CODE "
  execute_process(COMMAND gzip -9nc \"${PROJECT_BINARY_DIR}/release/debian/changelog\"
    OUTPUT_FILE \"${PROJECT_BINARY_DIR}/release/debian/changelog.gz\" RESULT_VARIABLE zipped)
  if(NOT zipped EQUAL 0)
    message(FATAL_ERROR \"gzip could not compress the changelog\")
  endif()" COMPONENT deb)
install(FILES ${PROJECT_BINARY_DIR}/release/debian/changelog.gz
  ${PROJECT_SOURCE_DIR}/cmake/release/debian/copyright
  DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/steward COMPONENT deb)
