# Writes the CTest file of a test program: one test per suite, run as one
# process (--gtest_filter=SUITE.*). Starting a sanitizer process costs about
# a third of a CPU-second, more than most tests take, so a process per test
# would spend most of the run starting them. And one test, PROGRAM.sencer,
# that runs the whole program in one process in a random order
# (--gtest_shuffle; its seed is printed, --gtest_random_seed=SEED replays
# it): a test that passes only in a process of its own, or only after
# another, fails there. It is given the time of the whole program, and
# started first: it is the longest.
#
#   cmake -DPROGRAMA=EXE -DSORTIDA=FILE -DENTORN=VAR=VALUE -DTEMPS=SECONDS
#         -DTEMPS_SENCER=SECONDS -P registra_conjunts.cmake
#
# A suite named Fill... is the body of a child process that another test
# starts, not a test of its own (a run of the whole program leaves them out).
execute_process(COMMAND ${PROGRAMA} --gtest_list_tests "--gtest_filter=-Fill*.*"
  OUTPUT_VARIABLE llista RESULT_VARIABLE codi TIMEOUT 60)
if(NOT codi EQUAL 0)
  message(FATAL_ERROR "${PROGRAMA} --gtest_list_tests ended with ${codi}")
endif()

set(text "")
set(conjunt "")
string(REPLACE "\n" ";" linies "${llista}")
foreach(linia IN LISTS linies)
  # A suite's line starts at the margin ("Suite." or "Prefix/Suite.", then
  # perhaps a comment); its tests' lines are indented under it.
  if(linia MATCHES "^([^ .#]+)\\.")
    set(conjunt "${CMAKE_MATCH_1}")
    string(APPEND text
      "add_test([==[${conjunt}]==] [==[${PROGRAMA}]==] [==[--gtest_filter=${conjunt}.*]==])\n"
      "set_tests_properties([==[${conjunt}]==] PROPERTIES ENVIRONMENT [==[${ENTORN}]==] TIMEOUT ${TEMPS})\n")
  endif()
endforeach()
if(text STREQUAL "")
  message(FATAL_ERROR "${PROGRAMA} lists no test")
endif()
if(NOT DEFINED TEMPS_SENCER)
  set(TEMPS_SENCER 1800)
endif()
# The suites' runs look for leaks at the end of every process, the test
# program's and each tool's it starts; the whole run is there for what one
# test leaves to another, and without that search it costs about half.
get_filename_component(programa "${PROGRAMA}" NAME)
string(APPEND text
  "add_test([==[${programa}.sencer]==] [==[${PROGRAMA}]==] --gtest_shuffle)\n"
  "set_tests_properties([==[${programa}.sencer]==] PROPERTIES ENVIRONMENT [==[${ENTORN}]==] "
  "ENVIRONMENT_MODIFICATION [==[ASAN_OPTIONS=string_prepend:detect_leaks=0:]==] "
  "TIMEOUT ${TEMPS_SENCER} COST 1000000 LABELS sencer)\n")
# Rewritten only when it changes, so CTest and the build see no new file
# after a link that changed no suite.
file(CONFIGURE OUTPUT ${SORTIDA} CONTENT "${text}" @ONLY)
