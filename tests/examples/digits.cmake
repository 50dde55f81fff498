# The digits example (examples/java/DigitsNet.java) on a small fixture, and
# its answers to bad input.
find_package(Java 11 REQUIRED COMPONENTS Runtime)
get_target_property(zarn_jar zarn_java JAR_FILE)
get_target_property(zarn_digits_jar zarn_digits JAR_FILE)
add_test(NAME examples.digits
         COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/digits_test.sh ${Java_JAVA_EXECUTABLE}
                 ${zarn_jar}:${zarn_digits_jar} ${CMAKE_BINARY_DIR}/lib
                 ${CMAKE_CURRENT_LIST_DIR}/digits_fixture.csv.gz)
set_tests_properties(examples.digits PROPERTIES LABELS "examples;java" TIMEOUT 600)
