# Home: the one definition of the protection state, the Home section and the
# cycle breaker exercise.
list(APPEND STEWARD_CORE_SOURCES
  Home/CycleContent.cpp
  Home/HomeRules.cpp
  Home/Protection.cpp)
