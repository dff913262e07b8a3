# The backend client: account and session, circle, photos and pairing.
find_package(Qt6Keychain REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(QRENCODE REQUIRED IMPORTED_TARGET libqrencode)

list(APPEND STEWARD_CORE_SOURCES
  Backend/AccountStore.cpp
  Backend/BackendConfig.cpp
  Backend/HttpTransport.cpp
  Backend/KeyringSessionVault.cpp
  Backend/Session.cpp)
list(APPEND STEWARD_CORE_LIBS Qt6Keychain::Qt6Keychain)
list(APPEND STEWARD_CORE_SOURCES
  Backend/CirclePhotos.cpp
  Backend/CircleRecords.cpp
  Backend/CircleStore.cpp)
list(APPEND STEWARD_CORE_SOURCES Backend/PairingStore.cpp)
list(APPEND STEWARD_CORE_SOURCES Backend/PairDeviceSheetPresenter.cpp)

# What QML sees of the backend client, and the pairing sheet.
list(APPEND STEWARD_UI_SOURCES
  Backend/Ui/BackendQmlTypes.h
  Backend/Ui/PairingQRCode.h
  Backend/Ui/PairingQRCode.cpp
  Backend/Ui/SquarePhoto.h
  Backend/Ui/SquarePhoto.cpp
  Backend/Ui/CircleWindowHooks.h
  Backend/Ui/CircleWindowHooks.cpp)
list(APPEND STEWARD_UI_LIBS PkgConfig::QRENCODE)
# The generated QML registrations include the registered headers by their
# bare names, the foreign core types' headers too.
include_directories(${CMAKE_CURRENT_LIST_DIR} ${CMAKE_CURRENT_LIST_DIR}/Ui
  ${CMAKE_CURRENT_LIST_DIR}/..)
# QML learns the core types' properties from their metatypes; the core
# target is made after the areas are read.
cmake_language(DEFER CALL qt6_extract_metatypes StewardAppCore)
list(APPEND STEWARD_QML_FILES Backend/PairDeviceSheet.qml)
