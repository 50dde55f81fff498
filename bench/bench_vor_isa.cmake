# The same-instruction-set vector benchmark calls kernel columns through the
# kernel tables, so it links the static archive of libjzarn.  Its compiled-
# loop peers are built by gcc (clang 14 emits no calls of libmvec's AVX-512
# variants): bench_vor_loops.c four times, for AVX-512 and AVX2, with and
# without -ffast-math.  Without gcc the benchmark is not built.
find_program(ZARN_BENCH_GCC NAMES gcc-12 gcc)
if(NOT ZARN_BENCH_GCC)
  message(STATUS "bench_vor_isa: no gcc, not built")
  set_target_properties(bench_vor_isa PROPERTIES EXCLUDE_FROM_ALL ON)
  return()
endif()
set(loops_src ${CMAKE_CURRENT_SOURCE_DIR}/bench_vor_loops.c)
set(loops_objs)
foreach(w z l)
  if(w STREQUAL "z")
    set(isa_flags -mavx512f -mprefer-vector-width=512)
  else()
    set(isa_flags -mavx2 -mfma)
  endif()
  foreach(list fast exact)
    if(list STREQUAL "fast")
      set(list_flags -ffast-math -DZARN_BENCH_LIST=ZARN_BENCH_LOOPS)
    else()
      set(list_flags -fno-math-errno -DZARN_BENCH_LIST=ZARN_BENCH_EXACT_LOOPS)
    endif()
    set(obj ${CMAKE_CURRENT_BINARY_DIR}/bench_vor_loops_${w}_${list}.o)
    add_custom_command(
      OUTPUT ${obj}
      COMMAND ${ZARN_BENCH_GCC} -O3 -fopenmp-simd -fPIE ${isa_flags} ${list_flags} -DZARN_BENCH_W=${w}
              -I${CMAKE_CURRENT_SOURCE_DIR} -c ${loops_src} -o ${obj}
      DEPENDS ${loops_src} ${CMAKE_CURRENT_SOURCE_DIR}/bench_vor_loops.h
      COMMENT "gcc: benchmark loops (${w}, ${list})"
      VERBATIM)
    list(APPEND loops_objs ${obj})
  endforeach()
endforeach()
target_sources(bench_vor_isa PRIVATE ${loops_objs})
set_property(TARGET bench_vor_isa PROPERTY LINK_LIBRARIES jzarn_static OpenMP::OpenMP_CXX ${CMAKE_DL_LIBS} mvec m)
