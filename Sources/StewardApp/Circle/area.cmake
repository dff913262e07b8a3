# The support circle's screens: the activity feed and its phrasing, the circle
# conversation, the Devices and Account sections.
list(APPEND STEWARD_CORE_SOURCES
  Circle/AccountPresenter.cpp
  Circle/ActivityFeed.cpp
  Circle/CirclePresenter.cpp
  Circle/CircleTexts.cpp
  Circle/DevicesPresenter.cpp)
list(APPEND STEWARD_QML_FILES
  Circle/ActivityCard.qml
  Circle/ActivityRowV3.qml
  Circle/AccountV3View.qml
  Circle/Bubble.qml
  Circle/CircleCardList.qml
  Circle/CircleEmptyState.qml
  Circle/CircleHairline.qml
  Circle/CircleV3View.qml
  Circle/CircleView.qml
  Circle/DevicesV3View.qml)
list(APPEND STEWARD_STILL_SOURCES Circle/CircleStills.cpp)
