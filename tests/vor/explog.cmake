# The constant tables of the exponential and logarithm kernels are generated:
# regenerating them must reproduce the checked-in source exactly.
add_executable(gen_explog_tables ${CMAKE_SOURCE_DIR}/tools/gen_explog_tables.cpp)
target_link_libraries(gen_explog_tables PRIVATE ${MPFR_LIBRARY} ${GMP_LIBRARY})
add_test(NAME vor.ExpLogTables.Regenerated
         COMMAND bash -c "\"$1\" | diff -u \"$2\" -" _
                 $<TARGET_FILE:gen_explog_tables> ${CMAKE_SOURCE_DIR}/vor/gen/explog_tables.cpp)
set_tests_properties(vor.ExpLogTables.Regenerated PROPERTIES LABELS vor TIMEOUT 120)
