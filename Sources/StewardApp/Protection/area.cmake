# Protection control: the state folder, the Engine, its runners and files,
# and the one definition of the protection state.
# Its own library: the state folder and its files, the commands and the
# runners of programs and of the administrator helper. The Engine, its
# records and the protection state are registered for QML and so are in the
# core's module.
add_library(StewardAppProtection STATIC
  Protection/CertificateTrust.cpp
  Protection/Commands.cpp
  Protection/DesktopEntry.cpp
  Protection/DeviceName.cpp
  Protection/Inbox.cpp
  Protection/Paths.cpp
  Protection/ProgramRunners.cpp
  Protection/RecordingRunners.cpp
  Protection/StateFolder.cpp
  Protection/UserFiles.cpp)
steward_area_include_folder(StewardAppProtection Protection)
target_link_libraries(StewardAppProtection PUBLIC StewardAppSupport StewardKit StewardEngineTrust
  Qt6::Core Qt6::Network)
list(APPEND STEWARD_CORE_LIBS StewardAppProtection)
list(APPEND STEWARD_CORE_SOURCES
  Protection/Engine.cpp
  Protection/EngineRecords.cpp
  Protection/Protection.cpp
  Protection/ProtectionState.h)

# The engine folder of a development build: the build tree's staged copy of
# the repository's engine/ folder, else that folder itself.
# The administrator helper: the system-wide install's, named by the polkit
# actions, and this build tree's for development runs.
include(GNUInstallDirs)
set_source_files_properties(Protection/ProgramRunners.cpp PROPERTIES COMPILE_DEFINITIONS
  "STEWARD_BUILD_ADMIN_HELPER=\"${CMAKE_BINARY_DIR}/libexec/steward/steward-admin\";STEWARD_SYSTEM_ADMIN_HELPER=\"${CMAKE_INSTALL_FULL_LIBEXECDIR}/steward/steward-admin\"")
set_source_files_properties(Protection/Paths.cpp PROPERTIES COMPILE_DEFINITIONS
  "STEWARD_BUILD_ENGINE_DIR=\"${CMAKE_BINARY_DIR}/engine\";STEWARD_SOURCE_ENGINE_DIR=\"${PROJECT_SOURCE_DIR}/engine\"")

# Whether root would install the engine the app carries (before the app
# offers it as an update): the same check the administrator helper makes.
list(APPEND STEWARD_CORE_LIBS StewardEngineTrust)
