# The protection pages: SafeKeeper and Boundaries with their panels.
list(APPEND STEWARD_CORE_SOURCES
  Pages/PageText.cpp
  Pages/SafeKeeperPresenter.cpp
  Pages/BoundariesPresenter.cpp)
list(APPEND STEWARD_QML_FILES
  Pages/AttentionCard.qml
  Pages/SheetPopup.qml
  Pages/SafeKeeperV3View.qml
  Pages/AskPanel.qml
  Pages/AddPersonPanel.qml
  Pages/BoundariesV3View.qml
  Pages/SitesPanel.qml
  Pages/ReportPanel.qml)
list(APPEND STEWARD_STILL_SOURCES Pages/PagesStills.cpp)
