// Thread control: thread counts per domain from the per-thread setting, the
// API, the environment and the OpenMP runtime, limited by the topology and
// the MPI processes sharing the node; the processor topology; the GEMM
// stripe count.
#include "serv/threads_internal.h"

#include <omp.h>
#include <sched.h>
#include <unistd.h>
#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Decides how many threads a computation may use. The first query that needs it reads the
// environment, the CPU quota and the topology once under a lock into the globals below; setters
// write the same globals, and a value they set earlier is not overwritten by that reading.
// max_threads then combines these with the calling thread's own setting and the OpenMP state, and
// can record its reasoning as text. The globals are accessed through the acquire and release
// helpers here, with -1 mostly meaning "not set". The exported functions are thin layers over this
// state.
template <class T> inline T ld(const T &v) { return __atomic_load_n(&v, __ATOMIC_ACQUIRE); }
template <class T> inline void st(T &v, T x) { __atomic_store_n(&v, x, __ATOMIC_RELEASE); }

int __zarn_num_threads = -1;
int __zarn_blas_num_threads = -1;
int __zarn_fft_num_threads = -1;
int __zarn_vor_num_threads = -1;
int __zarn_rovizur_num_threads = -1;
int __zarn_dynamic = -1;
int __zarn_num_stripes = -1;
int __omp_num_threads = -1;
int __zarn_mpi_ppn = -1;
int __zarn_mpi_thread_level = -1;
int __mpi_SAFETY_BLACS = -1;
int __N_Logical_Cores = 1;
int __N_Physical_Cores = -1;
int __N_CPU_Packages = -1;
int __N_Cores_per_Packages = -1;
int __HT = -1;
int __threads_env_NOT_readed = 1;
int mpi_ppn = 0; // 0 not searched, -1 none found, else the count
volatile int env_read_lock = 0;

// Indexed by domain number: 0 is the general count and 1 to 4 are the single domains, in the same
// order as the names in find_domain.
int *const domain_count[5] = {&__zarn_num_threads, &__zarn_blas_num_threads, &__zarn_fft_num_threads,
                              &__zarn_vor_num_threads, &__zarn_rovizur_num_threads};

int test_topology[3] = {0, 0, 0}; // packages, physical, logical; 0 = from the OS

// Where each of domain_count[] was set: one of the ORIGIN_ texts, or null.
const char *const ORIGIN_ENV = "ZARN_NUM_THREADS";
const char *const ORIGIN_DOMAIN_ENV = "ZARN_DOMAIN_NUM_THREADS";
const char *const ORIGIN_API = "set through the API";
const char *domain_origin[5] = {nullptr, nullptr, nullptr, nullptr, nullptr};

// The control group's CPU quota (0: none) and where it came from.
int cpu_quota = 0;
// Written during the one-time reading, before cpu_quota is stored; used only while cpu_quota is
// above 0.
char cpu_quota_where[512];
char test_cgroup_root[512];
int test_cgroup_root_set = 0;

// The lock guards creation and deletion of the key; bit 0 of flags may be tested without it.
zarn_tls_key_record tls_key_thr = {};

const int ENV_BUF = 256;

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_blank(char c) { return c == ' ' || c == '\t'; }

// Value of the len characters at s; *all_digits tells whether each is a
// digit.  Saturates at INT_MAX.
int digits_value(const char *s, size_t len, bool *all_digits) {
    long long v = 0;
    bool ok = true;
    for (size_t i = 0; i < len; ++i) {
        if (!is_digit(s[i])) {
            ok = false;
            break;
        }
        v = v * 10 + (s[i] - '0');
        // Clamping after each digit keeps v * 10 + 9 well inside long long, however long the text
        // is.
        if (v > INT_MAX) v = INT_MAX;
    }
    *all_digits = ok;
    return (int)v;
}

// The name is a slice of a longer string without its own terminator, so the length is compared
// first. Matching is exact and case-sensitive.
int find_domain(const char *name, size_t len) {
    static const char *const names[5] = {"ZARN_DOMAIN_ALL", "ZARN_DOMAIN_BLAS", "ZARN_DOMAIN_FFT", "ZARN_DOMAIN_VOR",
                                         "ZARN_DOMAIN_ROVIZUR"};
    for (int d = 0; d < 5; ++d)
        if (std::strlen(names[d]) == len && std::memcmp(names[d], name, len) == 0) return d;
    return -1;
}

bool domain_separator(char c) { return is_blank(c) || c == ',' || c == ';' || c == ':' || c == '"' || c == '\''; }

// Reads a small non-negative integer from a sysfs file; -1 on failure.
int read_id(const char *path) {
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    char buf[32];
    const ssize_t n = read(fd, buf, sizeof buf - 1);
    close(fd);
    if (n <= 0) return -1;
    buf[n] = '\0';
    // strtol would accept leading blanks and a sign; demanding a digit first leaves -1 free to
    // mean failure.
    if (!is_digit(buf[0])) return -1;
    errno = 0;
    char *end = nullptr;
    const long v = std::strtol(buf, &end, 10);
    if (errno == ERANGE || v > INT_MAX || (*end != '\0' && *end != '\n')) return -1;
    return (int)v;
}

// Topology of the CPUs this process may run on.
void os_topology(int out[3]) {
    out[0] = out[1] = out[2] = 1;
    long conf = sysconf(_SC_NPROCESSORS_CONF);
    size_t ncpu = conf > 0 ? (size_t)conf : 1;
    if (ncpu < CPU_SETSIZE) ncpu = CPU_SETSIZE;
    cpu_set_t *set = nullptr;
    size_t bytes = 0;
    // The kernel answers EINVAL when the mask is smaller than its own, so the size is doubled and
    // tried again, at most 8 times; any other error ends the search.
    for (int tries = 0; tries < 8; ++tries, ncpu *= 2) {
        set = CPU_ALLOC(ncpu);
        if (!set) return;
        bytes = CPU_ALLOC_SIZE(ncpu);
        CPU_ZERO_S(bytes, set);
        if (sched_getaffinity(0, bytes, set) == 0) break;
        CPU_FREE(set);
        set = nullptr;
        if (errno != EINVAL) return;
    }
    if (!set) return;
    const int count = CPU_COUNT_S(bytes, set);
    int *cpus = count > 0 ? static_cast<int *>(std::malloc(sizeof(int) * (size_t)count)) : nullptr;
    if (cpus) {
        int k = 0;
        // The allocation is rounded up to whole mask words, so all its bits are scanned, until
        // count CPUs have been collected.
        for (size_t c = 0; c < bytes * 8 && k < count; ++c)
            if (CPU_ISSET_S(c, bytes, set)) cpus[k++] = (int)c;
        zarn_thr_topology_of("/sys/devices/system/cpu", cpus, k, out);
        std::free(cpus);
    }
    CPU_FREE(set);
}

// Must run under env_read_lock. Counts, stripes and the dynamic flag are stored only where still
// unset, so a call to a setter before the first query wins over the environment.
void read_env_and_topology() {
    char buf[ENV_BUF];
    if (zarn_serv_getenv("ZARN_NUM_THREADS", buf, ENV_BUF) > 0) {
        const int v = zarn_thr_parse_count(buf);
        // ZARN_NUM_THREADS is handled before the domain list, so it also wins over a
        // ZARN_DOMAIN_ALL entry there.
        if (v > 0 && ld(__zarn_num_threads) < 0) {
            st(__zarn_num_threads, v);
            st(domain_origin[0], (const char *)ORIGIN_ENV);
        }
    }
    if (zarn_serv_getenv("ZARN_NUM_STRIPES", buf, ENV_BUF) > 0) {
        const int v = zarn_thr_parse_stripes(buf);
        if (v >= 0 && ld(__zarn_num_stripes) < 0) st(__zarn_num_stripes, v);
    }
    if (zarn_serv_getenv("ZARN_DOMAIN_NUM_THREADS", buf, ENV_BUF) > 0) {
        int counts[5];
        zarn_thr_parse_domains(buf, counts);
        for (int d = 0; d < 5; ++d)
            if (counts[d] >= 1 && ld(*domain_count[d]) < 0) {
                st(*domain_count[d], counts[d]);
                st(domain_origin[d], (const char *)ORIGIN_DOMAIN_ENV);
            }
    }
    // Dynamic adjustment is on unless the variable or an earlier setter call turned it off.
    if (ld(__zarn_dynamic) == -1) {
        const int v = zarn_serv_getenv("ZARN_DYNAMIC", buf, ENV_BUF) > 0 ? zarn_thr_parse_dynamic(buf) : 1;
        st(__zarn_dynamic, v);
    }
    if (zarn_serv_getenv("OMP_NUM_THREADS", buf, ENV_BUF) > 0) st(__omp_num_threads, zarn_thr_parse_count(buf));
    // The processes-per-node search may already have been done by zarn_serv_mpi_get_ppn; its
    // cached answer, including -1 for none, is reused.
    if (ld(mpi_ppn) == 0) st(mpi_ppn, zarn_thr_find_ppn());
    st(__zarn_mpi_ppn, ld(mpi_ppn));
    if (zarn_serv_getenv("VX_MPI_THREAD_LEVEL", buf, ENV_BUF) > 0)
        st(__zarn_mpi_thread_level, zarn_thr_parse_mpi_thread_level(buf));

    // A test topology stands for a machine of its own: its control group
    // is the test's fake tree, or none.
    const char *cgroup_root = "";
    if (ld(test_cgroup_root_set))
        cgroup_root = test_cgroup_root;
    else if (ld(test_topology[0]) > 0)
        cgroup_root = nullptr;
    st(cpu_quota, zarn_thr_cgroup_cpu_limit(cgroup_root, cpu_quota_where, sizeof cpu_quota_where));

    int topo[3];
    if (ld(test_topology[0]) > 0) {
        for (int i = 0; i < 3; ++i) topo[i] = ld(test_topology[i]);
    } else {
        os_topology(topo);
    }
    // Keeps every value at least 1, which also protects the division by topo[0] below.
    for (int i = 0; i < 3; ++i)
        if (topo[i] < 1) topo[i] = 1;
    st(__N_CPU_Packages, topo[0]);
    st(__N_Physical_Cores, topo[1]);
    st(__N_Logical_Cores, topo[2]);
    // An integer average: 12 cores in 2 packages give 6.
    st(__N_Cores_per_Packages, topo[1] / topo[0]);
    st(__HT, topo[1] != topo[2] ? 1 : 0);
}

// Tests the flag again under the lock, because another thread may have finished the reading while
// this one waited.
__attribute__((noinline)) void read_env_once() {
    zarn_serv_lock(&env_read_lock);
    if (ld(__threads_env_NOT_readed)) {
        read_env_and_topology();
        // Cleared last: a thread that sees 0 without taking the lock must also see all the values
        // stored before it.
        st(__threads_env_NOT_readed, 0);
    }
    zarn_serv_unlock(&env_read_lock);
}

// The reading stays out of line, so that the check every query makes costs
// a load and a branch.
inline void ensure_env() {
    if (__builtin_expect(ld(__threads_env_NOT_readed) != 0, 0)) read_env_once();
}

// Creates the key on first use, with a second test of the bit under the lock so that only one
// thread creates it. If creation fails the bit stays clear, the result is false and the next call
// tries again.
bool ensure_key() {
    if (ld(tls_key_thr.flags) & 1) return true;
    zarn_serv_lock(&tls_key_thr.lock);
    if (!(ld(tls_key_thr.flags) & 1)) {
        // The value is a plain integer: no destructor.
        if (pthread_key_create(&tls_key_thr.key, nullptr) == 0) {
            // Set only after the key is valid, since other threads use the key as soon as they see
            // the bit.
            st(tls_key_thr.flags, 1);
            zarn_serv_thr_register_cleanup(zarn_tls_destroy, &tls_key_thr);
        }
    }
    zarn_serv_unlock(&tls_key_thr.lock);
    return (ld(tls_key_thr.flags) & 1) != 0;
}

// A thread that never stored a value gets a null pointer from pthread_getspecific, which reads as
// 0, meaning no setting.
int local_setting() {
    if (!ensure_key()) return 0;
    return (int)(intptr_t)pthread_getspecific(tls_key_thr.key);
}

} // namespace

extern "C" {

// ---------------------------------------------------------------- parsers

ZARN_HIDDEN int zarn_thr_parse_count(const char *s) {
    if (!s || !*s) return -1;
    bool all;
    const int v = digits_value(s, std::strlen(s), &all);
    if (!all) return 1;
    return v >= 1 ? v : -1;
}

ZARN_HIDDEN int zarn_thr_parse_stripes(const char *s) {
    if (!s || !*s) return -1;
    bool all;
    const int v = digits_value(s, std::strlen(s), &all);
    return all ? v : -1;
}

// Walks the list as name and value pairs. "ZARN_DOMAIN_BLAS=4, ZARN_DOMAIN_FFT=x" gives -1, 4, 1,
// -1, -1: a value that is missing or not a number counts as 1. Unknown names are skipped together
// with their value.
ZARN_HIDDEN void zarn_thr_parse_domains(const char *s, int counts[5]) {
    for (int d = 0; d < 5; ++d) counts[d] = -1;
    if (!s) return;
    const char *p = s;
    for (;;) {
        while (*p && domain_separator(*p)) ++p;
        const char *name = p;
        while (*p && *p != '=' && *p != '"' && *p != '\'' && !is_blank(*p)) ++p;
        const size_t name_len = (size_t)(p - name);
        if (name_len == 0) return;
        while (is_blank(*p) || *p == '=') ++p;
        const char *value = p;
        while (*p && !domain_separator(*p)) ++p;
        bool all;
        int v = digits_value(value, (size_t)(p - value), &all);
        if (p == value || !all) v = 1;
        const int d = find_domain(name, name_len);
        // A count of 0 leaves the entry at -1, so a later entry for the same domain can still set
        // it.
        if (d >= 0 && v >= 1 && counts[d] < 0) counts[d] = v;
        if (!*p) return;
        ++p;
    }
}

// Leading blanks and quotes are skipped and the word ends at the next one, so a quoted "false"
// also gives 0. Other spellings, such as "False" or "0", give 1.
ZARN_HIDDEN int zarn_thr_parse_dynamic(const char *s) {
    if (!s) return 1;
    while (is_blank(*s) || *s == '"' || *s == '\'') ++s;
    size_t len = 0;
    while (s[len] && !is_blank(s[len]) && s[len] != '"' && s[len] != '\'') ++len;
    if (len == 5 && (std::memcmp(s, "FALSE", 5) == 0 || std::memcmp(s, "false", 5) == 0)) return 0;
    return 1;
}

ZARN_HIDDEN int zarn_thr_parse_mpi_count(const char *s, int pin_mapping) {
    if (!s) return -1;
    // strtol sets errno on overflow but does not clear it on success, so an old ERANGE would
    // otherwise reject a good value.
    errno = 0;
    char *end = nullptr;
    const long v = std::strtol(s, &end, 10);
    if (end == s || errno == ERANGE || v > INT_MAX || v < INT_MIN) return -1;
    // With pin_mapping "4:2" gives 4 and a bare "4" gives -1; without it, the reverse holds.
    if (pin_mapping) {
        if (*end != ':') return -1;
    } else if (*end != '\0') {
        return -1;
    }
    return v >= 0 ? (int)v : -1;
}

ZARN_HIDDEN int zarn_thr_parse_mpi_thread_level(const char *s) {
    if (!s || !*s) return -1;
    bool all;
    const int v = digits_value(s, std::strlen(s), &all);
    // A value that is present but unusable gives 0, an empty one -1. max_threads treats both as no
    // thread level.
    return (all && v <= 3) ? v : 0;
}

// The variables are tried in the order listed and the first positive count wins; a zero or
// malformed value passes the search on to the next one. Index 2 is the variable whose number must
// be followed by a colon.
ZARN_HIDDEN int zarn_thr_find_ppn(void) {
    static const char *const names[5] = {"ZARN_MPI_PPN", "VX_MPI_NUMBER_OF_MPI_PROCESSES_PER_NODE",
                                         "VX_MPI_PIN_MAPPING", "OMPI_COMM_WORLD_LOCAL_SIZE", "MPI_LOCALNRANKS"};
    char buf[ENV_BUF];
    for (int i = 0; i < 5; ++i) {
        if (zarn_serv_getenv(names[i], buf, ENV_BUF) <= 0) continue;
        const int v = zarn_thr_parse_mpi_count(buf, i == 2);
        if (v > 0) return v;
    }
    return -1;
}

ZARN_HIDDEN void zarn_thr_topology_of(const char *root, const int *cpus, int n, int out[3]) {
    out[0] = out[1] = 1;
    out[2] = n > 0 ? n : 1;
    if (n <= 0 || !root || !cpus) return;
    uint64_t *ids = static_cast<uint64_t *>(std::malloc(sizeof(uint64_t) * (size_t)n));
    if (!ids) return;
    bool known = true;
    char path[512];
    for (int i = 0; i < n && known; ++i) {
        std::snprintf(path, sizeof path, "%s/cpu%d/topology/physical_package_id", root, cpus[i]);
        const int pkg = read_id(path);
        std::snprintf(path, sizeof path, "%s/cpu%d/topology/core_id", root, cpus[i]);
        const int core = read_id(path);
        if (pkg < 0 || core < 0) known = false;
        // The package goes into the high half because core ids may repeat from one package to the
        // next.
        ids[i] = ((uint64_t)(uint32_t)pkg << 32) | (uint32_t)core;
    }
    if (known) {
        // Sorting brings equal ids together, so counting changes counts distinct ones. Two
        // packages with cores 0 and 1, each core listed twice, give 2 packages, 4 cores and 8
        // logical processors.
        std::sort(ids, ids + n);
        int cores = 0, packages = 0;
        for (int i = 0; i < n; ++i) {
            if (i == 0 || ids[i] != ids[i - 1]) ++cores;
            if (i == 0 || (ids[i] >> 32) != (ids[i - 1] >> 32)) ++packages;
        }
        out[0] = packages;
        out[1] = cores;
    }
    std::free(ids);
}

// Clears the bit and deletes the key under the record's lock, so a second call does nothing and a
// later ensure_key creates a new key.
ZARN_HIDDEN void zarn_tls_destroy(void *record) {
    zarn_tls_key_record *r = static_cast<zarn_tls_key_record *>(record);
    if (!r) return;
    zarn_serv_lock(&r->lock);
    if (ld(r->flags) & 1) {
        st(r->flags, 0);
        pthread_key_delete(r->key);
    }
    zarn_serv_unlock(&r->lock);
}

ZARN_HIDDEN void zarn_serv_threads_reset_for_tests(void) {
    for (int d = 0; d < 5; ++d) {
        st(*domain_count[d], -1);
        st(domain_origin[d], (const char *)nullptr);
    }
    st(cpu_quota, 0);
    st(__zarn_dynamic, -1);
    st(__zarn_num_stripes, -1);
    st(__omp_num_threads, -1);
    st(__zarn_mpi_ppn, -1);
    st(__zarn_mpi_thread_level, -1);
    st(__mpi_SAFETY_BLACS, -1);
    st(__N_Logical_Cores, 1);
    st(__N_Physical_Cores, -1);
    st(__N_CPU_Packages, -1);
    st(__N_Cores_per_Packages, -1);
    st(__HT, -1);
    st(mpi_ppn, 0);
    // Raised after all the values are back at their defaults, so the next query reads everything
    // anew. The test topology and the test control-group root are kept.
    st(__threads_env_NOT_readed, 1);
}

ZARN_HIDDEN void zarn_serv_threads_set_cgroup_root_for_tests(const char *root) {
    // The path is copied before the flag is raised, because the reading looks at the flag first.
    if (root) std::snprintf(test_cgroup_root, sizeof test_cgroup_root, "%s", root);
    st(test_cgroup_root_set, root ? 1 : 0);
}

ZARN_HIDDEN void zarn_serv_threads_set_topology_for_tests(int packages, int physical, int logical) {
    st(test_topology[1], physical);
    st(test_topology[2], logical);
    // Stored last, as a positive package count is what makes the reading use the other two
    // entries.
    st(test_topology[0], packages > 0 ? packages : 0);
}

// ---------------------------------------------------------------- service functions

ZARN_API void zarn_serv_set_num_threads(int n) {
    if (n > 0) {
        st(__zarn_num_threads, n);
        st(domain_origin[0], (const char *)ORIGIN_API);
    }
}

// Returns 1 when the count was stored. Zero is accepted and makes max_threads pass over this
// entry, so a single domain falls back to the general count; as it is not negative, it also keeps
// a later environment reading from filling the entry.
ZARN_API int zarn_serv_domain_set_num_threads(int n, int domain) {
    if (n < 0 || domain < 0 || domain > 4) return 0;
    st(*domain_count[domain], n);
    st(domain_origin[domain], ORIGIN_API);
    return 1;
}

// Affects only the calling thread and returns its previous value, so a caller can restore it. Zero
// or a negative n removes the override, since max_threads acts only on positive values.
ZARN_API int zarn_serv_set_num_threads_local(int n) {
    if (!ensure_key()) return 0;
    const int old = (int)(intptr_t)pthread_getspecific(tls_key_thr.key);
    pthread_setspecific(tls_key_thr.key, (void *)(intptr_t)n);
    return old;
}

namespace {

// Appends to the origin text, if one is asked for.
void note(char *why, size_t size, const char *fmt, ...) __attribute__((format(printf, 3, 4)));
void note(char *why, size_t size, const char *fmt, ...) {
    if (!why) return;
    // Each call continues after the existing text, so the buffer must hold a terminated string
    // from the start. Text that does not fit is cut, and a full buffer is left alone.
    const size_t len = std::strlen(why);
    if (len + 1 >= size) return;
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(why + len, size - len, fmt, ap);
    va_end(ap);
}

// The thread count of a domain; why (if not null, size bytes, starting
// empty) gets where it came from.
int max_threads(int domain, char *why, size_t size) {
    // The per-thread setting comes first and is returned as given, without the limits by cores or
    // MPI processes below.
    const int local = local_setting();
    if (local > 0) {
        note(why, size, "per-thread setting");
        return local;
    }
    ensure_env();
    const bool dynamic = ld(__zarn_dynamic) != 0;
    // A caller already inside a parallel region gets 1, which avoids starting a nested team from
    // every thread.
    if (dynamic && omp_in_parallel()) {
        note(why, size, "inside a parallel region with dynamic adjustment");
        return 1;
    }

    int n = -1;
    bool explicit_count = false;
    // Domain 0 and numbers out of range skip this block and use the general count.
    if (domain >= 1 && domain <= 4) {
        const int v = ld(*domain_count[domain]);
        if (v > 0) {
            n = v;
            explicit_count = true;
            // The count is stored before its origin, so a reader in between may find none; the API
            // text is then used.
            const char *o = ld(domain_origin[domain]);
            note(why, size, "%s for the domain", o ? o : ORIGIN_API);
        }
    }
    if (!explicit_count) {
        const int v = ld(__zarn_num_threads);
        if (v > 0) {
            n = v;
            explicit_count = true;
            const char *o = ld(domain_origin[0]);
            note(why, size, "%s", o ? o : ORIGIN_API);
        }
    }
    if (!explicit_count) {
        n = omp_get_max_threads();
        // The runtime's own default, one thread per CPU of the affinity
        // mask, is further limited by the control group's CPU quota;
        // OMP_NUM_THREADS or another team size set with
        // omp_set_num_threads stands as given.
        const int quota = ld(cpu_quota);
        if (ld(__omp_num_threads) > 0) {
            // The order of these branches matters: only a team size that neither OMP_NUM_THREADS
            // nor a differing runtime value explains is subject to the quota. With 8 CPUs in the
            // mask and a quota of 3, n becomes 3.
            note(why, size, "OMP_NUM_THREADS");
        } else if (n != ld(__N_Logical_Cores)) {
            note(why, size, "omp_set_num_threads");
        } else if (quota > 0 && n > quota) {
            n = quota;
            note(why, size, "cgroup CPU quota in %s", cpu_quota_where);
        } else {
            note(why, size, "OpenMP default (CPUs in the affinity mask)");
        }
    }
    // Without dynamic adjustment the chosen count stands, even above the number of physical cores.
    if (!dynamic) return n;

    int physical = ld(__N_Physical_Cores);
    if (physical < 1) physical = 1;
    if ((unsigned)n > (unsigned)physical) {
        n = physical;
        note(why, size, ", limited to the %d physical cores", physical);
    }

    // A declaration made through zarn_serv_mpi_safe settles the matter: 1 keeps the count, 0
    // forces one thread, and the per-node division below is skipped in both cases.
    const int safety = ld(__mpi_SAFETY_BLACS);
    if (safety != -1) {
        if (safety == 1) return n;
        note(why, size, ", 1 as the MPI layer declared threads unsafe");
        return 1;
    }

    const int ppn = ld(__zarn_mpi_ppn);
    // Only a count taken from the OpenMP default is divided among the processes; one set
    // explicitly or by OMP_NUM_THREADS is kept.
    if (ppn > 0 && !explicit_count && !(ld(__omp_num_threads) > 0)) {
        if (ld(__zarn_mpi_thread_level) <= 0) {
            note(why, size, ", 1 for %d MPI processes per node without a thread level", ppn);
            return 1;
        }
        // With 8 physical cores and 4 processes per node, each process gets at most 2 threads.
        const unsigned per_process = (unsigned)physical / (unsigned)ppn;
        if ((unsigned)n > per_process) {
            n = (int)per_process;
            note(why, size, ", limited by %d MPI processes per node", ppn);
        }
        // With more processes than cores the division gives 0, so the result is raised to 1.
        if (n < 1) n = 1;
    }
    return n;
}

} // namespace

ZARN_API int zarn_serv_domain_get_max_threads(int domain) { return max_threads(domain, nullptr, 0); }

ZARN_API int zarn_serv_domain_get_max_threads_origin(int domain, char *origin, int length) {
    if (!origin || length <= 0) return max_threads(domain, nullptr, 0);
    // note appends to the buffer, so it must start as an empty string.
    origin[0] = '\0';
    return max_threads(domain, origin, (size_t)length);
}

// Returns 0 when there is no quota, and then where is emptied rather than left unchanged.
ZARN_API int zarn_serv_get_cpu_quota(char *where, int length) {
    ensure_env();
    if (where && length > 0) std::snprintf(where, (size_t)length, "%s", ld(cpu_quota) > 0 ? cpu_quota_where : "");
    return ld(cpu_quota);
}

ZARN_API int zarn_serv_get_max_threads(void) { return zarn_serv_domain_get_max_threads(ZARN_DOMAIN_ALL); }

// Replaces the -1 that marks the flag as unset, so a call before the first reading keeps
// ZARN_DYNAMIC from being applied.
ZARN_API void zarn_serv_set_dynamic(int d) { st(__zarn_dynamic, d != 0 ? 1 : 0); }

ZARN_API int zarn_serv_get_dynamic(void) {
    ensure_env();
    return ld(__zarn_dynamic);
}

// Zero is a valid stripe count; negative values are ignored.
ZARN_API void zarn_serv_set_num_stripes(int n) {
    if (n >= 0) st(__zarn_num_stripes, n);
}

// Returns -1 when neither the API nor the environment gave a count.
ZARN_API int zarn_serv_get_num_stripes(void) {
    ensure_env();
    return ld(__zarn_num_stripes);
}

// Any value other than 1 counts as unsafe. Once this has been called, the undeclared state -1 does
// not come back except through the test reset.
ZARN_API void zarn_serv_mpi_safe(int a) { st(__mpi_SAFETY_BLACS, a == 1 ? 1 : 0); }

// Does its own search without triggering the full reading, and shares the cached answer with it.
// The result is -1 when no variable gives a count.
ZARN_API int zarn_serv_mpi_get_ppn(void) {
    int p = ld(mpi_ppn);
    if (p != 0) return p;
    p = zarn_thr_find_ppn();
    st(mpi_ppn, p);
    return p;
}

// Returns the number of processor packages, not of cores or logical processors.
ZARN_API int zarn_serv_get_ncpus(void) {
    ensure_env();
    return ld(__N_CPU_Packages);
}

ZARN_API int zarn_serv_get_ncorespercpu(void) {
    ensure_env();
    return ld(__N_Cores_per_Packages);
}

// 1 when the numbers of physical cores and logical processors differ, else 0.
ZARN_API int zarn_serv_get_ht(void) {
    ensure_env();
    return ld(__HT);
}

ZARN_API int zarn_serv_get_nlogicalcores(void) {
    ensure_env();
    return ld(__N_Logical_Cores);
}

ZARN_API int zarn_serv_omp_in_parallel(void) { return omp_in_parallel(); }

ZARN_API int zarn_serv_get_thread_layer(void) { return 0; }

// ---------------------------------------------------------------- public spellings

ZARN_API void zarn_set_num_threads(const int *n) {
    if (n) zarn_serv_set_num_threads(*n);
}
ZARN_API void ZARN_SET_NUM_THREADS(const int *n) {
    if (n) zarn_serv_set_num_threads(*n);
}
ZARN_API void zarn_set_num_threads_(const int *n) {
    if (n) zarn_serv_set_num_threads(*n);
}
ZARN_API void ZARN_Set_Num_Threads(int n) { zarn_serv_set_num_threads(n); }
ZARN_API void zarn_set_dynamic(const int *d) {
    if (d) zarn_serv_set_dynamic(*d);
}
ZARN_API void ZARN_SET_DYNAMIC(const int *d) {
    if (d) zarn_serv_set_dynamic(*d);
}
ZARN_API void zarn_set_dynamic_(const int *d) {
    if (d) zarn_serv_set_dynamic(*d);
}
ZARN_API void ZARN_Set_Dynamic(int d) { zarn_serv_set_dynamic(d); }

} // extern "C"
