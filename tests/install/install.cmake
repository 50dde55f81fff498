# Installation into a temporary prefix, then a C program built there with
# pkg-config and with find_package(Zarn), and a Java program against the
# installed jar.
find_package(Java 11 REQUIRED COMPONENTS Runtime Development)
add_test(NAME install.prefix
         COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/install_test.sh ${CMAKE_BINARY_DIR} ${CMAKE_SOURCE_DIR}
                 ${Java_JAVA_EXECUTABLE} ${Java_JAVAC_EXECUTABLE})
set_tests_properties(install.prefix PROPERTIES LABELS install TIMEOUT 600)
