// CPU quota of the control group the process runs in, as containers and
// service managers set it: cgroup v2 `cpu.max` ("max 100000" or
// "<quota> <period>"), cgroup v1 `cpu.cfs_quota_us` (-1 for none) with
// `cpu.cfs_period_us`.  The group of the process and every group above it
// up to the mount point are looked at; the smallest quota counts.  The
// answer is quota / period rounded up, at least 1.  Files that are missing,
// unreadable or malformed are ignored.
#include "serv/threads_internal.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

const size_t PATH_MAX_LEN = 1024;

// Reads up to size-1 bytes of a file into buf; false when it cannot be read
// or is empty.
bool read_file(const char *path, char *buf, size_t size) {
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    size_t len = 0;
    while (len + 1 < size) {
        const ssize_t n = read(fd, buf + len, size - 1 - len);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        len += (size_t)n;
    }
    close(fd);
    buf[len] = '\0';
    return len > 0;
}

// A decimal number of at most 18 digits at *p; advances *p.
bool parse_u64(const char **p, int64_t *out) {
    const char *s = *p;
    int64_t v = 0;
    int digits = 0;
    while (*s >= '0' && *s <= '9') {
        if (++digits > 18) return false;
        v = v * 10 + (*s++ - '0');
    }
    if (digits == 0) return false;
    *p = s;
    *out = v;
    return true;
}

bool at_line_end(const char *s) { return *s == '\0' || (*s == '\n' && s[1] == '\0'); }

// CPUs that quota/period microseconds allow, rounded up; 0 for none.
int cpus_of(int64_t quota, int64_t period) {
    if (quota <= 0 || period <= 0) return 0;
    const int64_t n = quota / period + (quota % period != 0);
    return n > INT_MAX ? INT_MAX : (int)(n < 1 ? 1 : n);
}

// v2: "<quota> <period>" or "max <period>".
int v2_limit(const char *dir, char *where, size_t where_len) {
    char path[PATH_MAX_LEN], buf[64];
    std::snprintf(path, sizeof path, "%s/cpu.max", dir);
    if (!read_file(path, buf, sizeof buf)) return 0;
    const char *p = buf;
    int64_t quota, period;
    if (!parse_u64(&p, &quota) || *p++ != ' ' || !parse_u64(&p, &period) || !at_line_end(p)) return 0;
    const int n = cpus_of(quota, period);
    if (n > 0 && where) std::snprintf(where, where_len, "%s: %lld %lld", path, (long long)quota, (long long)period);
    return n;
}

// v1: cpu.cfs_quota_us (-1 for none) and cpu.cfs_period_us.
int v1_limit(const char *dir, char *where, size_t where_len) {
    char path[PATH_MAX_LEN], buf[64];
    std::snprintf(path, sizeof path, "%s/cpu.cfs_quota_us", dir);
    if (!read_file(path, buf, sizeof buf)) return 0;
    const char *p = buf;
    int64_t quota, period;
    if (!parse_u64(&p, &quota) || !at_line_end(p)) return 0; // -1 and anything else: none
    std::snprintf(path, sizeof path, "%s/cpu.cfs_period_us", dir);
    if (!read_file(path, buf, sizeof buf)) return 0;
    p = buf;
    if (!parse_u64(&p, &period) || !at_line_end(p)) return 0;
    const int n = cpus_of(quota, period);
    if (n > 0 && where)
        std::snprintf(where, where_len, "%s/cpu.cfs_quota_us: %lld, cpu.cfs_period_us: %lld", dir, (long long)quota,
                      (long long)period);
    return n;
}

// Does the comma-separated list [s, s+len) hold the word w?
bool list_has(const char *s, size_t len, const char *w) {
    const size_t wl = std::strlen(w);
    size_t i = 0;
    while (i <= len) {
        size_t j = i;
        while (j < len && s[j] != ',') ++j;
        if (j - i == wl && std::memcmp(s + i, w, wl) == 0) return true;
        i = j + 1;
    }
    return false;
}

// The n-th blank-separated field of the line [s, e); false if there are fewer.
bool field(const char *s, const char *e, int n, const char **f, size_t *len) {
    for (int i = 0;; ++i) {
        while (s < e && *s == ' ') ++s;
        if (s >= e) return false;
        const char *b = s;
        while (s < e && *s != ' ') ++s;
        if (i == n) {
            *f = b;
            *len = (size_t)(s - b);
            return true;
        }
    }
}

struct Mount {
    char root[PATH_MAX_LEN]; // the group the mount shows at its mount point
    char point[PATH_MAX_LEN];
    bool found;
};

// Finds the mount of the v2 hierarchy (v1 = false) or of the v1 hierarchy
// with the cpu controller (v1 = true) in a mountinfo text.
void find_mount(const char *mountinfo, bool v1, Mount *m) {
    m->found = false;
    for (const char *s = mountinfo; *s;) {
        const char *e = std::strchr(s, '\n');
        if (!e) e = s + std::strlen(s);
        // id parent dev root point options [optional...] - type source superoptions
        const char *dash = nullptr;
        for (const char *q = s; q + 2 < e; ++q)
            if (q[0] == ' ' && q[1] == '-' && q[2] == ' ') {
                dash = q + 1;
                break;
            }
        const char *root, *point, *type, *opts;
        size_t root_len, point_len, type_len, opts_len;
        if (dash && field(s, dash, 3, &root, &root_len) && field(s, dash, 4, &point, &point_len) &&
            field(dash + 1, e, 0, &type, &type_len) && root_len < PATH_MAX_LEN && point_len < PATH_MAX_LEN) {
            bool match;
            if (v1)
                match = type_len == 6 && std::memcmp(type, "cgroup", 6) == 0 &&
                        field(dash + 1, e, 2, &opts, &opts_len) && list_has(opts, opts_len, "cpu");
            else
                match = type_len == 7 && std::memcmp(type, "cgroup2", 7) == 0;
            if (match) {
                std::memcpy(m->root, root, root_len);
                m->root[root_len] = '\0';
                std::memcpy(m->point, point, point_len);
                m->point[point_len] = '\0';
                m->found = true;
                return;
            }
        }
        s = *e ? e + 1 : e;
    }
}

// The group path of the v2 hierarchy ("0::/path") or of the v1 hierarchy
// with the cpu controller ("N:cpu,cpuacct:/path") in a /proc/self/cgroup
// text; false when there is none.
bool find_group(const char *cgroup, bool v1, char *out, size_t size) {
    for (const char *s = cgroup; *s;) {
        const char *e = std::strchr(s, '\n');
        if (!e) e = s + std::strlen(s);
        const char *c1 = static_cast<const char *>(std::memchr(s, ':', (size_t)(e - s)));
        const char *c2 = c1 ? static_cast<const char *>(std::memchr(c1 + 1, ':', (size_t)(e - c1 - 1))) : nullptr;
        if (c2 && c2[1] == '/') {
            const bool is_v2 = c1 - s == 1 && *s == '0' && c2 == c1 + 1;
            const bool match = v1 ? list_has(c1 + 1, (size_t)(c2 - c1 - 1), "cpu") : is_v2;
            const size_t len = (size_t)(e - c2 - 1);
            if (match && len < size) {
                std::memcpy(out, c2 + 1, len);
                out[len] = '\0';
                return true;
            }
        }
        s = *e ? e + 1 : e;
    }
    return false;
}

// The smallest quota on the way from the process's group up to the mount
// point of one hierarchy.
int hierarchy_limit(const char *root, const char *cgroup, const char *mountinfo, bool v1, char *where,
                    size_t where_len) {
    char group[PATH_MAX_LEN];
    Mount m;
    if (!find_group(cgroup, v1, group, sizeof group)) return 0;
    find_mount(mountinfo, v1, &m);
    if (!m.found) return 0;
    // The part of the group's path below the mount's root; a group outside
    // what the mount shows is looked at from the mount point only.
    const char *rel = "";
    const size_t rl = std::strlen(m.root);
    if (std::strcmp(m.root, "/") == 0)
        rel = group;
    else if (std::strncmp(group, m.root, rl) == 0 && (group[rl] == '/' || group[rl] == '\0'))
        rel = group + rl;
    char dir[PATH_MAX_LEN];
    const int top = std::snprintf(dir, sizeof dir, "%s%s", root, m.point);
    if (top < 0 || (size_t)top >= sizeof dir) return 0;
    const int full = std::snprintf(dir + top, sizeof dir - (size_t)top, "%s", rel);
    if (full < 0 || (size_t)(top + full) >= sizeof dir) return 0;
    size_t len = (size_t)(top + full);
    while (len > (size_t)top && dir[len - 1] == '/') dir[--len] = '\0';
    int best = 0;
    char here[512];
    for (;;) {
        const int n = v1 ? v1_limit(dir, here, sizeof here) : v2_limit(dir, here, sizeof here);
        if (n > 0 && (best == 0 || n < best)) {
            best = n;
            if (where) std::snprintf(where, where_len, "%s", here);
        }
        if (len <= (size_t)top) break;
        while (len > (size_t)top && dir[len - 1] != '/') --len;
        while (len > (size_t)top && dir[len - 1] == '/') --len;
        dir[len] = '\0';
    }
    return best;
}

} // namespace

extern "C" {

ZARN_HIDDEN int zarn_thr_cgroup_cpu_limit(const char *root, char *where, size_t where_len) {
    if (where && where_len) where[0] = '\0';
    if (!root) return 0;
    char path[PATH_MAX_LEN];
    static const size_t TEXT = 64 * 1024;
    char *cgroup = static_cast<char *>(std::malloc(TEXT));
    char *mountinfo = static_cast<char *>(std::malloc(TEXT));
    int best = 0;
    if (cgroup && mountinfo) {
        std::snprintf(path, sizeof path, "%s/proc/self/cgroup", root);
        const bool have_cgroup = read_file(path, cgroup, TEXT);
        std::snprintf(path, sizeof path, "%s/proc/self/mountinfo", root);
        if (have_cgroup && read_file(path, mountinfo, TEXT)) {
            char here[512];
            for (int v1 = 0; v1 < 2; ++v1) {
                const int n = hierarchy_limit(root, cgroup, mountinfo, v1 != 0, here, sizeof here);
                if (n > 0 && (best == 0 || n < best)) {
                    best = n;
                    if (where && where_len) std::snprintf(where, where_len, "%s", here);
                }
            }
        }
    }
    std::free(cgroup);
    std::free(mountinfo);
    return best;
}

} // extern "C"
