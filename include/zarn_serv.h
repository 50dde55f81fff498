/*
 * zarn_serv.h - service layer of libjzarn: safe strings, messages and error
 * handlers, environment access, locks and cleanup registries, cache sizes,
 * processor detection and reproducibility branch, thread control, memory
 * manager, version, verbose trace and timers.
 *
 * Every function here is exported with C linkage.  Integers are plain C
 * `int` (32-bit) unless the signature says otherwise.
 */
#ifndef ZARN_SERV_H
#define ZARN_SERV_H

#include <stddef.h>
#include <stdint.h>
#include <stdarg.h>
#include <stdio.h>

#if defined(__cplusplus)
extern "C" {
#endif

#ifndef ZARN_API
/* The guard lets a build supply its own export marking before the include; zarn_vor.h has the same
   guarded default, so whichever definition comes first is used by both headers. Default visibility
   keeps a symbol exported even when the library is compiled with -fvisibility=hidden. */
#define ZARN_API __attribute__((visibility("default")))
#endif

/* ------------------------------------------------------------------ */
/* Safe strings and formatted output                                   */
/* ------------------------------------------------------------------ */
enum {
    /* Success is 0, so callers can test for non-zero. The error numbers have gaps (402 and 405 are
       not assigned), so a table indexed by code minus 400 needs empty slots at 2 and 5. */
    ZARN_ESOK = 0,
    ZARN_ESNULLP = 400, /* a required pointer is null              */
    ZARN_ESZEROL = 401, /* a size is zero                          */
    ZARN_ESLEMAX = 403, /* a size exceeds its maximum              */
    ZARN_ESOVRLP = 404, /* source and destination overlap          */
    ZARN_ESNOSPC = 406, /* destination too small for the source    */
    ZARN_ESUNTERM = 407 /* destination not terminated within size  */
};
/* Both limits are plain int constants and are converted to size_t when compared with a size. A
   negative int passed as a size becomes a huge size_t and so lands above either limit. 0x10000000
   is 268435456, or 256 MiB when counted in bytes. */
#define ZARN_RSIZE_MAX_STR 4096
#define ZARN_RSIZE_MAX_MEM 0x10000000

/* A handler returns nothing, so it cannot send a decision back through its result. The string and
   memory setters take this same type, so one function can be installed for both. */
typedef void (*zarn_constraint_handler_t)(const char *msg, void *ptr, int code);

ZARN_API size_t zarn_serv_strnlen_s(const char *s, size_t max);
/* dmax describes the destination and slen the source, and the terminator needs room too: copying
   three characters takes a dmax of at least 4. */
ZARN_API int zarn_serv_strncpy_s(char *dest, size_t dmax, const char *src, size_t slen);
ZARN_API int zarn_serv_strncat_s(char *dest, size_t dmax, const char *src, size_t slen);
ZARN_API int zarn_serv_memcpy_s(void *dest, size_t dmax, const void *src, size_t smax);
ZARN_API int zarn_serv_memcpy_unbounded_s(void *dest, size_t dmax, const void *src, size_t smax);
ZARN_API int zarn_serv_memmove_unbounded_s(void *dest, size_t dmax, const void *src, size_t count);
ZARN_API void zarn_serv_mem_prim_set(void *p, size_t n, unsigned int byte);
ZARN_API void zarn_serv_mem_prim_move(void *dest, const void *src, size_t n);
ZARN_API int zarn_serv_sprintf_s(char *buf, size_t size, const char *format, ...);
/* The va_list forms use up the caller's list: after the call its value must not be read again,
   only passed to va_end. To format the same arguments twice, make a va_copy first. */
ZARN_API int zarn_serv_vsprintf_s(char *buf, size_t size, const char *format, va_list args);
ZARN_API int zarn_serv_snprintf_s(char *buf, size_t size, size_t count, const char *format, ...);
ZARN_API int zarn_serv_vsnprintf_s(char *buf, size_t size, size_t count, const char *format, va_list args);
ZARN_API int zarn_serv_printf_s(const char *format, ...);
ZARN_API int zarn_serv_fprintf_stdout_s(const char *format, ...);
ZARN_API int zarn_serv_vfprintf_stdout_s(const char *format, va_list args);
ZARN_API int zarn_serv_fprintf_stderr_s(const char *format, ...);
ZARN_API int zarn_serv_vfprintf_stderr_s(const char *format, va_list args);
ZARN_API int zarn_serv_fprintf_s(FILE *stream, const char *format, ...);
ZARN_API int zarn_serv_vfprintf_s(FILE *stream, const char *format, va_list args);
ZARN_API int zarn_serv_sscanf_s(const char *source, const char *format, ...);
ZARN_API int zarn_serv_fscanf_s(FILE *source, const char *format, ...);
ZARN_API zarn_constraint_handler_t zarn_serv_set_str_constraint_handler_s(zarn_constraint_handler_t h);
ZARN_API zarn_constraint_handler_t zarn_serv_set_mem_constraint_handler_s(zarn_constraint_handler_t h);
ZARN_API void zarn_serv_invoke_safe_str_constraint_handler(const char *msg, void *ptr, int code);
ZARN_API void zarn_serv_invoke_safe_mem_constraint_handler(const char *msg, void *ptr, int code);
/* It has the signature of zarn_constraint_handler_t, so it can be passed to either of the two
   setters above. */
ZARN_API void zarn_serv_ignore_handler_s(const char *msg, void *ptr, int code);

/* ------------------------------------------------------------------ */
/* Messages, error handlers, exit, environment                         */
/* ------------------------------------------------------------------ */
typedef void (*zarn_xerbla_t)(const char *name, const int *info, int name_length);
/* Unlike zarn_serv_exit, this type carries no noreturn attribute, so a handler is allowed to
   return. */
typedef void (*zarn_exit_handler_t)(int code);

/* Each row carries its own message number, so a row can be identified without relying on its
   position. With 4-byte int and 8-byte pointers a row takes 16 bytes, which makes the table of
   1414 rows 22624 bytes. */
typedef struct zarn_msg_entry {
    int number;
    int msg_class;
    const char *text;
} zarn_msg_entry;
/* The count is part of the array's declared type, so the definition must have exactly this many
   rows. Programs compiled against the header build the bound into sizeof and loop limits, so
   changing it means recompiling them. */
#define ZARN_MSG_COUNT 1414
ZARN_API extern const zarn_msg_entry zarn_msgtab[ZARN_MSG_COUNT];

/* A variadic function cannot find out how many arguments follow, so the caller states it in nargs:
   two extra arguments are passed as (where, number, 2, a, b). */
ZARN_API int zarn_serv_print(int where, int number, int nargs, ...);
ZARN_API int zarn_serv_format_print(int where, const char *format, int nargs, ...);
ZARN_API const char *zarn_serv_get_msg(int number, int nargs, ...);

/* All the spellings share the signature of zarn_xerbla_t. The length is passed separately because
   a Fortran name need not end in a null byte. By BLAS convention *info is the position of the bad
   argument: a bad m is 2 for sgemv, but 3 for cblas_sgemv, where the layout counts as 1. */
ZARN_API void cdecl_xerbla(const char *name, const int *info, int name_length);
ZARN_API void xerbla(const char *name, const int *info, int name_length);
ZARN_API void xerbla_(const char *name, const int *info, int name_length);
ZARN_API void XERBLA(const char *name, const int *info, int name_length);
ZARN_API void XERBLA_(const char *name, const int *info, int name_length);
ZARN_API void zarn_serv_default_xerbla(const char *name, const int *info, int name_length);
ZARN_API void zarn_serv_xerbla(const char *name, const int *info, int name_length);
ZARN_API zarn_xerbla_t zarn_serv_set_xerbla(zarn_xerbla_t h);
ZARN_API void zarn_serv_set_xerbla_interface(zarn_xerbla_t h);
ZARN_API int zarn_serv_check_ptr(const void *pointer, const char *name);
ZARN_API int zarn_serv_check_ptr_and_warn(const void *pointer, const char *name);
/* The compiler may drop whatever follows a call to this function, so control must not come back to
   the caller, even when an installed exit handler returns. */
ZARN_API void zarn_serv_exit(int code) __attribute__((noreturn));
ZARN_API void zarn_serv_set_exit_handler(zarn_exit_handler_t h);
ZARN_API int zarn_serv_getenv(const char *name, char *buffer, int size);
ZARN_API int zarn_serv_get_envmode_variable(void);
ZARN_API void zarn_serv_set_envmode_variable(int v);

/* ------------------------------------------------------------------ */
/* Locks, cleanup registries, cache sizes, small probes                */
/* ------------------------------------------------------------------ */
typedef void (*zarn_cleanup_cb_t)(void *data);

/* The caller owns the lock word. volatile by itself gives neither atomicity nor ordering, so while
   the word is in use as a lock, change it through these functions and not by plain assignment. */
ZARN_API int zarn_serv_trylock(volatile int *word);
ZARN_API void zarn_serv_lock(volatile int *word);
ZARN_API void zarn_serv_unlock(volatile int *word);
/* expected is const, so the value found in target cannot be written back through it as C11
   atomic_compare_exchange does; the return value has to carry the outcome. */
ZARN_API int64_t zarn_serv_cmpxchg(volatile int64_t *target, const int64_t *expected, const int64_t *desired);
ZARN_API void zarn_serv_thread_yield(void);
ZARN_API int zarn_serv_load_vetrix(void);
/* data is kept as a bare pointer for a later call, so what it points to must stay valid until the
   callback has run; the address of a local variable of a function that returns earlier will not
   do. */
ZARN_API int zarn_serv_thr_register_cleanup(zarn_cleanup_cb_t cb, void *data);
ZARN_API int zarn_serv_core_register_cleanup(zarn_cleanup_cb_t cb, void *data);
ZARN_API void zarn_serv_thr_cleanup(void);
ZARN_API void zarn_serv_core_cleanup(void);
/* An array parameter is really a pointer, so the compiler does not enforce the 5. The caller must
   provide room for five longs, 40 bytes where long is 64-bit. */
ZARN_API int zarn_serv_cache_info(long out[5]);
ZARN_API long zarn_serv_get_cache_size(int level);
ZARN_API int zarn_serv_lsame(const char *a, const char *b);
ZARN_API int zarn_serv_libc_is_static(void);

/* ------------------------------------------------------------------ */
/* Processor detection and reproducibility branch                       */
/* ------------------------------------------------------------------ */
/* processor type codes */
enum {
    /* The negative code fails tests such as type >= ZARN_CPU_AVX2, which 5 to 8 pass, but it must
       be excluded before a type is used as an array index. */
    ZARN_CPU_UNKNOWN = -1,
    ZARN_CPU_OTHER = 0,
    ZARN_CPU_NONE1 = 1,
    ZARN_CPU_SSSE3 = 2, /* mc     */
    ZARN_CPU_SSE42 = 3, /* mc3    */
    ZARN_CPU_AVX = 4,   /* avx    */
    ZARN_CPU_AVX2 = 5,  /* avx2   */
    ZARN_CPU_AVX512_TRV = 6,
    ZARN_CPU_AVX512 = 7, /* avx512 */
    ZARN_CPU_AVX512_TRV_E1 = 8
};
/* reproducibility branch codes */
enum {
    /* This numbering is separate from the processor types, and 5 is not assigned. From SSE4.2 up a
       branch is the processor code plus 5 (AVX2: 5 and 10), but SSSE3 is 2 there and 6 here, so
       adding a constant does not convert the whole range. */
    ZARN_CBWR_OFF = 1,
    ZARN_CBWR_AUTO = 2,
    ZARN_CBWR_COMPATIBLE = 3,
    ZARN_CBWR_SSE2 = 4,
    ZARN_CBWR_SSSE3 = 6,
    ZARN_CBWR_SSE4_1 = 7,
    ZARN_CBWR_SSE4_2 = 8,
    ZARN_CBWR_AVX = 9,
    ZARN_CBWR_AVX2 = 10,
    ZARN_CBWR_AVX512_TRV = 11,
    ZARN_CBWR_AVX512 = 12,
    ZARN_CBWR_AVX512_TRV_E1 = 13
};

/* The word has 64 bits, so a mask for a high bit needs a 64-bit constant: UINT64_C(1) << 40 is
   valid, while 1 << 40 overflows int. */
ZARN_API extern uint64_t __velgo_zarn_feature_indicator_x;
ZARN_API void __velgo_zarn_features_init_x(void);
ZARN_API int zarn_serv_velgo_cpu_true(void);
ZARN_API int zarn_serv_velgo_cpu(void);
ZARN_API int zarn_serv_cpu_detect(void);
ZARN_API int zarn_serv_get_cpu_type(int flag);
ZARN_API int zarn_serv_is_sse4_2_enabled(void);
ZARN_API int zarn_serv_is_avx_enabled(void);
ZARN_API int zarn_serv_is_avx2_enabled(void);
ZARN_API int zarn_serv_is_avx512_enabled(void);
ZARN_API int zarn_serv_is_avx512_trv_enabled(void);
ZARN_API int zarn_serv_enable_instructions(int level);
ZARN_API int zarn_serv_cbwr_get(int what);
ZARN_API int zarn_serv_cbwr_get_nolock(int what);
/* Takes a ZARN_CBWR_ code. Both enumerations are plain ints, so the compiler accepts a processor
   type by mistake: ZARN_CPU_AVX512_TRV is 6, which as a branch means SSSE3. */
ZARN_API int zarn_serv_cbwr_set(int code);
ZARN_API int zarn_serv_cbwr_get_auto_branch(void);
ZARN_API int zarn_serv_cpuhasjub_true(void);
ZARN_API int zarn_serv_cpuhasjub(void);
ZARN_API int zarn_serv_cpuhasrul(void);
ZARN_API int zarn_serv_cpuisbulldozer(void);
ZARN_API int zarn_serv_cpuisitbarcelona(void);
ZARN_API int zarn_serv_cpuisptz(void);
ZARN_API int zarn_serv_cpuiswmb(void);
ZARN_API int zarn_serv_cpuisvemosse4_2(void);
ZARN_API int zarn_serv_cpuisvemossse3(void);
ZARN_API int zarn_serv_get_microarchitecture(void);

/* ------------------------------------------------------------------ */
/* Thread control                                                      */
/* ------------------------------------------------------------------ */
enum { ZARN_DOMAIN_ALL = 0, ZARN_DOMAIN_BLAS = 1, ZARN_DOMAIN_FFT = 2, ZARN_DOMAIN_VOR = 3, ZARN_DOMAIN_ROVIZUR = 4 };

ZARN_API void zarn_serv_set_num_threads(int n);
/* The count comes first and the domain second, and swapping them still compiles: (4,
   ZARN_DOMAIN_BLAS) asks for four threads in domain 1, while (ZARN_DOMAIN_BLAS, 4) asks for one
   thread in domain 4. */
ZARN_API int zarn_serv_domain_set_num_threads(int n, int domain);
ZARN_API int zarn_serv_set_num_threads_local(int n);
ZARN_API int zarn_serv_get_max_threads(void);
ZARN_API int zarn_serv_domain_get_max_threads(int domain);
ZARN_API void zarn_serv_set_dynamic(int d);
ZARN_API int zarn_serv_get_dynamic(void);
ZARN_API void zarn_serv_set_num_stripes(int n);
ZARN_API int zarn_serv_get_num_stripes(void);
ZARN_API void zarn_serv_mpi_safe(int a);
ZARN_API int zarn_serv_mpi_get_ppn(void);
ZARN_API int zarn_serv_get_ncpus(void);
ZARN_API int zarn_serv_get_ncorespercpu(void);
ZARN_API int zarn_serv_get_ht(void);
ZARN_API int zarn_serv_get_nlogicalcores(void);
ZARN_API int zarn_serv_omp_in_parallel(void);
ZARN_API int zarn_serv_get_thread_layer(void);
/* The CPU quota of the process's control group (cgroup v2 cpu.max, v1
 * cpu.cfs_quota_us / cpu.cfs_period_us, the smallest on the way up the
 * hierarchy) as a count of CPUs rounded up; 0 when there is none.  where
 * (if not null) receives the file and values it came from.  The default
 * thread count (no ZARN_NUM_THREADS, OMP_NUM_THREADS or setter) is at most
 * this count. */
ZARN_API int zarn_serv_get_cpu_quota(char *where, int length);
/* The thread count of a domain, as zarn_serv_domain_get_max_threads gives
 * it on the calling thread, and in text (if not null) where it came from:
 * "ZARN_NUM_THREADS", "OMP_NUM_THREADS", "cgroup CPU quota", ... */
ZARN_API int zarn_serv_domain_get_max_threads_origin(int domain, char *origin, int length);

/* public spellings */
ZARN_API void zarn_set_num_threads(const int *n);
ZARN_API void ZARN_SET_NUM_THREADS(const int *n);
ZARN_API void zarn_set_num_threads_(const int *n);
/* Only this mixed-case spelling takes the count by value. C tells it apart from
   ZARN_SET_NUM_THREADS by case alone, and that one expects a pointer, as Fortran callers pass. The
   dynamic setters below follow the same pattern. */
ZARN_API void ZARN_Set_Num_Threads(int n);
ZARN_API void zarn_set_dynamic(const int *d);
ZARN_API void ZARN_SET_DYNAMIC(const int *d);
ZARN_API void zarn_set_dynamic_(const int *d);
ZARN_API void ZARN_Set_Dynamic(int d);

/* ------------------------------------------------------------------ */
/* Memory manager                                                      */
/* ------------------------------------------------------------------ */
ZARN_API extern void *(*i_malloc)(size_t);
/* These are variables, not functions, so a program can assign its own allocator. Replace all four
   together and before blocks are handed out, or a block from one allocator may reach the free or
   realloc of another. */
ZARN_API extern void *(*i_calloc)(size_t, size_t);
ZARN_API extern void *(*i_realloc)(void *, size_t);
ZARN_API extern void (*i_free)(void *);

ZARN_API void *zarn_serv_malloc(size_t size, int alignment);
ZARN_API void zarn_serv_free(void *block);
/* There is no alignment parameter here, unlike in the malloc and calloc forms, so a caller cannot
   restate the alignment it needs when resizing. */
ZARN_API void *zarn_serv_realloc(void *block, size_t size);
/* The product of count and size can exceed size_t: 2^32 times 2^32 wraps to 0 in 64 bits, so an
   overflow test has to come before the multiplication. The alignment is the third argument. */
ZARN_API void *zarn_serv_calloc(size_t count, size_t size, int alignment);
ZARN_API void *zarn_serv_allocate(size_t size, int alignment);
ZARN_API void zarn_serv_deallocate(void *buffer);
ZARN_API void zarn_serv_free_buffers(void);
ZARN_API void zarn_serv_thread_free_buffers(void);
ZARN_API int64_t zarn_serv_mem_stat(int *block_count);
ZARN_API int64_t zarn_serv_peak_mem_usage(int mode);
ZARN_API int zarn_serv_disable_fast_mm(void);
ZARN_API int zarn_serv_get_fast_mm_status(void);
/* The limit is in megabytes, whereas the allocation calls take bytes: 512 means 512 MB, not 512
   bytes. */
ZARN_API int zarn_serv_set_memory_limit(int kind, size_t megabytes);
ZARN_API int64_t zarn_serv_check_fast_memory_size(void);
ZARN_API void *zarn_serv_jit_alloc(size_t size);
/* Write the generated code before switching the block to executable, since that switch may take
   write access away. The caller must remember the size, because zarn_serv_jit_free needs it again. */
ZARN_API int zarn_serv_jit_set_exec(void *p, size_t size, int executable);
ZARN_API void zarn_serv_jit_free(void *p, size_t size);
ZARN_API void zarn_serv_trv_register_memory(void);

/* With no arguments, the four spellings have one signature, unlike the thread setters, where the
   mixed-case form differs. */
ZARN_API int zarn_disable_fast_mm(void);
ZARN_API int ZARN_DISABLE_FAST_MM(void);
ZARN_API int zarn_disable_fast_mm_(void);
ZARN_API int ZARN_Disable_Fast_MM(void);

/* ------------------------------------------------------------------ */
/* Version                                                             */
/* ------------------------------------------------------------------ */
typedef struct zarn_version {
    /* The record holds pointers to its strings, not the characters. With 8-byte pointers, the
       three ints are followed by 4 bytes of padding, so product_status starts at offset 16 and the
       record takes 48 bytes; inserting a field breaks callers compiled earlier. */
    int major;
    int minor;
    int update;
    const char *product_status;
    const char *build;
    const char *processor;
    const char *platform;
} zarn_version;

ZARN_API void zarn_serv_get_version(zarn_version *record);
/* Nothing is returned, so a caller cannot learn from the call whether the text fitted; length must
   not exceed the real size of buffer. */
ZARN_API void zarn_serv_get_version_string(char *buffer, int length);
ZARN_API void zarn_serv_get_version_string_c(char *buffer, int length);

/* ------------------------------------------------------------------ */
/* Verbose trace and timers                                            */
/* ------------------------------------------------------------------ */
ZARN_API int zarn_serv_verbose(int v);
/* The result is a pointer to non-const int, so a caller can change the mode through it as well as
   read it, without calling zarn_serv_verbose. */
ZARN_API int *zarn_serv_verbose_mode(void);
ZARN_API int *zarn_serv_iface_verbose_mode(void);
/* The caller measures the time itself and passes the elapsed seconds: readings of 12.50 before and
   12.75 after the traced call give 0.25. */
ZARN_API int zarn_serv_print_verbose_info(int iface, const char *call_text, double seconds);
ZARN_API int zarn_serv_iface_print_verbose_info(int iface, const char *call_text, double seconds);
ZARN_API double zarn_serv_dsecnd(void);
ZARN_API double zarn_serv_iface_dsecnd(void);
/* A float has 24 significant bits, so near 100000 seconds neighbouring values lie 0.0078125 apart;
   use the double timers for short intervals. */
ZARN_API float zarn_serv_second(void);
/* Subtract readings as uint64_t: unsigned arithmetic gives the right difference even if the
   counter wrapped once between them. */
ZARN_API uint64_t zarn_serv_get_cpu_clocks(uint64_t *out);
ZARN_API double zarn_serv_get_clocks_frequency(void);
ZARN_API double zarn_serv_get_max_cpu_frequency(void);
ZARN_API double zarn_serv_get_cpu_frequency(void);

#if defined(__cplusplus)
}
#endif
#endif /* ZARN_SERV_H */
