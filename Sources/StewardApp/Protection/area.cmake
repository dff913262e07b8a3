# Protection control: the state folder, the Engine, its runners and files.
list(APPEND STEWARD_CORE_SOURCES
  Protection/Paths.cpp
  Protection/StateFolder.cpp
  Protection/UserFiles.cpp
  Protection/Shell.cpp
  Protection/RecordingRunners.cpp)

# The engine folder of a development build: the build tree's staged copy of
# the repository's engine/ folder, else that folder itself.
set_source_files_properties(Protection/Paths.cpp PROPERTIES COMPILE_DEFINITIONS
  "STEWARD_BUILD_ENGINE_DIR=\"${CMAKE_BINARY_DIR}/engine\";STEWARD_SOURCE_ENGINE_DIR=\"${PROJECT_SOURCE_DIR}/engine\"")
