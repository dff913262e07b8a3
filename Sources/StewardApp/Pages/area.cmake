# The protection pages: SafeKeeper and Boundaries with their panels.
list(APPEND STEWARD_CORE_SOURCES
  Pages/PageText.cpp
  Pages/SafeKeeperPresenter.cpp
  Pages/BoundariesPresenter.cpp)
list(APPEND STEWARD_UI_SOURCES Pages/Ui/PagesQmlTypes.h)
# The generated registrations include these headers by their bare names.
include_directories(${CMAKE_CURRENT_LIST_DIR} ${CMAKE_CURRENT_LIST_DIR}/Ui
  ${CMAKE_CURRENT_LIST_DIR}/.. ${CMAKE_CURRENT_LIST_DIR}/../Protection)
list(APPEND STEWARD_QML_FILES
  Pages/AttentionCard.qml
  Pages/SheetPopup.qml
  Pages/SafeKeeperV3View.qml
  Pages/AskPanel.qml
  Pages/AddPersonPanel.qml
  Pages/BoundariesV3View.qml
  Pages/SitesPanel.qml
  Pages/ReportPanel.qml)
