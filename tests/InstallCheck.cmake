# cmake -DBUILD=<build dir> -DPREFIX=<empty dir> -P InstallCheck.cmake: installs
# the build into PREFIX and checks that both programs are in PREFIX/bin
# (and those named in MORE, a list, when given).
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD} --prefix ${PREFIX} RESULT_VARIABLE rc OUTPUT_QUIET)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cmake --install failed (${rc})")
endif()
foreach(p kestan kestan-tools ${MORE})
  if(NOT EXISTS ${PREFIX}/bin/${p})
    message(FATAL_ERROR "${PREFIX}/bin/${p} was not installed")
  endif()
endforeach()
execute_process(COMMAND ${PREFIX}/bin/kestan-tools --version OUTPUT_VARIABLE v RESULT_VARIABLE rc)
if(NOT rc EQUAL 0 OR NOT v STREQUAL "kestan-tools ${VERSION}\n")
  message(FATAL_ERROR "installed kestan-tools --version gave '${v}' (${rc})")
endif()
file(REMOVE_RECURSE ${PREFIX})
message(STATUS "installed kestan and kestan-tools")
