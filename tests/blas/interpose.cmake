# The interposition test loads the shared library itself (not the archive).
target_compile_definitions(blas_test_interpose PRIVATE ZARN_LIB_DIR="$<TARGET_FILE_DIR:jzarn>")
add_dependencies(blas_test_interpose jzarn)
