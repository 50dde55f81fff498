# Processor detection with environment variables set before the process
# starts (the first read of each variable is the real one).  The test
# program checks the type and branch named by ZARN_TEST_EXPECT_*; "native"
# is the type this processor's own features give.
function(zarn_cpu_env_test name)
  cmake_parse_arguments(A "" "" "ENV" ${ARGN})
  add_test(NAME serv.cpu_env.${name}
           COMMAND serv_test_cpu --gtest_filter=CpuProcessEnv.MatchesExpectation)
  set_tests_properties(serv.cpu_env.${name} PROPERTIES LABELS serv TIMEOUT 60
                       ENVIRONMENT "${A_ENV}" FAIL_REGULAR_EXPRESSION "SKIPPED|FAILED")
endfunction()

zarn_cpu_env_test(no_variables ENV "ZARN_TEST_EXPECT_CPU_TYPE=native;ZARN_TEST_EXPECT_CBWR=1")
zarn_cpu_env_test(debug_type_3 ENV "ZARN_DEBUG_CPU_TYPE=3;ZARN_TEST_EXPECT_CPU_TYPE=3")
zarn_cpu_env_test(debug_type_hex_4 ENV "ZARN_DEBUG_CPU_TYPE=0x4;ZARN_TEST_EXPECT_CPU_TYPE=4")
zarn_cpu_env_test(debug_type_unparsable ENV "ZARN_DEBUG_CPU_TYPE=avx;ZARN_TEST_EXPECT_CPU_TYPE=native")
# type 7 is honoured only where the processor has AVX-512
zarn_cpu_env_test(debug_type_7_only_if_runnable ENV "ZARN_DEBUG_CPU_TYPE=7;ZARN_TEST_EXPECT_CPU_TYPE=native")
zarn_cpu_env_test(enable_avx ENV "ZARN_ENABLE_INSTRUCTIONS=AVX;ZARN_TEST_EXPECT_CPU_TYPE=4")
zarn_cpu_env_test(enable_sse4_2 ENV "ZARN_ENABLE_INSTRUCTIONS=SSE4_2;ZARN_TEST_EXPECT_CPU_TYPE=3")
zarn_cpu_env_test(enable_lower_case ENV "ZARN_ENABLE_INSTRUCTIONS=avx2;ZARN_TEST_EXPECT_CPU_TYPE=native")
zarn_cpu_env_test(cbwr_branch_avx ENV "ZARN_CBWR=BRANCH=AVX;ZARN_TEST_EXPECT_CBWR=9;ZARN_TEST_EXPECT_CPU_TYPE=4")
zarn_cpu_env_test(cbwr_compatible ENV "ZARN_CBWR=COMPATIBLE;ZARN_TEST_EXPECT_CBWR=2;ZARN_TEST_EXPECT_CPU_TYPE=native")
zarn_cpu_env_test(cbwr_sse4_2 ENV "ZARN_CBWR=SSE4_2;ZARN_TEST_EXPECT_CBWR=8;ZARN_TEST_EXPECT_CPU_TYPE=3")

# A forced type without a kernel set: message 1213 and exit code 1.
add_test(NAME serv.cpu_env.debug_type_6_exits
         COMMAND ${CMAKE_COMMAND} -E env ZARN_DEBUG_CPU_TYPE=6 ZARN_TEST_EXPECT_CPU_TYPE=0
                 sh -c "$<TARGET_FILE:serv_test_cpu> --gtest_filter=CpuProcessEnv.MatchesExpectation; echo \"exit=$?\"")
set_tests_properties(serv.cpu_env.debug_type_6_exits PROPERTIES LABELS serv TIMEOUT 60
  PASS_REGULAR_EXPRESSION "Velgo ZARN ERROR: CPU 6 is not supported\\.\nexit=1")
