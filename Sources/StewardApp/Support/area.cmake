list(APPEND STEWARD_CORE_SOURCES
  Support/PrivateFolder.cpp
  Support/Scheduler.cpp
  Support/SecretFile.cpp
  Support/RecordListModel.cpp
  Support/Presenter.cpp)
