# The constant tables of the root, hyperbolic tangent and power kernels are
# generated (tanh polynomials fitted with MPFR): regenerating them must
# reproduce the checked-in source exactly.
add_executable(gen_rootspow_tables ${CMAKE_SOURCE_DIR}/tools/gen_rootspow_tables.cpp)
target_link_libraries(gen_rootspow_tables PRIVATE ${MPFR_LIBRARY} ${GMP_LIBRARY})
add_test(NAME vor.RootsPowTables.Regenerated
         COMMAND bash -c "\"$1\" | diff -u \"$2\" -" _
                 $<TARGET_FILE:gen_rootspow_tables> ${CMAKE_SOURCE_DIR}/vor/gen/rootspow_tables.cpp)
set_tests_properties(vor.RootsPowTables.Regenerated PROPERTIES LABELS vor TIMEOUT 120)

# The double-precision power's accurate-path tables (chained log2 stages
# and 2^(j/128)): the generator checks its own range and exactness claims.
add_executable(gen_pow_tables ${CMAKE_SOURCE_DIR}/tools/gen_pow_tables.cpp)
target_link_libraries(gen_pow_tables PRIVATE ${MPFR_LIBRARY} ${GMP_LIBRARY})
add_test(NAME vor.PowTables.Regenerated
         COMMAND bash -c "\"$1\" | diff -u \"$2\" -" _
                 $<TARGET_FILE:gen_pow_tables> ${CMAKE_SOURCE_DIR}/vor/gen/pow_tables.cpp)
set_tests_properties(vor.PowTables.Regenerated PROPERTIES LABELS vor TIMEOUT 120)
