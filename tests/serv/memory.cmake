# High-bandwidth memory path of the memory manager: a stand-in libtessel.so
# in its own folder, found through LD_LIBRARY_PATH by the MemoryTessel cases
# (which skip themselves without ZARN_TEST_TESSEL).
set(zarn_tessel_dir ${CMAKE_BINARY_DIR}/tests/tessel)
add_library(zarn_tessel_stub SHARED ${CMAKE_CURRENT_SOURCE_DIR}/serv/memory_tessel_stub.cpp)
set_target_properties(zarn_tessel_stub PROPERTIES OUTPUT_NAME tessel
                      LIBRARY_OUTPUT_DIRECTORY ${zarn_tessel_dir})
add_dependencies(serv_test_memory_fresh zarn_tessel_stub)
add_test(NAME serv.MemoryTessel.WithStandInLibrary
         COMMAND serv_test_memory_fresh --gtest_filter=MemoryTessel.*)
set_tests_properties(serv.MemoryTessel.WithStandInLibrary PROPERTIES
                     LABELS serv TIMEOUT 120
                     ENVIRONMENT "LD_LIBRARY_PATH=${zarn_tessel_dir};ZARN_TEST_TESSEL=1")
