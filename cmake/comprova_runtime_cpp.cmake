# A program linked with the C++ runtime inside keeps it to itself: it needs
# no shared C++ runtime and exports no symbol of its own runtime, so that a
# C++ library it loads by name brings a runtime of its own that binds nothing
# of the program's; and the project's libraries loaded by name (BIBLIOTEQUES)
# export C names alone. Run after the link:
#   cmake -DPROGRAMA=path -DNM=nm -DBIBLIOTEQUES=paths -P comprova_runtime_cpp.cmake
find_program(READELF readelf REQUIRED)
execute_process(COMMAND ${READELF} -d ${PROGRAMA} OUTPUT_VARIABLE dinamica RESULT_VARIABLE codi)
if(NOT codi EQUAL 0)
  message(FATAL_ERROR "readelf could not read ${PROGRAMA}")
endif()
if(dinamica MATCHES "\\[(libstdc\\+\\+\\.so[^]]*|libgcc_s\\.so[^]]*)\\]")
  message(FATAL_ERROR "${PROGRAMA} carries the C++ runtime inside but needs ${CMAKE_MATCH_1}")
endif()

# The C++ names (and the runtime's C entry points) a shared object defines
# for others to bind to.
function(noms_cpp_exportats objecte sortida)
  execute_process(COMMAND ${NM} -D --defined-only ${objecte} OUTPUT_VARIABLE simbols RESULT_VARIABLE codi)
  if(NOT codi EQUAL 0)
    message(FATAL_ERROR "nm could not read ${objecte}")
  endif()
  string(REGEX MATCHALL " (_Z[^\n]*|__cxa_[^\n]*|__gxx_[^\n]*|_Unwind_[^\n]*)" noms "${simbols}")
  set(${sortida} "${noms}" PARENT_SCOPE)
endfunction()

noms_cpp_exportats(${PROGRAMA} noms)
if(noms)
  message(FATAL_ERROR "${PROGRAMA} carries the C++ runtime inside but exports${noms}")
endif()
foreach(biblioteca IN LISTS BIBLIOTEQUES)
  noms_cpp_exportats(${biblioteca} noms)
  if(noms)
    message(FATAL_ERROR "${biblioteca}, loaded by name, must meet the programs through C functions only, "
                        "but exports${noms}")
  endif()
endforeach()
