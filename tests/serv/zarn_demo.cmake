# The demo section of zarn-info: every check it makes prints OK at the end of
# its line (FAIL otherwise); the GEMM checks are expected once the CBLAS
# header declares GEMM, as the program then compiles them in.
file(STRINGS ${CMAKE_SOURCE_DIR}/include/zarn_cblas.h zarn_demo_gemm_decl REGEX "cblas_[sd]gemm[ \t]*\\(")
list(LENGTH zarn_demo_gemm_decl zarn_demo_gemm_decls)
set(zarn_demo_gemm "")
if(zarn_demo_gemm_decls GREATER_EQUAL 2)
  set(zarn_demo_gemm "cblas_dgemm [^\n]*naive loop[^\n]*  OK\n.*cblas_sgemm [^\n]*naive loop[^\n]*  OK\n.*")
endif()
add_test(NAME serv.zarn_demo COMMAND zarn-info demo)
set_tests_properties(serv.zarn_demo PROPERTIES LABELS serv TIMEOUT 120
  FAIL_REGULAR_EXPRESSION "FAIL;ERROR: [A-Za-z]+Sanitizer;runtime error:"
  PASS_REGULAR_EXPRESSION "vsAdd exact sums  OK\n.*vsMul [^\n]*  OK\n.*vdExp worst [^\n]*  OK\n.*vdTanh worst [^\n]*  OK\n.*vsLn worst [^\n]*  OK\n.*vsPowx[^\n]*  OK\n.*vmsExp HA:[^\n]*  OK\n.*vmsExp LA:[^\n]*  OK\n.*vmsExp EP:[^\n]*  OK\n.*vorSetMode[^\n]*  OK\n.*status 2 \\(SING\\), errno [^\n]*  OK\n.*status 1  OK\n.*callback called 2 times[^\n]*  OK\n.*cblas_dgemv row-major[^\n]*  OK\n.*cblas_daxpy [^\n]*  OK\n.*cblas_ddot [^\n]*  OK\n.*y untouched after the bad call  OK\n.*${zarn_demo_gemm}demo: all checks passed")
