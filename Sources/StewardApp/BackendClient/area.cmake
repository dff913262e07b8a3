# The backend client: account and session, circle, photos and pairing.
find_package(Qt6Keychain REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(QRENCODE REQUIRED IMPORTED_TARGET libqrencode)

# Its own library: the transport, the session and its keyring vault, the
# circle's records. The stores are registered for QML and so are in the
# core's module.
add_library(StewardAppBackendClient STATIC
  BackendClient/CircleRecords.cpp
  BackendClient/HttpTransport.cpp
  BackendClient/KeyringSessionVault.cpp
  BackendClient/Session.cpp)
steward_area_include_folder(StewardAppBackendClient BackendClient)
target_link_libraries(StewardAppBackendClient PUBLIC StewardAppSupport StewardKit Qt6::Core
  Qt6::Network Qt6Keychain::Qt6Keychain)
list(APPEND STEWARD_CORE_LIBS StewardAppBackendClient)
list(APPEND STEWARD_CORE_SOURCES
  BackendClient/AccountStore.cpp
  BackendClient/CirclePhotos.cpp
  BackendClient/CircleStore.cpp
  BackendClient/PairingStore.cpp)

# The client's picture helpers: the square photo it uploads, and the window
# hooks that let the circle poll only while a window can be seen.
list(APPEND STEWARD_UI_SOURCES
  BackendClient/Ui/SquarePhoto.h
  BackendClient/Ui/SquarePhoto.cpp
  BackendClient/Ui/CircleWindowHooks.h
  BackendClient/Ui/CircleWindowHooks.cpp)
list(APPEND STEWARD_UI_LIBS PkgConfig::QRENCODE)
