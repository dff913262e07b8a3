# Small helpers shared by every module's build.

find_package(GTest REQUIRED)
include(GoogleTest)

# steward_add_gtest(NAME SOURCES... LIBS ... [PROPERTIES ...])
# One GoogleTest binary whose cases are registered with ctest one by one.
# A test file may define its own main() (for a QCoreApplication); otherwise
# gtest's main is linked in (a static archive's main is only used when none is
# defined).
function(steward_add_gtest name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;ENVIRONMENT" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  if(NOT ARG_ENVIRONMENT)
    set(ARG_ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_TIMEOUT 60
    # Table rows are named by their generators; no printed parameter bytes.
    NO_PRETTY_VALUES
    PROPERTIES ENVIRONMENT "${ARG_ENVIRONMENT}" TIMEOUT 300)
endfunction()
