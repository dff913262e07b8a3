# The support circle's screens: the activity feed and its phrasing, the circle
# conversation, the Devices and Account sections.
list(APPEND STEWARD_CORE_SOURCES
  Circle/ActivityFeed.cpp
  Circle/CircleTexts.cpp)
