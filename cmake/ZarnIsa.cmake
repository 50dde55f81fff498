# Per-instruction-set compilation.
#
# Generic code is compiled for baseline x86-64 only.  A translation unit is
# compiled for one instruction set when
#   - it lives in blas/<set>/ (the sets and their instruction sets are listed
#     in blas/kernel_sets.h), or
#   - its file name ends in .<isa>.cpp, with <isa> one of the keys below
#     (e.g. vor/exp/exp.avx2.cpp).
# Such a unit must keep its code in its own namespace (or internal linkage)
# so that the linker can never merge it into code that runs on an older
# processor.

set(ZARN_ISA_FLAGS_sse2   "")
set(ZARN_ISA_FLAGS_sse3   "-msse3")
set(ZARN_ISA_FLAGS_ssse3  "-mssse3")
set(ZARN_ISA_FLAGS_sse41  "-msse4.1")
set(ZARN_ISA_FLAGS_sse42  "-msse4.2;-mpopcnt")
set(ZARN_ISA_FLAGS_avx    "-mavx")
set(ZARN_ISA_FLAGS_avx2   "-mavx2;-mfma")
set(ZARN_ISA_FLAGS_avx512 "-mavx512f;-mavx512dq;-mavx512bw;-mavx512vl;-mavx2;-mfma")

# The BLAS kernel sets and the instruction set of each, read from their one
# list (blas/kernel_sets.h): ZARN_BLAS_SETS and ZARN_BLAS_SET_ISA_<set>.
set(_zarn_set_list "${CMAKE_SOURCE_DIR}/blas/kernel_sets.h")
set_property(DIRECTORY "${CMAKE_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${_zarn_set_list}")
file(READ "${_zarn_set_list}" _zarn_set_text)
string(REGEX MATCHALL "\n *X\\(Z, [a-z0-9_]+, [a-z0-9]+," _zarn_set_lines "${_zarn_set_text}")
set(ZARN_BLAS_SETS "")
foreach(_line IN LISTS _zarn_set_lines)
  string(REGEX MATCH "X\\(Z, ([a-z0-9_]+), ([a-z0-9]+)," _m "${_line}")
  list(APPEND ZARN_BLAS_SETS "${CMAKE_MATCH_1}")
  set(ZARN_BLAS_SET_ISA_${CMAKE_MATCH_1} "${CMAKE_MATCH_2}")
endforeach()
if(NOT ZARN_BLAS_SETS)
  message(FATAL_ERROR "no kernel set read from ${_zarn_set_list}")
endif()
list(JOIN ZARN_BLAS_SETS "|" ZARN_BLAS_SETS_REGEX)

# zarn_isa_of(<file> <outvar>): the instruction set a source file is built for
function(zarn_isa_of file out)
  set(isa "")
  get_filename_component(name "${file}" NAME)
  if(name MATCHES "\\.(sse2|sse3|ssse3|sse41|sse42|avx|avx2|avx512)\\.(cpp|c)$")
    set(isa "${CMAKE_MATCH_1}")
  else()
    file(RELATIVE_PATH rel "${CMAKE_SOURCE_DIR}" "${file}")
    if(rel MATCHES "^blas/(${ZARN_BLAS_SETS_REGEX})/")
      set(isa "${ZARN_BLAS_SET_ISA_${CMAKE_MATCH_1}}")
    endif()
  endif()
  set(${out} "${isa}" PARENT_SCOPE)
endfunction()

# zarn_add_sources(<target> <files...>): add sources with their ISA flags
function(zarn_add_sources target)
  foreach(f IN LISTS ARGN)
    get_filename_component(abs "${f}" ABSOLUTE)
    zarn_isa_of("${abs}" isa)
    if(NOT isa STREQUAL "")
      set_source_files_properties("${abs}" TARGET_DIRECTORY ${target}
        PROPERTIES COMPILE_OPTIONS "${ZARN_ISA_FLAGS_${isa}}")
    endif()
    target_sources(${target} PRIVATE "${abs}")
  endforeach()
endfunction()

# zarn_glob_sources(<target> <dir>): every .cpp/.c under dir
function(zarn_glob_sources target dir)
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS "${dir}/*.cpp" "${dir}/*.c")
  zarn_add_sources(${target} ${srcs})
endfunction()
