# The app on the desktop: the tray icon and its menu, starting at login, and
# one running copy per person.
list(APPEND STEWARD_CORE_SOURCES
  Desktop/LoginItem.cpp
  Desktop/SchemeHandlers.cpp
  Desktop/SingleInstance.cpp
  Desktop/TrayStatus.cpp)
list(APPEND STEWARD_UI_SOURCES
  Desktop/Ui/Tray.h
  Desktop/Ui/Tray.cpp)
include_directories(${CMAKE_CURRENT_LIST_DIR}/Ui)
