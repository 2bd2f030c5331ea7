# Runs one benchmark program with every case once (the least time each, the
# smaller inputs) and fails when it does not end well or any case reports an
# error; touches MARCA when it passes.
#   cmake -DPROGRAMA=bench_x -DMARCA=file -P executa_rapid.cmake
# The benchmarks that build large inputs take smaller sizes from these.
set(ENV{VX_BENCH_DBF_REGISTRES} 2000)
set(ENV{VX_BENCH_CAPES} 50)
set(ENV{VX_BENCH_FITXERS} 400)
set(ENV{VX_BENCH_MD_CAPES} 50)
set(ENV{VX_BENCH_ARCS} 2000)
set(ENV{VX_BENCH_VXZ_MB} 2)
# One run of each side of a comparison, no warm-up, the smaller inputs.
set(ENV{VX_BENCH_RAPID} 1)
execute_process(
  COMMAND ${PROGRAMA} --benchmark_min_time=0 --benchmark_color=false
  RESULT_VARIABLE codi
  OUTPUT_VARIABLE sortida
  ERROR_VARIABLE sortida)
if(NOT codi EQUAL 0 OR sortida MATCHES "ERROR OCCURRED")
  message(FATAL_ERROR "${PROGRAMA} (exit ${codi}):\n${sortida}")
endif()
file(TOUCH ${MARCA})
