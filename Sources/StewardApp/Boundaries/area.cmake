# Boundaries: what this computer blocks and who can change it, with its panels
# (the person's own sites, reporting a site).
list(APPEND STEWARD_CORE_SOURCES Boundaries/BoundariesPresenter.cpp)
list(APPEND STEWARD_QML_FILES
  Boundaries/BoundariesSlot.qml
  Boundaries/BoundariesView.qml
  Boundaries/SitesPanel.qml
  Boundaries/ReportPanel.qml)
list(APPEND STEWARD_STILL_SOURCES Boundaries/BoundariesStills.cpp)
