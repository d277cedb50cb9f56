# Helpers shared by the folders' build files.

# ktrx_test(NAME SOURCES...): one test binary linked against the module's internal
# library and the host stand-in, registered with ctest. The tests know where the
# built module and the source tree are.
function(ktrx_test name)
  add_executable(${name} ${ARGN})
  target_compile_options(${name} PRIVATE ${KTRX_WARNINGS})
  target_link_libraries(${name} PRIVATE ktrx_internal ktrx_testing GTest::gmock GTest::gtest_main)
  add_dependencies(${name} ktrx)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
endfunction()

# ktrx_host_test(NAME SOURCES...): a test of the host stand-in alone.
function(ktrx_host_test name)
  add_executable(${name} ${ARGN})
  target_compile_options(${name} PRIVATE ${KTRX_WARNINGS})
  target_link_libraries(${name} PRIVATE ModuleLib ktrx_testing GTest::gmock GTest::gtest_main)
  add_dependencies(${name} ktrx)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
endfunction()

include(GoogleTest)
