# The column a process gets from ZARN_VOR_PROCESSOR_IDX and the
# reproducibility branch (ZARN_CBWR, or a branch the test sets through
# zarn_serv_cbwr_set before the first detection: ZARN_TEST_CBWR_SET): one fresh process per value (the
# processor index is detected once).
# Each case: name | variables (comma-separated) | expected column (see
# test_front_cpu.cpp).
set(vor_front_cpu_cases
  "override_0|ZARN_VOR_PROCESSOR_IDX=0|0"
  "override_1|ZARN_VOR_PROCESSOR_IDX=1|1"
  "override_2|ZARN_VOR_PROCESSOR_IDX=2|2"
  "override_3|ZARN_VOR_PROCESSOR_IDX=3|if-supported:3"
  "override_4|ZARN_VOR_PROCESSOR_IDX=4|if-supported:4"
  "override_5|ZARN_VOR_PROCESSOR_IDX=5|if-supported:5"
  "override_6|ZARN_VOR_PROCESSOR_IDX=6|if-supported:6"
  "override_7|ZARN_VOR_PROCESSOR_IDX=7|if-supported:7"
  "override_9|ZARN_VOR_PROCESSOR_IDX=9|if-supported:9"
  "override_unused_8|ZARN_VOR_PROCESSOR_IDX=8|auto"
  "override_10|ZARN_VOR_PROCESSOR_IDX=10|auto"
  "override_two_digits_05|ZARN_VOR_PROCESSOR_IDX=05|5"
  "override_digit_then_text|ZARN_VOR_PROCESSOR_IDX=1x|1"
  "override_text|ZARN_VOR_PROCESSOR_IDX=L9|auto"
  "override_empty|ZARN_VOR_PROCESSOR_IDX=|auto"
  "override_wins_over_branch|ZARN_VOR_PROCESSOR_IDX=2,ZARN_CBWR=AVX2|2"
  "branch_ssse3|ZARN_CBWR=SSSE3|if-supported:3"
  "branch_sse4_1|ZARN_CBWR=SSE4_1|if-supported:4"
  "branch_set_avx|ZARN_TEST_CBWR_SET=9|if-supported:6"
  "branch_sse4_2|ZARN_CBWR=SSE4_2|if-supported:5"
  "branch_avx|ZARN_CBWR=AVX|if-supported:6"
  "branch_auto|ZARN_CBWR=AUTO|auto"
)
foreach(case IN LISTS vor_front_cpu_cases)
  string(REPLACE "|" ";" parts "${case}")
  list(GET parts 0 name)
  list(GET parts 1 env)
  list(GET parts 2 expect)
  string(REPLACE "," ";" env "${env}")
  add_test(NAME vor.VorProcessorIndex.env_${name}
           COMMAND vor_test_front_cpu --gtest_filter=VorProcessorIndex.FromEnvironment)
  set_tests_properties(vor.VorProcessorIndex.env_${name} PROPERTIES LABELS vor TIMEOUT 60
                       ENVIRONMENT "${env};ZARN_TEST_EXPECT_IDX=${expect}")
endforeach()
