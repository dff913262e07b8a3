# The design system: tokens, type scale, motion, symbols and the SD2/SD3 components.
# Generated QML registration code includes these headers by their bare names.
include_directories(${CMAKE_CURRENT_LIST_DIR})

list(APPEND STEWARD_UI_SOURCES
  DesignSystem/Tokens.h
  DesignSystem/Tokens.cpp)
