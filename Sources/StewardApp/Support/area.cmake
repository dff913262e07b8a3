list(APPEND STEWARD_CORE_SOURCES
  Support/Scheduler.cpp
  Support/SecretFile.cpp
  Support/RecordListModel.cpp)
