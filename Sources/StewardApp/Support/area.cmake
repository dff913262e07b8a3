# What every area uses, the ground floor: it includes no area of the app.
# Its own library: private folders and secret files, the scheduler of timed
# work, the wording the sections share (addresses' local parts and initials
# among it), the backend's address, the emit-if-changed helper.
add_library(StewardAppSupport STATIC
  Support/AssignIfChanged.h
  Support/BackendConfig.cpp
  Support/PageText.cpp
  Support/PrivateFolder.cpp
  Support/Scheduler.cpp
  Support/SecretFile.cpp)
steward_area_include_folder(StewardAppSupport Support)
target_link_libraries(StewardAppSupport PUBLIC StewardKit Qt6::Core Qt6::Network)
list(APPEND STEWARD_CORE_LIBS StewardAppSupport)
# Registered for QML, so in the core's module: the list model of records and,
# in the UI's, the focus keeper.
list(APPEND STEWARD_CORE_SOURCES Support/RecordListModel.cpp)
list(APPEND STEWARD_UI_SOURCES
  Support/Ui/FocusKeeper.h
  Support/Ui/FocusKeeper.cpp)
include_directories(${CMAKE_CURRENT_LIST_DIR}/Ui)
