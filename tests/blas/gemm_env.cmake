# The matrix multiply with settings read from the environment at first use:
# ZARN_NUM_STRIPES splits C into fixed stripes for every product, and
# ZARN_NUM_THREADS=1 keeps every product on the calling thread.
add_test(NAME blas.gemm_env.stripes_2
         COMMAND blas_test_gemm_driver --gtest_filter=GemmDriver.AllPairsOneAndManyThreads:GemmDriver.ConcurrentCallers)
set_tests_properties(blas.gemm_env.stripes_2 PROPERTIES LABELS blas TIMEOUT 600
                     ENVIRONMENT "ZARN_NUM_STRIPES=2" FAIL_REGULAR_EXPRESSION "FAILED")
add_test(NAME blas.gemm_env.stripes_3
         COMMAND blas_test_gemm_driver --gtest_filter=GemmDriver.AllPairsOneAndManyThreads)
set_tests_properties(blas.gemm_env.stripes_3 PROPERTIES LABELS blas TIMEOUT 600
                     ENVIRONMENT "ZARN_NUM_STRIPES=3;OMP_NUM_THREADS=5" FAIL_REGULAR_EXPRESSION "FAILED")
add_test(NAME blas.gemm_env.one_thread
         COMMAND blas_test_gemm_driver --gtest_filter=GemmDriver.AllPairsOneAndManyThreads:GemmDriver.InsideParallelRegion)
set_tests_properties(blas.gemm_env.one_thread PROPERTIES LABELS blas TIMEOUT 600
                     ENVIRONMENT "ZARN_NUM_THREADS=1" FAIL_REGULAR_EXPRESSION "FAILED")
