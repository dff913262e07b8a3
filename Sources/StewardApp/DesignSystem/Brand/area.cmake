# The brand: font faces, the mark and its images, intro, wordmark, navigation
# icons and progress mark.
list(APPEND STEWARD_CORE_SOURCES
  DesignSystem/Brand/BrandAssets.cpp)
# The development checkout the brand assets fall back to.
set_source_files_properties(DesignSystem/Brand/BrandAssets.cpp PROPERTIES
  COMPILE_DEFINITIONS "STEWARD_SOURCE_ROOT=\"${PROJECT_SOURCE_DIR}\"")
list(APPEND STEWARD_UI_SOURCES
  DesignSystem/Brand/BrandFonts.h
  DesignSystem/Brand/BrandFonts.cpp
  DesignSystem/Brand/StewardMarkGeometry.h
  DesignSystem/Brand/StewardMarkGeometry.cpp
  DesignSystem/Brand/MarkPainter.h
  DesignSystem/Brand/MarkPainter.cpp
  DesignSystem/Brand/StewardMarkImage.h
  DesignSystem/Brand/StewardMarkImage.cpp
  DesignSystem/Brand/ProtectionLook.h
  DesignSystem/Brand/ProtectionLook.cpp
  DesignSystem/Brand/SymbolGlyph.h
  DesignSystem/Brand/SymbolGlyph.cpp
  DesignSystem/Brand/MarkItems.h
  DesignSystem/Brand/MarkItems.cpp
  DesignSystem/Brand/IntroItems.h
  DesignSystem/Brand/IntroItems.cpp
  DesignSystem/Brand/SVGPath.h
  DesignSystem/Brand/SVGPath.cpp
  DesignSystem/Brand/StewardWordmark.h
  DesignSystem/Brand/StewardWordmark.cpp
  DesignSystem/Brand/WordmarkPath.cpp
  DesignSystem/Brand/NavIcons.h
  DesignSystem/Brand/NavIcons.cpp)
list(APPEND STEWARD_QML_FILES
  DesignSystem/Brand/StewardMarkView.qml
  DesignSystem/Brand/StewardMarkIntro.qml
  DesignSystem/Brand/StewardMarkIntroPlayer.qml
  DesignSystem/Brand/StewardIntroVideo.qml
  DesignSystem/Brand/SD3ProgressMark.qml
  DesignSystem/Brand/StewardWordmark.qml
  DesignSystem/Brand/BrandGallery.qml)
