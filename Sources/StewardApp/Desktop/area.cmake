# The app on the desktop: the tray icon and its menu, starting at login, and
# one running copy per person.
# Its own library: nothing here is registered for QML. The tray itself (Ui/)
# is drawn, and so in the UI's module.
add_library(StewardAppDesktop STATIC
  Desktop/LoginItem.cpp
  Desktop/SchemeHandlers.cpp
  Desktop/SingleInstance.cpp
  Desktop/TrayStatus.cpp)
steward_area_include_folder(StewardAppDesktop Desktop)
# Where an installed copy carries its engine: the same place root checks.
target_link_libraries(StewardAppDesktop PUBLIC StewardAppSupport StewardEngineTrust Qt6::Core
  Qt6::Network)
list(APPEND STEWARD_CORE_LIBS StewardAppDesktop)
list(APPEND STEWARD_UI_SOURCES
  Desktop/Ui/Tray.h
  Desktop/Ui/Tray.cpp)
include_directories(${CMAKE_CURRENT_LIST_DIR}/Ui)
