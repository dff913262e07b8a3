# Boundaries: what this computer blocks and who can change it, with its panels
# (the person's own sites, reporting a site), and the app picker.
list(APPEND STEWARD_CORE_SOURCES
  Boundaries/BoundariesPresenter.cpp
  Boundaries/InstalledApps.cpp
  Boundaries/AppPickerPresenter.cpp)
list(APPEND STEWARD_UI_SOURCES
  Boundaries/AppIcon.h
  Boundaries/AppIcon.cpp)
list(APPEND STEWARD_QML_FILES
  Boundaries/BoundariesSlot.qml
  Boundaries/BoundariesView.qml
  Boundaries/SitesPanel.qml
  Boundaries/ReportPanel.qml
  Boundaries/AppPickerSheet.qml)
