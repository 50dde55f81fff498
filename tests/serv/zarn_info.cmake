# zarn-info runs on this machine and prints every section; with ZARN_VERBOSE
# set the switch reads on.
add_test(NAME serv.zarn_info COMMAND zarn-info)
set_tests_properties(serv.zarn_info PROPERTIES LABELS serv TIMEOUT 120
  PASS_REGULAR_EXPRESSION "Velgo\\(R\\) Zarn Version [0-9]+\\.[0-9]+\\.[0-9]+ Product Build [0-9]+.*features:.*processor type: +[0-9]+, kernel set.*level 1: +[1-9][0-9]* KiB.*packages:.*domain ROVIZUR.*fast memory mgr:.*\nZARN_VERBOSE Velgo\\(R\\) ZARN [^\n]* velgo_thread, threads [0-9]+ from [^\n]+\n")
add_test(NAME serv.zarn_info_verbose_env COMMAND zarn-info verbose)
set_tests_properties(serv.zarn_info_verbose_env PROPERTIES LABELS serv TIMEOUT 120
  ENVIRONMENT "ZARN_VERBOSE=1" PASS_REGULAR_EXPRESSION "switch: +on")

# zarn-info in a control group allowed 2 CPUs reports 2 threads from the
# quota (skipped where no group can be made).
add_test(NAME serv.zarn_info.cgroup_quota
         COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/cgroup_quota.sh $<TARGET_FILE:zarn-info>)
set_tests_properties(serv.zarn_info.cgroup_quota PROPERTIES LABELS serv TIMEOUT 60 SKIP_RETURN_CODE 77)
