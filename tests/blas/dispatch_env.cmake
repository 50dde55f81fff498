# Dispatch under forced processor types and reproducibility branches, one
# fresh process per setting: ZARN_DEBUG_CPU_TYPE, ZARN_CBWR -> expected set.
# (Type 7 is left out: resolving it would not run here without AVX-512.)
set(_zarn_dispatch_cases
  "2|OFF|mc" "2|AUTO|cnr_def" "2|COMPATIBLE|cnr_def" "2|SSE2|cnr_def" "2|SSSE3|cnr_def"
  "3|OFF|mc3" "3|AUTO|mc3" "4|OFF|avx" "4|AUTO|avx" "5|OFF|avx2" "5|AUTO|avx2")
foreach(c IN LISTS _zarn_dispatch_cases)
  string(REPLACE "|" ";" f "${c}")
  list(GET f 0 type)
  list(GET f 1 cbwr)
  list(GET f 2 set)
  set(name blas.dispatch_env.type${type}_${cbwr})
  add_test(NAME ${name} COMMAND blas_test_dispatch --gtest_filter=DispatchEnv.SlotsReachExpectedSet)
  # OFF is the branch of an unset variable.
  set(env "ZARN_DEBUG_CPU_TYPE=${type};ZARN_TEST_EXPECT_SET=${set}")
  if(NOT cbwr STREQUAL "OFF")
    list(APPEND env "ZARN_CBWR=${cbwr}")
  endif()
  set_tests_properties(${name} PROPERTIES LABELS blas TIMEOUT 60 ENVIRONMENT "${env}"
    FAIL_REGULAR_EXPRESSION "SKIPPED|FAILED")
endforeach()
# A processor type without a kernel set ends the process with message 1213
# and exit code 1.
add_test(NAME blas.dispatch_env.type6_exits
         COMMAND sh -c "$<TARGET_FILE:blas_test_dispatch> --gtest_filter=DispatchEnv.CallDispatcher 2>&1; echo \"exit=$?\"")
set_tests_properties(blas.dispatch_env.type6_exits PROPERTIES LABELS blas TIMEOUT 60
  ENVIRONMENT "ZARN_DEBUG_CPU_TYPE=6;ZARN_TEST_CALL_DISPATCHER=1"
  PASS_REGULAR_EXPRESSION "CPU 6 is not supported\\.[^\n]*\n(.*\n)*exit=1")
