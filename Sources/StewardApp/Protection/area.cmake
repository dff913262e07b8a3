# Protection control: the state folder, the Engine, its runners and files,
# and the one definition of the protection state.
list(APPEND STEWARD_CORE_SOURCES
  Protection/CertificateTrust.cpp
  Protection/Commands.cpp
  Protection/DesktopEntry.cpp
  Protection/DeviceName.cpp
  Protection/Engine.cpp
  Protection/EngineRecords.cpp
  Protection/Inbox.cpp
  Protection/Paths.cpp
  Protection/Protection.cpp
  Protection/ProtectionState.h
  Protection/RecordingRunners.cpp
  Protection/Shell.cpp
  Protection/StateFolder.cpp
  Protection/UserFiles.cpp)

# The engine folder of a development build: the build tree's staged copy of
# the repository's engine/ folder, else that folder itself.
# The administrator helper: the system-wide install's, named by the polkit
# actions, and this build tree's for development runs.
include(GNUInstallDirs)
set_source_files_properties(Protection/Shell.cpp PROPERTIES COMPILE_DEFINITIONS
  "STEWARD_BUILD_ADMIN_HELPER=\"${CMAKE_BINARY_DIR}/libexec/steward/steward-admin\";STEWARD_SYSTEM_ADMIN_HELPER=\"${CMAKE_INSTALL_FULL_LIBEXECDIR}/steward/steward-admin\"")
set_source_files_properties(Protection/Paths.cpp PROPERTIES COMPILE_DEFINITIONS
  "STEWARD_BUILD_ENGINE_DIR=\"${CMAKE_BINARY_DIR}/engine\";STEWARD_SOURCE_ENGINE_DIR=\"${PROJECT_SOURCE_DIR}/engine\"")

# Whether root would install the engine the app carries (before the app
# offers it as an update): the same check the administrator helper makes.
list(APPEND STEWARD_CORE_LIBS StewardEngineTrust)
