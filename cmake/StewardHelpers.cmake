# Small helpers shared by every module's build.

find_package(GTest REQUIRED)
set(STEWARD_GTEST_ADD_TESTS ${CMAKE_CURRENT_LIST_DIR}/StewardGTestAddTests.cmake)

# steward_discover_gtests(TARGET [PROPERTIES ...])
# Registers each case of a GoogleTest binary with ctest: after every build of
# TARGET its cases are listed (StewardGTestAddTests.cmake) into a file ctest
# reads, each with the PROPERTIES given. Table rows are named by their name
# generator, or by their printed value when that is a plain word; a
# parameter's raw bytes never reach a test's name.
function(steward_discover_gtests target)
  cmake_parse_arguments(ARG "" "" "PROPERTIES" ${ARGN})
  set(base "${CMAKE_CURRENT_BINARY_DIR}/${target}")
  set(tests_file "${base}_tests.cmake")
  add_custom_command(TARGET ${target} POST_BUILD
    BYPRODUCTS "${tests_file}"
    COMMAND "${CMAKE_COMMAND}"
      -D "TEST_EXECUTABLE=$<TARGET_FILE:${target}>"
      -D "TEST_WORKING_DIR=${CMAKE_CURRENT_BINARY_DIR}"
      -D "TEST_PROPERTIES=${ARG_PROPERTIES}"
      -D "NO_PRETTY_VALUES=TRUE"
      -D "TEST_LIST=${target}_TESTS"
      -D "CTEST_FILE=${tests_file}"
      -D "TEST_DISCOVERY_TIMEOUT=60"
      -P "${STEWARD_GTEST_ADD_TESTS}"
    VERBATIM)
  # Before the first build there is nothing to list: ctest says so.
  file(WRITE "${base}_include.cmake"
    "if(EXISTS \"${tests_file}\")\n"
    "  include(\"${tests_file}\")\n"
    "else()\n"
    "  add_test(${target}_NOT_BUILT ${target}_NOT_BUILT)\n"
    "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${base}_include.cmake")
endfunction()

# steward_add_gtest(NAME SOURCES... LIBS ... [PROPERTIES ...])
# One GoogleTest binary whose cases are registered with ctest one by one.
# A test file may define its own main() (for a QCoreApplication); otherwise
# gtest's main is linked in (a static archive's main is only used when none is
# defined).
function(steward_add_gtest name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;ENVIRONMENT" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} StewardTestSupport GTest::gtest GTest::gmock
    GTest::gtest_main)
  if(NOT ARG_ENVIRONMENT)
    set(ARG_ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
  endif()
  steward_discover_gtests(${name} PROPERTIES ENVIRONMENT "${ARG_ENVIRONMENT}" TIMEOUT 300)
endfunction()

# steward_quick_test_main(TARGET NAME)
# Gives a Qt Quick Test runner the shared main (Tests/TestSupport/
# QuickTestMain.cpp), which runs the folder's qml/ tests under NAME; the
# runner's own sources define steward::test::quickTestSetup().
function(steward_quick_test_main target name)
  target_sources(${target} PRIVATE
    ${CMAKE_SOURCE_DIR}/Tests/TestSupport/QuickTestMain.h
    ${CMAKE_SOURCE_DIR}/Tests/TestSupport/QuickTestMain.cpp)
  set_target_properties(${target} PROPERTIES AUTOMOC ON)
  target_link_libraries(${target} PRIVATE StewardTestSupport)
  target_compile_definitions(${target} PRIVATE
    QUICK_TEST_SOURCE_DIR="${CMAKE_CURRENT_SOURCE_DIR}/qml"
    STEWARD_TEST_QML_IMPORTS="${CMAKE_SOURCE_DIR}/Tests/TestSupport/qml"
    STEWARD_QUICK_TEST_NAME="${name}")
endfunction()

# steward_add_qml_tests(NAME SOURCES... [LIBS ...] [ENVIRONMENT ...])
# One Qt Quick Test runner over the Steward QML module for the folder's
# qml/tst_*.qml files, each file its own ctest entry (NAME.<file>), so a
# failure names its component and files run in parallel. SOURCES holds the
# runner's setup (steward::test::quickTestSetup()); the main is shared.
function(steward_add_qml_tests name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;ENVIRONMENT" ${ARGN})
  find_package(Qt6 6.4 REQUIRED COMPONENTS Quick QuickTest)
  add_executable(${name} ${ARG_SOURCES})
  steward_quick_test_main(${name} ${name})
  target_link_libraries(${name} PRIVATE StewardUi Qt6::QuickTest Qt6::Quick Qt6::Qml
    ${ARG_LIBS})
  if(NOT ARG_ENVIRONMENT)
    set(ARG_ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
  endif()
  file(GLOB qml_tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/qml/tst_*.qml)
  foreach(file ${qml_tests})
    get_filename_component(stem ${file} NAME_WE)
    string(REGEX REPLACE "^tst_" "" stem ${stem})
    add_test(NAME ${name}.${stem} COMMAND ${name} -input ${file})
    # A view that cannot make a piece of itself, or reads a name that is not
    # there, only logs it: the test fails on the log line.
    set_tests_properties(${name}.${stem} PROPERTIES
      ENVIRONMENT "${ARG_ENVIRONMENT}" TIMEOUT 300
      FAIL_REGULAR_EXPRESSION "Cannot instantiate bound component|ReferenceError: |TypeError: ")
  endforeach()
endfunction()

# steward_add_protection_qml_tests(NAME): the Qt Quick tests of a protection
# screen's folder, run with the real protection service in a sandbox root and
# the real DNS daemon reading its lists.
function(steward_add_protection_qml_tests name)
  set(support ${CMAKE_SOURCE_DIR}/Tests/TestSupport)
  steward_add_qml_tests(${name}
    SOURCES ${support}/ProtectionQuickTest.cpp ${support}/ProtectionSandbox.h
      ${support}/ProtectionSandbox.cpp
    LIBS StewardTestDns
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;STEWARD_REDUCE_MOTION=1")
  target_compile_definitions(${name} PRIVATE
    STEWARD_TEST_ENGINE_DIR="${STEWARD_ENGINE_STAGE}"
    STEWARD_TEST_DNS_BINARY="$<TARGET_FILE:steward-dns>")
  add_dependencies(${name} steward-engine-tool steward-dns)
endfunction()

# How many times longer a test may take in a sanitizer's build (its code runs
# a few times slower and keeps more memory): the bounds of the long tests and
# the waits of their harnesses (STEWARD_TEST_SLOWDOWN in their environment)
# are scaled by it. Every wait still ends as soon as its condition holds.
if(CMAKE_CXX_FLAGS MATCHES "-fsanitize=")
  set(STEWARD_TEST_SLOWDOWN 3)
else()
  set(STEWARD_TEST_SLOWDOWN 1)
endif()
