# Structure checks that cost nothing: the exported names of libjzarn, and
# no 256/512-bit registers in objects of baseline translation units.
file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/structure/jzarn_objects.txt
     CONTENT "$<JOIN:$<TARGET_OBJECTS:jzarn_obj>,\n>\n")
add_test(NAME structure.exports
         COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/check_exports.sh $<TARGET_FILE:jzarn>)
add_test(NAME structure.baseline_isa
         COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/check_baseline_isa.sh
                 ${CMAKE_BINARY_DIR}/structure/jzarn_objects.txt)
set_tests_properties(structure.exports structure.baseline_isa PROPERTIES LABELS structure TIMEOUT 120)
