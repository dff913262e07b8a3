# The app shell: the program's entry, its window and frame, tray, single
# instance, login item, notices and the password sheets; and the stills.
list(APPEND STEWARD_CORE_SOURCES
  Shell/AppStores.cpp
  Shell/ExportSwitches.cpp
  Shell/LoginItem.cpp
  Shell/ManagementFrame.cpp
  Shell/Notices.cpp
  Shell/PasswordSheets.cpp
  Shell/SingleInstance.cpp
  Shell/TrayStatus.cpp
  Shell/Updater.cpp)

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
  Shell/SectionStandIn.qml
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
list(APPEND STEWARD_STILL_SOURCES Shell/ShellStills.cpp)
function(steward_add_shots)
  qt_add_executable(steward-shots Shell/Ui/shots_main.cpp ${STEWARD_STILL_SOURCES})
  target_link_libraries(steward-shots PRIVATE StewardUi StewardUiplugin Qt6::Quick Qt6::Qml)
endfunction()
cmake_language(DEFER CALL steward_add_shots)
