# Account: who is signed in, their photo, and signing out.
list(APPEND STEWARD_CORE_SOURCES Account/AccountPresenter.cpp)
list(APPEND STEWARD_QML_FILES
  Account/AccountSlot.qml
  Account/AccountView.qml)
