# The self-updater: the release feed's rules, the download and its checks, the
# archive and the swap of the installed app. The rules and the archive are a
# library of their own; `Updater`, registered for QML, and the release
# updater built on it are in the core's module.
find_package(PkgConfig REQUIRED)
pkg_check_modules(LibArchive REQUIRED IMPORTED_TARGET libarchive)
add_library(StewardAppUpdate STATIC
  Update/ReleaseArchive.cpp
  Update/ReleaseRules.cpp)
steward_area_include_folder(StewardAppUpdate Update)
# A release's signature is checked as root checks an engine folder's.
target_link_libraries(StewardAppUpdate PUBLIC StewardEngineTrust PkgConfig::LibArchive Qt6::Core)
list(APPEND STEWARD_CORE_LIBS StewardAppUpdate)
list(APPEND STEWARD_CORE_SOURCES
  Update/ReleaseUpdater.cpp
  Update/Updater.cpp)

# The swap script and the trusted key, built in as headers.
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
