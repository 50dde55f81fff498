# Thread control with environment variables set before the process starts
# (the first read of each variable is the real one).  The test program checks
# the counts named by ZARN_TEST_EXPECT_*.
function(zarn_threads_env_test name)
  cmake_parse_arguments(A "" "" "ENV" ${ARGN})
  add_test(NAME serv.threads_env.${name}
           COMMAND serv_test_threads --gtest_filter=ThreadsProcessEnv.MatchesExpectation)
  set_tests_properties(serv.threads_env.${name} PROPERTIES LABELS serv TIMEOUT 60
                       ENVIRONMENT "${A_ENV}" FAIL_REGULAR_EXPRESSION "SKIPPED|FAILED")
endfunction()

zarn_threads_env_test(dynamic_limits_to_cores
  ENV "ZARN_TEST_PHYSICAL=8;ZARN_TEST_OMP_DEFAULT=16;ZARN_TEST_EXPECT_MAX_THREADS=8;ZARN_TEST_EXPECT_DYNAMIC=1")
zarn_threads_env_test(dynamic_false
  ENV "ZARN_DYNAMIC=FALSE;ZARN_TEST_PHYSICAL=8;ZARN_TEST_OMP_DEFAULT=16;ZARN_TEST_EXPECT_MAX_THREADS=16;ZARN_TEST_EXPECT_DYNAMIC=0")
zarn_threads_env_test(num_threads_non_digit
  ENV "ZARN_NUM_THREADS=4x;ZARN_TEST_EXPECT_MAX_THREADS=1")
zarn_threads_env_test(num_threads_zero_ignored
  ENV "ZARN_NUM_THREADS=0;ZARN_DYNAMIC=FALSE;ZARN_TEST_OMP_DEFAULT=5;ZARN_TEST_EXPECT_MAX_THREADS=5")
zarn_threads_env_test(domain_blas
  ENV "ZARN_NUM_THREADS=6;ZARN_DOMAIN_NUM_THREADS=ZARN_DOMAIN_BLAS=3;ZARN_TEST_PHYSICAL=8;ZARN_TEST_EXPECT_MAX_THREADS=6;ZARN_TEST_EXPECT_BLAS_THREADS=3")
zarn_threads_env_test(mpi_thread_level_1
  ENV "MPI_LOCALNRANKS=4;VX_MPI_THREAD_LEVEL=1;ZARN_TEST_PHYSICAL=16;ZARN_TEST_OMP_DEFAULT=16;ZARN_TEST_EXPECT_MAX_THREADS=4")
zarn_threads_env_test(mpi_no_thread_level
  ENV "MPI_LOCALNRANKS=4;ZARN_TEST_PHYSICAL=16;ZARN_TEST_OMP_DEFAULT=16;ZARN_TEST_EXPECT_MAX_THREADS=1")
zarn_threads_env_test(mpi_pin_mapping
  ENV "VX_MPI_PIN_MAPPING=2:0 1;VX_MPI_THREAD_LEVEL=1;ZARN_TEST_PHYSICAL=16;ZARN_TEST_OMP_DEFAULT=16;ZARN_TEST_EXPECT_MAX_THREADS=8")
zarn_threads_env_test(mpi_with_omp_num_threads
  ENV "MPI_LOCALNRANKS=4;OMP_NUM_THREADS=16;ZARN_TEST_PHYSICAL=16;ZARN_TEST_EXPECT_MAX_THREADS=16")
