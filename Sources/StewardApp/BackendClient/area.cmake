# The backend client: account and session, circle, photos and pairing.
find_package(Qt6Keychain REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(QRENCODE REQUIRED IMPORTED_TARGET libqrencode)

list(APPEND STEWARD_CORE_SOURCES
  BackendClient/AccountStore.cpp
  BackendClient/BackendConfig.cpp
  BackendClient/HttpTransport.cpp
  BackendClient/KeyringSessionVault.cpp
  BackendClient/Session.cpp)
list(APPEND STEWARD_CORE_LIBS Qt6Keychain::Qt6Keychain)
list(APPEND STEWARD_CORE_SOURCES
  BackendClient/CirclePhotos.cpp
  BackendClient/CircleRecords.cpp
  BackendClient/CircleStore.cpp)
list(APPEND STEWARD_CORE_SOURCES BackendClient/PairingStore.cpp)

# The client's drawing helpers.
list(APPEND STEWARD_UI_SOURCES
  BackendClient/Ui/SquarePhoto.h
  BackendClient/Ui/SquarePhoto.cpp
  BackendClient/Ui/CircleWindowHooks.h
  BackendClient/Ui/CircleWindowHooks.cpp)
list(APPEND STEWARD_UI_LIBS PkgConfig::QRENCODE)
