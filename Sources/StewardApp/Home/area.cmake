# Home: the Home section and the cycle breaker exercise.
list(APPEND STEWARD_CORE_SOURCES
  Home/BreatheGuidePresenter.cpp
  Home/CycleContent.cpp
  Home/CycleFlowPresenter.cpp
  Home/FlowLayout.cpp
  Home/HomePresenter.cpp
  Home/HomeRules.cpp
  Home/MoveStepPresenter.cpp
  Home/NameAndBreathePresenter.cpp
  Home/ReachOutPresenter.cpp
  Home/TruthStepPresenter.cpp)

list(APPEND STEWARD_UI_SOURCES
  Home/Ui/Clipboard.h
  Home/Ui/Clipboard.cpp
  Home/Ui/FlowBox.h
  Home/Ui/FlowBox.cpp)
include_directories(${CMAKE_CURRENT_LIST_DIR} ${CMAKE_CURRENT_LIST_DIR}/Ui
  ${CMAKE_CURRENT_LIST_DIR}/..)
list(APPEND STEWARD_QML_FILES
  Home/HomeSlot.qml
  Home/HomeView.qml
  Home/CycleFlow.qml
  Home/StepTitle.qml
  Home/Chip.qml
  Home/WellEditor.qml
  Home/NameAndBreathe.qml
  Home/BreatheGuide.qml
  Home/TruthStep.qml
  Home/MoveStep.qml
  Home/ReachOutStep.qml)
