# cmake -DBUILD_DIR=build -DWORK_DIR=dir -DSOURCE_DIR=src -P check_install.cmake
# Installs BUILD_DIR into WORK_DIR/prefix, then uses what was installed: the
# installed ktrx-host writes a demo root (the module and the product's files are
# found from where they were installed) and lists the module's services, and a
# project finds the package.
file(REMOVE_RECURSE ${WORK_DIR})
set(prefix ${WORK_DIR}/prefix)

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    string(REPLACE ";" " " cmd "${ARGN}")
    message(FATAL_ERROR "${cmd} failed (${rc}):\n${out}\n${err}")
  endif()
  set(out "${out}" PARENT_SCOPE)
endfunction()

run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})
foreach(f bin/ktrx-host include/ktrx/module.h include/ktrx/host/module_lib.h)
  if(NOT EXISTS ${prefix}/${f})
    message(FATAL_ERROR "not installed: ${f}")
  endif()
endforeach()
file(GLOB_RECURSE module ${prefix}/*/libktrx.so)
file(GLOB_RECURSE modulelib ${prefix}/*/libModuleLib.so)
file(GLOB_RECURSE config ${prefix}/*/ktrxConfig.cmake)
if(NOT module OR NOT modulelib OR NOT config)
  message(FATAL_ERROR "not installed: libktrx.so, libModuleLib.so or the CMake package")
endif()

# Nothing of the build tree may be used: no environment pointing at it.
unset(ENV{KTRX_MODULE})
unset(ENV{KTRX_APPFILES})
run(${prefix}/bin/ktrx-host init-demo ${WORK_DIR}/root --companies 1)
if(NOT EXISTS ${WORK_DIR}/root/Configs/KTRXDB.xml)
  message(FATAL_ERROR "the installed host did not copy the product's files into the root")
endif()
run(${prefix}/bin/ktrx-host services --root ${WORK_DIR}/root)
if(NOT out MATCHES "KTRXServiceRegistry.svr")
  message(FATAL_ERROR "the installed host did not list the module's services:\n${out}")
endif()

run(${CMAKE_COMMAND} -S ${SOURCE_DIR}/cmake/install-consumer -B ${WORK_DIR}/consumer
    -DCMAKE_PREFIX_PATH=${prefix})
file(REMOVE_RECURSE ${WORK_DIR})
