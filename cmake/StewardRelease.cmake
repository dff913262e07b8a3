# The release: the install folder `cmake --install --component app` lays out,
# and the archive CPack packs it into, which the app's updater downloads.
#
#   <prefix>/bin/StewardApp, bin/steward-dns, bin/steward-key
#   <prefix>/libexec/steward/steward-admin
#   <prefix>/share/steward/engine/...       the protection service
#   <prefix>/share/steward/release.json     the version and build number
#   <prefix>/share/applications/steward.desktop, share/pixmaps/steward.png
#
# The folder is relocatable: nothing in it names its own path, so the updater
# can swap a whole new folder into its place. The polkit action (component
# "system") names a fixed system path and is never part of the archive.

set(CMAKE_INSTALL_DEFAULT_COMPONENT_NAME app)

set(STEWARD_RELEASE_VERSION ${PROJECT_VERSION} CACHE STRING
  "the release's version as people see it")
math(EXPR _steward_default_code
  "${PROJECT_VERSION_MAJOR} * 1000000 + ${PROJECT_VERSION_MINOR} * 1000 + ${PROJECT_VERSION_PATCH}")
set(STEWARD_VERSION_CODE ${_steward_default_code} CACHE STRING
  "the release's build number, which the updater compares")
set(STEWARD_UPDATE_PUBKEY "" CACHE STRING
  "base64 of the raw Ed25519 public key releases are signed with; empty: the app never updates itself")

if(NOT STEWARD_VERSION_CODE MATCHES "^[0-9]+$")
  message(FATAL_ERROR "STEWARD_VERSION_CODE must be a whole number, not \"${STEWARD_VERSION_CODE}\"")
endif()
if(NOT STEWARD_RELEASE_VERSION MATCHES "^[A-Za-z0-9.+~-]+$")
  message(FATAL_ERROR "STEWARD_RELEASE_VERSION holds letters, digits and . + ~ - only")
endif()
if(NOT STEWARD_UPDATE_PUBKEY STREQUAL "" AND NOT STEWARD_UPDATE_PUBKEY MATCHES "^[A-Za-z0-9+/]+=$")
  message(FATAL_ERROR "STEWARD_UPDATE_PUBKEY is the base64 of 32 raw key bytes (44 characters)")
endif()
string(LENGTH "${STEWARD_UPDATE_PUBKEY}" _steward_key_length)
if(NOT _steward_key_length EQUAL 0 AND NOT _steward_key_length EQUAL 44)
  message(FATAL_ERROR "STEWARD_UPDATE_PUBKEY is the base64 of 32 raw key bytes (44 characters)")
endif()

# Called once every folder has made its targets.
function(steward_release_install_rules)
  include(GNUInstallDirs)
  foreach(program steward-dns steward-key)
    install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endforeach()
  configure_file(${PROJECT_SOURCE_DIR}/cmake/release/release.json.in
    ${PROJECT_BINARY_DIR}/release/release.json @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/release/release.json
    DESTINATION ${CMAKE_INSTALL_DATADIR}/steward)
  install(FILES ${PROJECT_SOURCE_DIR}/cmake/release/steward.desktop
    DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  # False in a build without the app (STEWARD_BUILD_APP off, as the DNS benchmark's).
  if(TARGET StewardApp)
    # The icon is drawn by the program itself, once, when installing.
    install(CODE "
      set(icon \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/pixmaps/steward.png\")
      file(MAKE_DIRECTORY \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/pixmaps\")
      message(STATUS \"Drawing: \${icon}\")
      execute_process(COMMAND \"$<TARGET_FILE:StewardApp>\" --write-icon \"\${icon}\"
        RESULT_VARIABLE drawn)
      if(NOT drawn EQUAL 0 OR NOT EXISTS \"\${icon}\")
        message(FATAL_ERROR \"StewardApp could not draw its icon (\${drawn})\")
      endif()")
  endif()
endfunction()
cmake_language(DEFER CALL steward_release_install_rules)

# `cpack` in the build folder packs the "app" component into
# steward-<version>-linux.tar.gz, one top folder holding the install folder.
set(CPACK_GENERATOR TGZ)
set(CPACK_PACKAGE_NAME steward)
set(CPACK_PACKAGE_VENDOR Steward)
set(CPACK_PACKAGE_VERSION ${STEWARD_RELEASE_VERSION})
set(CPACK_PACKAGE_FILE_NAME steward-${STEWARD_RELEASE_VERSION}-linux)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_INSTALL_CMAKE_PROJECTS "${PROJECT_BINARY_DIR};Steward;app;/")
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/release)
# `cpack -G DEB`: the Debian package, from the same components.
include(StewardPackage)
include(CPack)
