# What `cmake --install` puts where (GNUInstallDirs): the programs in bin/, the
# module, the host's module library and the libraries beside the module in lib/,
# the contract headers in include/ktrx, the product's files in
# share/ktrx/appfiles, and a CMake package (find_package(ktrx)).
include(CMakePackageConfigHelpers)

set(KTRX_INSTALL_APPFILESDIR ${CMAKE_INSTALL_DATADIR}/ktrx/appfiles)
set(KTRX_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/ktrx)

install(TARGETS ktrx-host RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS ktrx_contract ModuleLib EXPORT ktrxTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
# The module; the libraries it loads from its own folder install beside it
# (install() next to each of them).
install(TARGETS ktrx LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/include/ktrx DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/appfiles/ DESTINATION ${KTRX_INSTALL_APPFILESDIR})

install(EXPORT ktrxTargets NAMESPACE ktrx:: DESTINATION ${KTRX_INSTALL_CMAKEDIR})
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/ktrxConfig.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/ktrxConfig.cmake
  INSTALL_DESTINATION ${KTRX_INSTALL_CMAKEDIR}
  PATH_VARS CMAKE_INSTALL_INCLUDEDIR KTRX_INSTALL_APPFILESDIR)
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/ktrxConfigVersion.cmake
  COMPATIBILITY SameMinorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/ktrxConfig.cmake ${CMAKE_CURRENT_BINARY_DIR}/ktrxConfigVersion.cmake
  DESTINATION ${KTRX_INSTALL_CMAKEDIR})

if(BUILD_TESTING)
  add_test(NAME Install.InstalledTreeRunsAndIsFoundAsAPackage
    COMMAND ${CMAKE_COMMAND} -DBUILD_DIR=${CMAKE_BINARY_DIR} -DWORK_DIR=${CMAKE_BINARY_DIR}/install-test
            -DSOURCE_DIR=${PROJECT_SOURCE_DIR} -P ${PROJECT_SOURCE_DIR}/cmake/check_install.cmake)
  set_tests_properties(Install.InstalledTreeRunsAndIsFoundAsAPackage PROPERTIES LABELS "install;slow")
endif()
