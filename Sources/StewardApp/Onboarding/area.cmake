# Onboarding and sign-in: the first-run wizard, the terms step and the
# sign-in form, with the install sequence that ends the wizard.
set(STEWARD_WEB_BASE "https://steward.orvalen.app" CACHE STRING
  "The web site the terms of service and privacy policy live under (no trailing slash)")

list(APPEND STEWARD_CORE_SOURCES
  Onboarding/OnboardingRules.cpp
  Onboarding/SignInForm.cpp
  Onboarding/SignInViewPresenter.cpp
  Onboarding/TermsStepPresenter.cpp
  Onboarding/InstallSequence.cpp
  Onboarding/OnboardingViewPresenter.cpp)
set_source_files_properties(Onboarding/TermsStepPresenter.cpp PROPERTIES
  COMPILE_DEFINITIONS "STEWARD_WEB_BASE=\"${STEWARD_WEB_BASE}\"")

list(APPEND STEWARD_QML_FILES
  Onboarding/LabeledField.qml
  Onboarding/StatusLine.qml
  Onboarding/HoursStepper.qml
  Onboarding/SignInView.qml
  Onboarding/TermsStep.qml
  Onboarding/StepFrame.qml
  Onboarding/ButtonRow.qml
  Onboarding/ModeCard.qml
  Onboarding/CategoryRow.qml
  Onboarding/InstallingOverlay.qml
  Onboarding/WelcomeStep.qml
  Onboarding/ModeStep.qml
  Onboarding/PartnerStep.qml
  Onboarding/AccountStep.qml
  Onboarding/EmailStep.qml
  Onboarding/CategoriesStep.qml
  Onboarding/OnboardingView.qml)
