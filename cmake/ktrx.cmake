# Helpers shared by the folders' build files.
include(GoogleTest)

# ktrx_folder_sources(): adds every .cc of the calling folder that is not a test
# (*_test.cc) to ktrx_objs, and builds the folder's tests into one binary
# <folder>_test linked against the module's internal library and the host.
function(ktrx_folder_sources)
  get_filename_component(folder ${CMAKE_CURRENT_SOURCE_DIR} NAME)
  file(GLOB all CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cc)
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cc)
  set(sources ${all})
  if(tests)
    list(REMOVE_ITEM sources ${tests})
  endif()
  if(sources)
    target_sources(ktrx_objs PRIVATE ${sources})
  endif()
  if(tests)
    ktrx_test(${folder}_test ${tests})
  endif()
endfunction()

# ktrx_add_test(NAME LIBRARY SOURCES...): one test binary linked against LIBRARY
# and the test support, registered with ctest test by test.
function(ktrx_add_test name library)
  add_executable(${name} ${ARGN})
  target_compile_options(${name} PRIVATE ${KTRX_WARNINGS})
  target_link_libraries(${name} PRIVATE ${library} ktrx_testing GTest::gmock GTest::gtest_main)
  add_dependencies(${name} ktrx ktrx-host)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
endfunction()

# ktrx_test(NAME SOURCES...): a test of the module's internals (linked in), with
# the host stand-in.
function(ktrx_test name)
  ktrx_add_test(${name} ktrx_internal ${ARGN})
endfunction()

# ktrx_host_test(NAME SOURCES...): a test of the host stand-in (and of the module
# loaded through its exports).
function(ktrx_host_test name)
  ktrx_add_test(${name} ModuleLib ${ARGN})
endfunction()
