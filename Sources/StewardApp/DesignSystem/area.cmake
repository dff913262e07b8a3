# The design system: tokens, type scale, motion, symbols and the SD2/SD3 components.

list(APPEND STEWARD_UI_SOURCES
  DesignSystem/Tokens.h
  DesignSystem/Tokens.cpp)
list(APPEND STEWARD_UI_SOURCES
  DesignSystem/Type.h
  DesignSystem/Type.cpp
  DesignSystem/Symbols.h
  DesignSystem/Symbols.cpp
  DesignSystem/Kinds.h
  DesignSystem/Kinds.cpp
  DesignSystem/Surfaces.h
  DesignSystem/Surfaces.cpp
  DesignSystem/CircleImage.h
  DesignSystem/CircleImage.cpp
  DesignSystem/KeyActivation.h
  DesignSystem/KeyActivation.cpp
  DesignSystem/FocusInView.h
  DesignSystem/FocusInView.cpp
  DesignSystem/ScrollArea.h
  DesignSystem/KeyScroll.h
  DesignSystem/KeyScroll.cpp
  DesignSystem/TabLeavesEditor.h
  DesignSystem/TabLeavesEditor.cpp
  DesignSystem/Announcement.h
  DesignSystem/Announcement.cpp
  DesignSystem/AccessibleState.h
  DesignSystem/AccessibleState.cpp
  DesignSystem/ToolkitDialog.h
  DesignSystem/ToolkitDialog.cpp)
list(APPEND STEWARD_QML_FILES
  DesignSystem/SymbolIcon.qml
  DesignSystem/SD3/SD3Text.qml
  DesignSystem/SD3/SD3PressStyle.qml
  DesignSystem/SD3/SD3FocusRing.qml
  DesignSystem/SD3/SD3Appear.qml
  DesignSystem/SD3/SD3Glass.qml
  DesignSystem/SD3/SD3GlowBackdrop.qml
  DesignSystem/SD3/SD3Card.qml
  DesignSystem/SD3/SD3StatCard.qml
  DesignSystem/SD3/SD3BigButton.qml
  DesignSystem/SD3/SD3Button.qml
  DesignSystem/SD3/SD3Avatar.qml
  DesignSystem/SD3/SD3PageHeader.qml
  DesignSystem/SD3/SD3Page.qml
  DesignSystem/SD3/SD3List.qml
  DesignSystem/SD3/SD3Row.qml
  DesignSystem/SD3/SD3State.qml
  DesignSystem/SD3/SD3Switch.qml
  DesignSystem/SD3/SD3TextField.qml
  DesignSystem/SD3/SD3Panel.qml
  DesignSystem/SD3/SD3PillTabs.qml)
list(APPEND STEWARD_QML_FILES
  DesignSystem/Gallery/Gallery.qml
  DesignSystem/Gallery/GallerySection.qml
  DesignSystem/Gallery/GallerySample.qml
  DesignSystem/Gallery/Swatch.qml
  DesignSystem/Gallery/GalleryPageSD3Foundations.qml
  DesignSystem/Gallery/GalleryPageSD3Cards.qml
  DesignSystem/Gallery/GalleryPageSD3Lists.qml
  DesignSystem/Gallery/GalleryPageSD3Controls.qml
  DesignSystem/Gallery/GalleryPageSD2Containers.qml
  DesignSystem/Gallery/GalleryPageSD2Selection.qml)

# The gallery renderer (scripts/gallery).
qt_add_executable(steward-gallery DesignSystem/Gallery/gallery_main.cpp)
target_link_libraries(steward-gallery PRIVATE StewardUi Qt6::Quick Qt6::Qml)
list(APPEND STEWARD_QML_FILES
  DesignSystem/SD2/SD2Pill.qml
  DesignSystem/SD2/SD2Button.qml
  DesignSystem/SD2/SD2Card.qml
  DesignSystem/SD2/SD2Avatar.qml
  DesignSystem/SD2/SD2Divider.qml
  DesignSystem/SD2/SD2Row.qml
  DesignSystem/SD2/SD2RowGroup.qml
  DesignSystem/SD2/SD2SelectionIndicator.qml
  DesignSystem/SD2/SD2SegmentedPicker.qml
  DesignSystem/SD2/SD2Dropdown.qml
  DesignSystem/SD2/SD2DashedCard.qml
  DesignSystem/SD2/SD2Spinner.qml)
