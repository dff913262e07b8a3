# The backend client: account and session, circle, photos and pairing.
find_package(Qt6Keychain REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(QRENCODE REQUIRED IMPORTED_TARGET libqrencode)

list(APPEND STEWARD_CORE_SOURCES
  Backend/AccountStore.cpp
  Backend/HttpTransport.cpp
  Backend/KeyringSessionVault.cpp
  Backend/Session.cpp)
list(APPEND STEWARD_CORE_LIBS Qt6Keychain::Qt6Keychain)
list(APPEND STEWARD_CORE_SOURCES
  Backend/CirclePhotos.cpp
  Backend/CircleRecords.cpp
  Backend/CircleStore.cpp)
list(APPEND STEWARD_CORE_SOURCES Backend/PairingStore.cpp)
