# SafeKeeper: the steward, the requests to pause or remove protection, and its
# panels (asking, adding a person).
list(APPEND STEWARD_CORE_SOURCES SafeKeeper/SafeKeeperPresenter.cpp)
list(APPEND STEWARD_QML_FILES
  SafeKeeper/SafeKeeperSlot.qml
  SafeKeeper/SafeKeeperView.qml
  SafeKeeper/AttentionCard.qml
  SafeKeeper/AskPanel.qml
  SafeKeeper/AddPersonPanel.qml)
