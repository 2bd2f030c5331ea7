# A program linked with the C++ runtime inside must not load the shared one
# as well (through a C++ library it needs or loads, such as PROJ): two
# runtimes in one process. Run after the link: cmake -DPROGRAMA=path -P
# comprova_runtime_cpp.cmake
find_program(READELF readelf REQUIRED)
execute_process(COMMAND ${READELF} -d ${PROGRAMA} OUTPUT_VARIABLE dinamica RESULT_VARIABLE codi)
if(NOT codi EQUAL 0)
  message(FATAL_ERROR "readelf could not read ${PROGRAMA}")
endif()
if(dinamica MATCHES "\\[(libstdc\\+\\+\\.so[^]]*|libproj\\.so[^]]*)\\]")
  message(FATAL_ERROR "${PROGRAMA} carries the C++ runtime inside but needs ${CMAKE_MATCH_1}: "
                      "leave it out of vx_runtime_cpp_dins (tools/CMakeLists.txt)")
endif()
# The geodesic routines load PROJ at their first call, by its name: a program
# that holds the name may load it.
file(STRINGS ${PROGRAMA} proj REGEX "libproj\\.so" LIMIT_COUNT 1)
if(proj)
  message(FATAL_ERROR "${PROGRAMA} carries the C++ runtime inside but may load ${proj}, a C++ library: "
                      "leave it out of vx_runtime_cpp_dins (tools/CMakeLists.txt)")
endif()
