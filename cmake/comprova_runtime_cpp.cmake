# A program linked with the C++ runtime inside must not load the shared one
# as well (through a C++ library it needs, such as PROJ): two runtimes in one
# process. Run after the link: cmake -DPROGRAMA=path -P comprova_runtime_cpp.cmake
find_program(READELF readelf REQUIRED)
execute_process(COMMAND ${READELF} -d ${PROGRAMA} OUTPUT_VARIABLE dinamica RESULT_VARIABLE codi)
if(NOT codi EQUAL 0)
  message(FATAL_ERROR "readelf could not read ${PROGRAMA}")
endif()
if(dinamica MATCHES "\\[(libstdc\\+\\+\\.so[^]]*|libproj\\.so[^]]*)\\]")
  message(FATAL_ERROR "${PROGRAMA} carries the C++ runtime inside but needs ${CMAKE_MATCH_1}: "
                      "leave it out of vx_runtime_cpp_dins (tools/CMakeLists.txt)")
endif()
