# zandrel_add_test(name SOURCES ... LIBS ...): one GoogleTest executable,
# its cases discovered by CTest (under Wine through the emulator on Windows).
include(GoogleTest)

# GoogleTest is built from Debian's sources with each build's own compiler
# (the cross build cannot link the system's prebuilt library).
find_path(ZANDREL_GTEST_SOURCE_DIR CMakeLists.txt
  HINTS /usr/src/googletest/googletest /usr/src/gtest
  NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
if(NOT ZANDREL_GTEST_SOURCE_DIR)
  message(FATAL_ERROR "GoogleTest sources not found in /usr/src/googletest "
                      "(package googletest): run tools/setup.sh")
endif()
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
add_subdirectory(${ZANDREL_GTEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/googletest
                 EXCLUDE_FROM_ALL SYSTEM)

# Node.js runs the whole-program tests and the TLS test's servers; a build
# without it would silently test less, so it is required.
find_program(ZANDREL_NODE node NO_CMAKE_FIND_ROOT_PATH)
if(NOT ZANDREL_NODE)
  message(FATAL_ERROR "node not found: the whole-program and TLS tests need "
                      "Node.js: run tools/setup.sh")
endif()

set(ZANDREL_TEST_TIMEOUT 120)

# RESOURCE_LOCK names a resource its cases must not share with any other
# running case; ENVIRONMENT lists NAME=value settings its cases run with.
function(zandrel_add_test name)
  cmake_parse_arguments(T "" "RESOURCE_LOCK" "SOURCES;LIBS;ENVIRONMENT" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest_main)
  set(_properties TIMEOUT ${ZANDREL_TEST_TIMEOUT})
  if(T_RESOURCE_LOCK)
    list(APPEND _properties RESOURCE_LOCK ${T_RESOURCE_LOCK})
  endif()
  if(T_ENVIRONMENT)
    list(APPEND _properties ENVIRONMENT "${T_ENVIRONMENT}")
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES ${_properties})
endfunction()
