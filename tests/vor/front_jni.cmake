# The JNI bridge test compiles against the JNI headers the library uses.
get_target_property(vor_front_jni_incs jzarn_obj INCLUDE_DIRECTORIES)
target_include_directories(vor_test_front_jni PRIVATE ${vor_front_jni_incs})
