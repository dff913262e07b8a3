# Devices: this computer and the account's other devices, and the "Add a
# device" sheet with its QR code.
list(APPEND STEWARD_CORE_SOURCES
  Devices/DevicesPresenter.cpp
  Devices/PairDeviceSheetPresenter.cpp)
list(APPEND STEWARD_UI_SOURCES
  Devices/PairingQRCode.h
  Devices/PairingQRCode.cpp)
list(APPEND STEWARD_QML_FILES
  Devices/DevicesSlot.qml
  Devices/DevicesView.qml
  Devices/PairDeviceSheet.qml)
