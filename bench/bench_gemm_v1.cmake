# The older-generation GEMM benchmark forces kernel sets through internal
# hooks, so it links the static archive of libjzarn instead of the library.
set_property(TARGET bench_gemm_v1 PROPERTY LINK_LIBRARIES jzarn_static OpenMP::OpenMP_CXX ${CMAKE_DL_LIBS})
