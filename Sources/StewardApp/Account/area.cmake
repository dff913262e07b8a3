# Account: who is signed in, their photo, and signing out.
list(APPEND STEWARD_CORE_SOURCES Account/AccountPresenter.cpp)
# The upload of a chosen picture as the profile photo reads the picture, so it
# is in the UI's module.
list(APPEND STEWARD_UI_SOURCES
  Account/Ui/ProfilePhotoUpload.h
  Account/Ui/ProfilePhotoUpload.cpp)
list(APPEND STEWARD_QML_FILES
  Account/AccountSlot.qml
  Account/AccountView.qml)
