# The brand: font faces, the mark and its images, intro, wordmark, navigation
# icons and progress mark.
list(APPEND STEWARD_CORE_SOURCES
  DesignSystem/Brand/BrandAssets.cpp)
# The development checkout the brand assets fall back to.
set_source_files_properties(DesignSystem/Brand/BrandAssets.cpp PROPERTIES
  COMPILE_DEFINITIONS "STEWARD_SOURCE_ROOT=\"${PROJECT_SOURCE_DIR}\"")
list(APPEND STEWARD_UI_SOURCES
  DesignSystem/Brand/BrandFonts.h
  DesignSystem/Brand/BrandFonts.cpp)
# The generated QML type registrations include the registered headers by
# their bare names.
include_directories(${CMAKE_CURRENT_SOURCE_DIR}/DesignSystem/Brand)
