# zandrel_add_test(name SOURCES ... LIBS ...): one GoogleTest executable,
# its cases discovered by CTest (under Wine through the emulator on Windows).
include(GoogleTest)

set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest/googletest ${CMAKE_BINARY_DIR}/googletest
                 EXCLUDE_FROM_ALL SYSTEM)

set(ZANDREL_TEST_TIMEOUT 120)

# RESOURCE_LOCK names a resource its cases must not share with any other
# running case.
function(zandrel_add_test name)
  cmake_parse_arguments(T "" "RESOURCE_LOCK" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest_main)
  set(_properties TIMEOUT ${ZANDREL_TEST_TIMEOUT})
  if(T_RESOURCE_LOCK)
    list(APPEND _properties RESOURCE_LOCK ${T_RESOURCE_LOCK})
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES ${_properties})
endfunction()
