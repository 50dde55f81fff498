/*
 * threads_internal.h - thread-control internals: the parsers of the thread
 * environment variables (each takes the value as a string so that tests and
 * fuzz targets reach them directly), the topology reader, the per-thread key
 * record and test-only hooks.
 */
#ifndef ZARN_THREADS_INTERNAL_H
#define ZARN_THREADS_INTERNAL_H

#include <pthread.h>
#include "serv/serv_internal.h"

#if defined(__cplusplus)
extern "C" {
#endif

/* ZARN_NUM_THREADS and OMP_NUM_THREADS: all digits gives the value (-1 when
 * below 1, i.e. ignored; saturated at INT_MAX); any other character gives
 * 1; an empty value gives -1. */
ZARN_HIDDEN int zarn_thr_parse_count(const char *s);

/* ZARN_NUM_STRIPES: the value when all digits (0 allowed), else -1. */
ZARN_HIDDEN int zarn_thr_parse_stripes(const char *s);

/* ZARN_DOMAIN_NUM_THREADS: fills counts[0..4] (ALL, BLAS, FFT, VOR,
 * ROVIZUR); an entry stays -1 unless the list names it with a count of at
 * least 1; the first count given for a domain is kept. */
ZARN_HIDDEN void zarn_thr_parse_domains(const char *s, int counts[5]);

/* ZARN_DYNAMIC: 0 for the word FALSE or false, 1 for anything else. */
ZARN_HIDDEN int zarn_thr_parse_dynamic(const char *s);

/* The MPI processes-per-node variables: the count, 0 for a valid zero, -1
 * for a value that does not count.  pin_mapping: the number must be
 * followed by a colon; otherwise the whole value must be a non-negative
 * decimal number. */
ZARN_HIDDEN int zarn_thr_parse_mpi_count(const char *s, int pin_mapping);

/* VX_MPI_THREAD_LEVEL: the value when all digits and at most 3, else 0. */
ZARN_HIDDEN int zarn_thr_parse_mpi_thread_level(const char *s);

/* The processes-per-node search over the MPI variables (no caching). */
ZARN_HIDDEN int zarn_thr_find_ppn(void);

/* Topology of the CPUs listed in cpus[0..n-1] from
 * <root>/cpuN/topology/{physical_package_id,core_id}: out[0] packages,
 * out[1] physical cores, out[2] logical processors (= n).  When an id
 * cannot be read, packages and cores are 1. */
ZARN_HIDDEN void zarn_thr_topology_of(const char *root, const int *cpus, int n, int out[3]);

/* CPU quota of the process's control group below the folder root ("" for
 * the system; a fake tree in tests): <root>/proc/self/cgroup and
 * <root>/proc/self/mountinfo name the groups, <root><mount point>/<group>
 * and the groups above it hold cgroup v2 cpu.max or v1 cpu.cfs_quota_us and
 * cpu.cfs_period_us.  Returns the smallest quota / period rounded up (at
 * least 1), 0 when no quota is set or nothing can be read; where (if not
 * null) gets the file and the values the answer came from. */
ZARN_HIDDEN int zarn_thr_cgroup_cpu_limit(const char *root, char *where, size_t where_len);

/* The per-thread thread count key. */
typedef struct zarn_tls_key_record {
    pthread_key_t key;
    int spare;
    volatile int lock;
    int flags; /* bit 0: the key exists */
} zarn_tls_key_record;

/* Thread cleanup registry callback: deletes the key of a record. */
ZARN_HIDDEN void zarn_tls_destroy(void *record);

/* Tests only: forget the environment, the topology and every setting (the
 * per-thread key and its values stay). */
ZARN_HIDDEN void zarn_serv_threads_reset_for_tests(void);
/* Tests only: topology to use instead of the operating system's at the next
 * reading (packages <= 0 restores the operating system's). */
ZARN_HIDDEN void zarn_serv_threads_set_topology_for_tests(int packages, int physical, int logical);
/* Tests only: the root of a fake control-group tree read at the next
 * reading instead of the system's (null: the system's).  While a test
 * topology is set and no tree is given, no quota is read at all. */
ZARN_HIDDEN void zarn_serv_threads_set_cgroup_root_for_tests(const char *root);

#if defined(__cplusplus)
}
#endif
#endif
