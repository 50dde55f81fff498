# Inspection of libjzarn's state from the Java tests (tests/java/ZarnProbe.java):
# a small JNI library linked against the shared libjzarn, so that it sees the
# same library instance as the ZARN class.  The JVM cannot run under the
# sanitizers, so the sanitizer build has no use for it.
if(NOT ZARN_SANITIZE)
  add_library(zarn_probe SHARED ${CMAKE_CURRENT_LIST_DIR}/probe/zarn_probe.cpp)
  get_target_property(zarn_probe_incs jzarn_obj INCLUDE_DIRECTORIES)  # has the JNI headers
  target_include_directories(zarn_probe PRIVATE ${zarn_probe_incs})
  target_link_libraries(zarn_probe PRIVATE jzarn)
  target_link_options(zarn_probe PRIVATE -Wl,--no-undefined)
  # The Java tests' library target is made after this file is read.
  function(zarn_probe_for_java_tests)
    if(TARGET zarn_java_test_libs)
      add_dependencies(zarn_java_test_libs zarn_probe)
    endif()
  endfunction()
  cmake_language(DEFER CALL zarn_probe_for_java_tests)
endif()
