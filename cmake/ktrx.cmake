# Helpers shared by the folders' build files.

# The warnings of our own code. Targets link ktrx_warnings (PRIVATE); whether
# warnings are errors is up to the build (CMAKE_COMPILE_WARNING_AS_ERROR, set by
# the presets developers and CI use), so a packager's compiler with a new
# warning still builds.
add_library(ktrx_warnings INTERFACE)
target_compile_options(ktrx_warnings INTERFACE -Wall -Wextra -Wno-missing-field-initializers)
# GCC 12 at -O3 reports overlapping copies inside std::string's own
# operator+(const char*, std::string&&) wherever it is inlined, a false report
# fixed in GCC 13: GCC 12 builds without -Wrestrict, later compilers keep it.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  target_compile_options(ktrx_warnings INTERFACE -Wno-restrict)
endif()

# Compile options of code that goes into the module: nothing visible but what is
# marked so, and no unique symbols, so that the module can be unloaded.
add_library(ktrx_module_code INTERFACE)
target_compile_options(ktrx_module_code INTERFACE -fvisibility=hidden -fvisibility-inlines-hidden
  $<$<CXX_COMPILER_ID:GNU>:-fno-gnu-unique>)

if(BUILD_TESTING)
  include(GoogleTest)
endif()

# ktrx_folder_sources([TARGET target] [SLOW filter]): adds every .cc of the
# calling folder that is not a test (*_test.cc) to target (default ktrx_objs),
# and builds the folder's tests into one binary <folder>_test linked against the
# module's internal library and the host. SLOW is a GoogleTest filter
# ("Suite.*:Other.Test") naming the tests that also carry the label "slow".
function(ktrx_folder_sources)
  cmake_parse_arguments(arg "" "TARGET;SLOW" "" ${ARGN})
  if(NOT arg_TARGET)
    set(arg_TARGET ktrx_objs)
  endif()
  get_filename_component(folder ${CMAKE_CURRENT_SOURCE_DIR} NAME)
  file(GLOB all CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cc)
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cc)
  set(sources ${all})
  if(tests)
    list(REMOVE_ITEM sources ${tests})
  endif()
  if(sources)
    target_sources(${arg_TARGET} PRIVATE ${sources})
  endif()
  if(tests)
    ktrx_test(${folder}_test ${tests} LABEL ${folder} SLOW "${arg_SLOW}")
  endif()
endfunction()

# ktrx_add_test(NAME LIBRARY SOURCES... [LABEL label] [SLOW filter]): one test
# binary linked against LIBRARY and the test support, registered with ctest test
# by test. Every test carries LABEL (default: the name without "_test"), the
# folder the binary tests; those SLOW matches also carry "slow". Nothing when
# testing is off.
function(ktrx_add_test name library)
  if(NOT BUILD_TESTING)
    return()
  endif()
  cmake_parse_arguments(arg "" "LABEL;SLOW" "" ${ARGN})
  if(NOT arg_LABEL)
    string(REGEX REPLACE "_test$" "" arg_LABEL ${name})
  endif()
  add_executable(${name} ${arg_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE ktrx_warnings ${library} ktrx_testing GTest::gtest_main)
  add_dependencies(${name} ktrx ktrx-host)
  if(arg_SLOW)
    # The list of slow tests is known only when ctest reads the discovered
    # tests; a file ctest reads after them adds their second label.
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 TEST_FILTER "${arg_SLOW}"
      TEST_LIST ${name}_SLOW PROPERTIES TIMEOUT 300)
    set(labels_file ${CMAKE_CURRENT_BINARY_DIR}/${name}_slow_labels.cmake)
    file(WRITE ${labels_file}
      "foreach(t IN LISTS ${name}_SLOW)\n"
      "  set_tests_properties(\"\${t}\" PROPERTIES LABELS \"${arg_LABEL};slow\")\n"
      "endforeach()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${labels_file})
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 TEST_FILTER "-${arg_SLOW}"
      PROPERTIES TIMEOUT 300 LABELS "${arg_LABEL}")
  else()
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300 LABELS "${arg_LABEL}")
  endif()
endfunction()

# ktrx_test(NAME SOURCES... [LABEL label] [SLOW filter]): a test of the module's
# internals (linked in), with the host stand-in.
function(ktrx_test name)
  ktrx_add_test(${name} ktrx_internal ${ARGN})
endfunction()

# ktrx_host_test(NAME SOURCES... [LABEL label] [SLOW filter]): a test of the host
# stand-in (and of the module loaded through its exports).
function(ktrx_host_test name)
  ktrx_add_test(${name} ModuleLib ${ARGN})
endfunction()
