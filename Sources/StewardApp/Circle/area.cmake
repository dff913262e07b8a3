# The support circle: the conversation, the activity feed and its phrasing,
# the reports; and the circle session that follows the account.
list(APPEND STEWARD_CORE_SOURCES
  Circle/ActivityFeed.cpp
  Circle/CirclePresenter.cpp
  Circle/CircleSession.cpp
  Circle/CircleTexts.cpp)
list(APPEND STEWARD_QML_FILES
  Circle/CircleSlot.qml
  Circle/SupportCircleView.qml
  Circle/ActivityRow.qml
  Circle/Bubble.qml
  Circle/CircleCardList.qml
  Circle/CircleEmptyState.qml
  Circle/CircleHairline.qml)
