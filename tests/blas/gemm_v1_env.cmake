# The older-generation GEMM with the processor type forced from the
# environment, each setting in a fresh process: types 2 (mc), 3 (mc3), 4
# (avx), and type 2 under a reproducibility branch (the reproducible set).
function(zarn_gemm_v1_env name)
  cmake_parse_arguments(A "" "" "ENV" ${ARGN})
  add_test(NAME blas.gemm_v1_env.${name}
           COMMAND blas_test_gemm_v1 --gtest_filter=GemmV1Env.ForcedProcessorType)
  set_tests_properties(blas.gemm_v1_env.${name} PROPERTIES LABELS blas TIMEOUT 300
                       ENVIRONMENT "${A_ENV}" FAIL_REGULAR_EXPRESSION "SKIPPED|FAILED")
endfunction()

zarn_gemm_v1_env(type_2_mc ENV "ZARN_DEBUG_CPU_TYPE=2;ZARN_TEST_V1_SET=mc")
zarn_gemm_v1_env(type_3_mc3 ENV "ZARN_DEBUG_CPU_TYPE=3;ZARN_TEST_V1_SET=mc3")
zarn_gemm_v1_env(type_4_avx ENV "ZARN_DEBUG_CPU_TYPE=4;ZARN_TEST_V1_SET=avx")
zarn_gemm_v1_env(type_2_auto_cnr_def ENV "ZARN_DEBUG_CPU_TYPE=2;ZARN_CBWR=AUTO;ZARN_TEST_V1_SET=cnr_def")
zarn_gemm_v1_env(type_2_sse2_cnr_def ENV "ZARN_DEBUG_CPU_TYPE=2;ZARN_CBWR=SSE2;ZARN_TEST_V1_SET=cnr_def")

