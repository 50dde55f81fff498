# Structure checks that cost nothing: the exported names of libjzarn, and
# no 256/512-bit registers in objects of baseline translation units.
file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/structure/jzarn_objects.txt
     CONTENT "$<JOIN:$<TARGET_OBJECTS:jzarn_obj>,\n>\n")
add_test(NAME structure.exports
         COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/check_exports.sh $<TARGET_FILE:jzarn>)
# The per-set folders compiled beyond the baseline, from the set list.
set(_zarn_wide_set_dirs "")
foreach(_set IN LISTS ZARN_BLAS_SETS)
  if(NOT "${ZARN_ISA_FLAGS_${ZARN_BLAS_SET_ISA_${_set}}}" STREQUAL "")
    list(APPEND _zarn_wide_set_dirs "blas/${_set}")
  endif()
endforeach()
add_test(NAME structure.baseline_isa
         COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/check_baseline_isa.sh
                 ${CMAKE_BINARY_DIR}/structure/jzarn_objects.txt ${_zarn_wide_set_dirs})
set_tests_properties(structure.exports structure.baseline_isa PROPERTIES LABELS structure TIMEOUT 120)
