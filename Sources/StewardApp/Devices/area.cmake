# The devices screens: the "Add a device" sheet and its QR code.
list(APPEND STEWARD_CORE_SOURCES Devices/PairDeviceSheetPresenter.cpp)
list(APPEND STEWARD_UI_SOURCES
  Devices/PairingQRCode.h
  Devices/PairingQRCode.cpp)
list(APPEND STEWARD_QML_FILES Devices/PairDeviceSheet.qml)
list(APPEND STEWARD_STILL_SOURCES Devices/DevicesStills.cpp)
