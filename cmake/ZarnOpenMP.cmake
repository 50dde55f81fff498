# The OpenMP runtime the libraries link and ship.
#
# LLVM 14's libomp (clang-14's own) frees its table of threads when the
# table grows, while threads of other teams may still be reading it through
# the old pointer.  The table grows whenever the threads alive pass its
# size (four a processor at start): application threads that call us at
# the same time each keep a team of their own, so a JVM with a few busy
# threads gets there, and one of its threads then reads freed memory (seen
# as a rare crash of concurrent GEMM callers).  LLVM 16's runtime keeps the
# old tables; it has the same interface and the same library name
# (libomp.so.5).  scripts/deps.sh unpacks it from Debian's package into
# .deps/ (it cannot be installed beside clang-14's own); we compile against
# clang-14's omp.h, link that runtime, copy it to lib/omp/ of the build and
# install it in lib/zarn/, where libjzarn's run path finds it.
#
# ZARN_OPENMP_RUNTIME names another libomp.so.5 to ship; empty: the
# compiler's own runtime, linked from where it lies.  ZARN_OPENMP_SHIPPED is
# the build's copy of the shipped runtime, empty when none is shipped.
set(ZARN_OPENMP_RUNTIME "${CMAKE_SOURCE_DIR}/.deps/libomp5-16/usr/lib/llvm-16/lib/libomp.so.5"
    CACHE FILEPATH "libomp.so.5 to link and ship instead of the compiler's (empty: the compiler's)")
set(zarn_openmp_copy ${CMAKE_BINARY_DIR}/lib/omp/libomp.so.5)
set(ZARN_OPENMP_SHIPPED "")
if(ZARN_OPENMP_RUNTIME AND EXISTS "${ZARN_OPENMP_RUNTIME}")
  configure_file(${ZARN_OPENMP_RUNTIME} ${zarn_openmp_copy} COPYONLY)
  set(OpenMP_omp_LIBRARY ${zarn_openmp_copy} CACHE FILEPATH "" FORCE)
  set(ZARN_OPENMP_SHIPPED ${zarn_openmp_copy})
  message(STATUS "OpenMP runtime: ${ZARN_OPENMP_RUNTIME}, shipped in lib/omp")
else()
  # a copy shipped by an earlier configuration of this build is not the
  # compiler's runtime: detect that one again
  if(OpenMP_omp_LIBRARY STREQUAL "${zarn_openmp_copy}")
    unset(OpenMP_omp_LIBRARY CACHE)
    unset(OpenMP_CXX_FLAGS CACHE)
    unset(OpenMP_CXX_LIB_NAMES CACHE)
  endif()
  message(WARNING "OpenMP runtime: ${ZARN_OPENMP_RUNTIME} not found (run scripts/deps.sh); "
                  "linking the compiler's own, whose thread table is not safe to grow while "
                  "several application threads call the library at once")
endif()

find_package(OpenMP REQUIRED COMPONENTS CXX)
