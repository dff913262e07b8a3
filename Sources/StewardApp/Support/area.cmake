# What every area uses: private folders and secret files, the scheduler of
# timed work, the list model of records, the wording the sections share, and
# the stills stage with the steward-shots program.
list(APPEND STEWARD_CORE_SOURCES
  Support/PageText.cpp
  Support/PrivateFolder.cpp
  Support/Scheduler.cpp
  Support/SecretFile.cpp
  Support/RecordListModel.cpp
  Support/Presenter.cpp)
list(APPEND STEWARD_UI_SOURCES
  Support/Ui/Stills.h
  Support/Ui/Stills.cpp
  Support/Ui/FocusKeeper.h
  Support/Ui/FocusKeeper.cpp)
include_directories(${CMAKE_CURRENT_LIST_DIR}/Ui)

# steward-shots (scripts/shots): every area lists the source files that
# register its stills in STEWARD_STILL_SOURCES; the program is made once all
# areas have been read.
function(steward_add_shots)
  qt_add_executable(steward-shots Support/Ui/shots_main.cpp ${STEWARD_STILL_SOURCES})
  target_link_libraries(steward-shots PRIVATE StewardUi StewardUiplugin Qt6::Quick Qt6::Qml)
endfunction()
cmake_language(DEFER CALL steward_add_shots)
