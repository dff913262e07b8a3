# The self-updater: the release feed's rules, the download and its checks, the
# archive and the swap of the installed app.
list(APPEND STEWARD_CORE_SOURCES
  Update/ReleaseArchive.cpp
  Update/ReleaseRules.cpp
  Update/ReleaseUpdater.cpp
  Update/Updater.cpp)

# The swap script and the trusted key, built in as headers.
find_package(PkgConfig REQUIRED)
pkg_check_modules(LibArchive REQUIRED IMPORTED_TARGET libarchive)
list(APPEND STEWARD_CORE_LIBS PkgConfig::LibArchive)
# A release's signature is checked as root checks an engine folder's.
list(APPEND STEWARD_CORE_LIBS StewardEngineTrust)
file(READ ${CMAKE_CURRENT_LIST_DIR}/update-swap.sh STEWARD_UPDATE_SWAP_SCRIPT)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
  ${CMAKE_CURRENT_LIST_DIR}/update-swap.sh)
configure_file(${CMAKE_CURRENT_LIST_DIR}/UpdateSwapScript.h.in
  ${CMAKE_CURRENT_BINARY_DIR}/generated/UpdateSwapScript.h @ONLY)
configure_file(${CMAKE_CURRENT_LIST_DIR}/UpdateKey.h.in
  ${CMAKE_CURRENT_BINARY_DIR}/generated/UpdateKey.h @ONLY)
# Only the two files that read them see the folder: the rest keep their
# compile lines, and so their cached objects.
set_source_files_properties(Update/ReleaseUpdater.cpp Shell/AppStores.cpp PROPERTIES
  INCLUDE_DIRECTORIES ${CMAKE_CURRENT_BINARY_DIR}/generated)
