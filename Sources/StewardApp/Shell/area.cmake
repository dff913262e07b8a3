# The app shell: the program's entry, its window and frame, tray, single
# instance, login item, notices and the password sheets; and the stills.
list(APPEND STEWARD_CORE_SOURCES
  Shell/AppStores.cpp
  Shell/CircleSession.cpp
  Shell/ExportSwitches.cpp
  Shell/FileDialogProbe.cpp
  Shell/LoginItem.cpp
  Shell/ManagementFrame.cpp
  Shell/Notices.cpp
  Shell/PasswordSheets.cpp
  Shell/ReleaseArchive.cpp
  Shell/ReleaseRules.cpp
  Shell/ReleaseUpdater.cpp
  Shell/RenderChoice.cpp
  Shell/SingleInstance.cpp
  Shell/TrayStatus.cpp
  Shell/Updater.cpp
  Shell/WindowSize.cpp)

# The updater: the swap script and the trusted key, built in as headers.
find_package(PkgConfig REQUIRED)
pkg_check_modules(LibArchive REQUIRED IMPORTED_TARGET libarchive)
list(APPEND STEWARD_CORE_LIBS PkgConfig::LibArchive)
file(READ ${CMAKE_CURRENT_LIST_DIR}/update-swap.sh STEWARD_UPDATE_SWAP_SCRIPT)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
  ${CMAKE_CURRENT_LIST_DIR}/update-swap.sh)
configure_file(${CMAKE_CURRENT_LIST_DIR}/UpdateSwapScript.h.in
  ${CMAKE_CURRENT_BINARY_DIR}/generated/UpdateSwapScript.h @ONLY)
configure_file(${CMAKE_CURRENT_LIST_DIR}/UpdateKey.h.in
  ${CMAKE_CURRENT_BINARY_DIR}/generated/UpdateKey.h @ONLY)
# Only the two files that read them see the folder: the rest keep their
# compile lines, and so their cached objects.
set_source_files_properties(Shell/ReleaseUpdater.cpp Shell/AppStores.cpp PROPERTIES
  INCLUDE_DIRECTORIES ${CMAKE_CURRENT_BINARY_DIR}/generated)

list(APPEND STEWARD_UI_SOURCES
  Shell/Ui/MainWindow.h
  Shell/Ui/MainWindow.cpp
  Shell/Ui/Exports.h
  Shell/Ui/Exports.cpp
  Shell/Ui/Stills.h
  Shell/Ui/Stills.cpp
  Shell/Ui/Tray.h
  Shell/Ui/Tray.cpp)
list(APPEND STEWARD_UI_LIBS Qt6::Widgets)
list(APPEND STEWARD_QML_FILES
  Shell/StewardWindow.qml
  Shell/RootView.qml
  Shell/ManagementView.qml
  Shell/SideRail.qml
  Shell/NavItem.qml
  Shell/SectionScreens.qml
  Shell/OverviewSlot.qml
  Shell/BoundariesSlot.qml
  Shell/GuidanceSlot.qml
  Shell/CircleSlot.qml
  Shell/DevicesSlot.qml
  Shell/AccountSlot.qml
  Shell/NoticeBanner.qml
  Shell/AwaitingStewardBanner.qml
  Shell/NoticeArea.qml
  Shell/BusyOverlay.qml
  Shell/SheetHost.qml
  Shell/SD2SecureField.qml
  Shell/ChangePasswordSheet.qml
  Shell/UnlockSheet.qml)
include_directories(${CMAKE_CURRENT_LIST_DIR}/Ui)

# steward-shots (scripts/shots): every area lists the source files that
# register its stills in STEWARD_STILL_SOURCES; the program is made once all
# areas have been read.
list(APPEND STEWARD_STILL_SOURCES Shell/ShellStills.cpp Shell/KeyboardStills.cpp)
function(steward_add_shots)
  qt_add_executable(steward-shots Shell/Ui/shots_main.cpp ${STEWARD_STILL_SOURCES})
  target_link_libraries(steward-shots PRIVATE StewardUi StewardUiplugin Qt6::Quick Qt6::Qml)
endfunction()
cmake_language(DEFER CALL steward_add_shots)
