# Level-1/level-2 behaviour that depends on the reproducibility branch, in
# fresh processes.
add_test(NAME blas.l12_env.gemv_reproducible_switch
         COMMAND blas_test_l12_kernels --gtest_filter=*GemvReproducibleSwitch*)
set_tests_properties(blas.l12_env.gemv_reproducible_switch PROPERTIES LABELS blas TIMEOUT 120
  ENVIRONMENT "ZARN_CBWR=AUTO" FAIL_REGULAR_EXPRESSION "SKIPPED|FAILED")
add_test(NAME blas.l12_env.ger_serial_under_pinned_branch
         COMMAND blas_test_l12_drivers --gtest_filter=L12DriversEnv.*)
set_tests_properties(blas.l12_env.ger_serial_under_pinned_branch PROPERTIES LABELS blas TIMEOUT 120
  ENVIRONMENT "ZARN_CBWR=SSSE3;ZARN_TEST_PINNED_BRANCH=1" FAIL_REGULAR_EXPRESSION "SKIPPED|FAILED")
