# The hostile caller: a bounded random run over every BLAS and CBLAS routine
# and spelling and every vector function, spelling and mode (see
# hostile_driver.cpp), in fresh processes: one and several threads, and the
# older kernel sets and vector columns forced.  Each run prints its seed;
# ZARN_HOSTILE_SEED=<seed> replays it.  About 6 s per run (the sanitizer
# build does fewer calls in the same time).
add_executable(hostile_driver ${CMAKE_CURRENT_LIST_DIR}/hostile_driver.cpp)
target_link_libraries(hostile_driver PRIVATE jzarn_static)
target_include_directories(hostile_driver PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/include)
# name | environment (comma-separated)
set(hostile_runs
  "one_thread|ZARN_NUM_THREADS=1"
  "four_threads|ZARN_NUM_THREADS=4"
  "ssse3_set_baseline_columns|ZARN_NUM_THREADS=4,ZARN_DEBUG_CPU_TYPE=2,ZARN_VOR_PROCESSOR_IDX=0"
  "ssse3_set_reproducible_column|ZARN_NUM_THREADS=3,ZARN_DEBUG_CPU_TYPE=2,ZARN_VOR_PROCESSOR_IDX=1"
  "sse42_set_sse_columns|ZARN_NUM_THREADS=4,ZARN_DEBUG_CPU_TYPE=3,ZARN_VOR_PROCESSOR_IDX=2"
  "sse42_set_ssse3_column|ZARN_NUM_THREADS=2,ZARN_DEBUG_CPU_TYPE=3,ZARN_VOR_PROCESSOR_IDX=3"
  "avx_set_sse41_column|ZARN_NUM_THREADS=4,ZARN_DEBUG_CPU_TYPE=4,ZARN_VOR_PROCESSOR_IDX=4"
  "avx_set_sse42_column|ZARN_NUM_THREADS=4,ZARN_DEBUG_CPU_TYPE=4,ZARN_VOR_PROCESSOR_IDX=5"
  "avx_set_avx_column|ZARN_NUM_THREADS=4,ZARN_DEBUG_CPU_TYPE=4,ZARN_VOR_PROCESSOR_IDX=6"
  "avx2_set_avx2_column|ZARN_NUM_THREADS=4,ZARN_DEBUG_CPU_TYPE=5,ZARN_VOR_PROCESSOR_IDX=7"
)
foreach(run IN LISTS hostile_runs)
  string(REPLACE "|" ";" parts "${run}")
  list(GET parts 0 name)
  list(GET parts 1 env)
  string(REPLACE "," ";" env "${env}")
  add_test(NAME hostile.${name} COMMAND hostile_driver ${name} 6)
  set_tests_properties(hostile.${name} PROPERTIES LABELS hostile TIMEOUT 300 ENVIRONMENT "${env}")
endforeach()
