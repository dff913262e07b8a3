# The app shell: the program's stores, the window with its rail, sections'
# host and frame, the notices, the sheets and the password sheets.
list(APPEND STEWARD_CORE_SOURCES
  Shell/AppStores.cpp
  Shell/ExportSwitches.cpp
  Shell/ManagementFrame.cpp
  Shell/Notices.cpp
  Shell/PasswordSheets.cpp
  Shell/RenderChoice.cpp
  Shell/WindowSize.cpp)

list(APPEND STEWARD_UI_SOURCES
  Shell/Ui/MainWindow.h
  Shell/Ui/MainWindow.cpp
  Shell/Ui/Exports.h
  Shell/Ui/Exports.cpp)
list(APPEND STEWARD_UI_LIBS Qt6::Widgets)
list(APPEND STEWARD_QML_FILES
  Shell/StewardWindow.qml
  Shell/RootView.qml
  Shell/ManagementView.qml
  Shell/SideRail.qml
  Shell/NavItem.qml
  Shell/SectionScreens.qml
  Shell/NoticeBanner.qml
  Shell/AwaitingStewardBanner.qml
  Shell/NoticeArea.qml
  Shell/BusyOverlay.qml
  Shell/ModalSheet.qml
  Shell/SheetHost.qml
  Shell/SheetPopup.qml
  Shell/SD2SecureField.qml
  Shell/ChangePasswordSheet.qml
  Shell/UnlockSheet.qml)
include_directories(${CMAKE_CURRENT_LIST_DIR}/Ui)
