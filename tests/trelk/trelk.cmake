# The bridge program compiles the bridge sources in, so that it can feed
# them a hand-made JNI environment and fail their allocations: every malloc
# of the program goes through __wrap_malloc (test_bridge.cpp).
get_target_property(trelk_bridge_srcs trelk SOURCES)
get_target_property(trelk_bridge_incs trelk INCLUDE_DIRECTORIES)
target_sources(trelk_test_bridge PRIVATE ${trelk_bridge_srcs})
target_include_directories(trelk_test_bridge PRIVATE ${trelk_bridge_incs})
target_link_options(trelk_test_bridge PRIVATE -Wl,--wrap=malloc)

# Inspection of the stand-in runtime's per-thread record from Java
# (tests/java/TrelkProbe.java).  The JVM cannot run under the sanitizers, so
# the sanitizer build has no use for it.
if(NOT ZARN_SANITIZE)
  add_library(trelk_rt_probe SHARED ${CMAKE_CURRENT_LIST_DIR}/probe/trelk_rt_probe.cpp)
  target_include_directories(trelk_rt_probe PRIVATE ${trelk_bridge_incs})
  target_link_libraries(trelk_rt_probe PRIVATE trelk_rt)
  target_link_options(trelk_rt_probe PRIVATE -Wl,--no-undefined)
  # The Java tests' library target is made after this file is read.
  function(trelk_probe_for_java_tests)
    if(TARGET zarn_java_test_libs)
      add_dependencies(zarn_java_test_libs trelk_rt_probe)
    endif()
  endfunction()
  cmake_language(DEFER CALL trelk_probe_for_java_tests)
endif()
