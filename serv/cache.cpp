// Sizes of the processor's data caches, found once per process.
//
// With the reproducibility branch OFF the sizes are those of this machine:
// the deterministic cache leaf 4 first; processors that leave it empty
// (many AMD processors and virtual machines) describe their caches in the
// extended leaves 0x8000001D or 0x80000005/0x80000006, and the operating
// system lists them under /sys.  With any other branch fixed sizes keep the
// blocking, and so the results, identical on every machine.
//
// The query only reports sizes: it never refuses the processor.  A machine
// that tells nothing about its caches gets the fixed sizes, with the third
// level decided from the processor's own features, so that asking for a
// cache size cannot end the process where detection of the kernel set would.
#include "serv/serv_core_internal.h"
#include "serv/cpu_internal.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

int64_t zarn_cache_sizes[5];
volatile int zarn_cache_sizes_read = 0;
volatile int detect_data_caches_lock = 0;

const char kSysfsCacheRoot[] = "/sys/devices/system/cpu/cpu0/cache";
const char *sysfs_root = kSysfsCacheRoot; // replaced by tests only

const int kMaxCaches = 4;
const int kMaxSubleaves = 64; // a sane bound even for odd CPUID answers

struct Found {
    int64_t size[kMaxCaches];
    int level[kMaxCaches];
    int count;
};

void add(Found &f, int64_t size, int level) {
    if (f.count < kMaxCaches && size > 0) {
        f.size[f.count] = size;
        f.level[f.count] = level;
        ++f.count;
    }
}

// Walks a deterministic cache parameter leaf (4, or AMD's 0x8000001D with
// the same layout): data (1) and unified (3) caches in the order given.
void walk_cache_leaf(uint32_t leaf, Found &f) {
    for (uint32_t sub = 0; sub < (uint32_t)kMaxSubleaves && f.count < kMaxCaches; ++sub) {
        uint32_t r[4];
        zarn_serv_cpuid(leaf, sub, r);
        uint32_t type = r[0] & 0x1F;
        if (type == 0) break;
        if (type == 2) continue; // instruction cache
        int64_t ways = ((r[1] >> 22) & 0x3FF) + 1;
        int64_t partitions = ((r[1] >> 12) & 0x3FF) + 1;
        int64_t line = (r[1] & 0xFFF) + 1;
        int64_t sets = (int64_t)r[2] + 1;
        add(f, ways * partitions * line * sets, (int)((r[0] >> 5) & 7));
    }
}

uint32_t max_leaf(uint32_t base) {
    uint32_t r[4];
    zarn_serv_cpuid(base, 0, r);
    return r[0];
}

// AMD's older cache descriptors: L1 data in 0x80000005 ECX[31:24] (KiB),
// L2 in 0x80000006 ECX[31:16] (KiB), L3 in 0x80000006 EDX[31:18] (512 KiB).
void legacy_amd_leaves(uint32_t max_ext, Found &f) {
    uint32_t r[4];
    if (max_ext >= 0x80000005u) {
        zarn_serv_cpuid(0x80000005u, 0, r);
        add(f, (int64_t)(r[2] >> 24) * 1024, 1);
    }
    if (max_ext >= 0x80000006u) {
        zarn_serv_cpuid(0x80000006u, 0, r);
        add(f, (int64_t)(r[2] >> 16) * 1024, 2);
        add(f, (int64_t)(r[3] >> 18) * 512 * 1024, 3);
    }
}

bool read_line(const char *path, char *buf, size_t size) {
    FILE *fp = std::fopen(path, "r");
    if (!fp) return false;
    bool ok = std::fgets(buf, (int)size, fp) != nullptr;
    std::fclose(fp);
    if (ok) buf[std::strcspn(buf, "\n")] = '\0';
    return ok;
}

void fill(int64_t out[5]) {
    Found f = {};
    int branch = zarn_serv_cbwr_get(1);
    if (branch == ZARN_CBWR_OFF) {
        if (max_leaf(0) >= 4) walk_cache_leaf(4, f);
        if (f.count == 0) {
            uint32_t max_ext = max_leaf(0x80000000u);
            if (max_ext >= 0x8000001Du) {
                uint32_t r[4];
                zarn_serv_cpuid(0x80000001u, 0, r);
                if (r[2] & (1u << 22)) walk_cache_leaf(0x8000001Du, f); // topology extensions
            }
            if (f.count == 0 && max_ext >= 0x80000005u && max_ext < 0x90000000u) legacy_amd_leaves(max_ext, f);
        }
        if (f.count == 0) {
            int64_t sys[5];
            zarn_serv_cache_from_sysfs(sysfs_root, sys);
            for (int i = 0; i < sys[0]; ++i) add(f, sys[1 + i], i + 1);
        }
    }
    if (f.count == 0) {
        // Fixed sizes; also the last resort when the machine tells nothing,
        // so that no caller ever sees a size of 0.
        add(f, 32 * 1024, 1);
        add(f, 256 * 1024, 2);
        // OFF: the hardware's type, which never ends the process (a
        // processor without SSSE3 simply has no third level here); AUTO:
        // the type in force, as the branch's other choices use it.
        bool third = branch >= ZARN_CBWR_SSE4_2 || (branch == ZARN_CBWR_OFF && zarn_cpu_hardware_type() >= 3) ||
                     (branch == ZARN_CBWR_AUTO && zarn_serv_cpu_detect() >= 3);
        if (third) add(f, 4 * 1024 * 1024, 3);
    }
    out[0] = f.count;
    for (int i = 0; i < kMaxCaches; ++i) out[1 + i] = i < f.count ? f.size[i] : 0;
}

void ensure_sizes() {
    if (__atomic_load_n(&zarn_cache_sizes_read, __ATOMIC_ACQUIRE)) return;
    zarn_serv_lock(&detect_data_caches_lock);
    if (!zarn_cache_sizes_read) {
        fill(zarn_cache_sizes);
        __atomic_store_n(&zarn_cache_sizes_read, 1, __ATOMIC_RELEASE);
    }
    zarn_serv_unlock(&detect_data_caches_lock);
}

} // namespace

extern "C" {

ZARN_HIDDEN void zarn_serv_cache_from_sysfs(const char *root, int64_t out[5]) {
    int64_t size[kMaxCaches + 1] = {};
    int level[kMaxCaches + 1] = {};
    int n = 0;
    for (int idx = 0; idx < kMaxSubleaves && n < kMaxCaches; ++idx) {
        char path[512], type[64], lvl[64], sz[64];
        std::snprintf(path, sizeof path, "%s/index%d/type", root, idx);
        if (!read_line(path, type, sizeof type)) break;
        if (std::strcmp(type, "Data") != 0 && std::strcmp(type, "Unified") != 0) continue;
        std::snprintf(path, sizeof path, "%s/index%d/level", root, idx);
        if (!read_line(path, lvl, sizeof lvl)) continue;
        std::snprintf(path, sizeof path, "%s/index%d/size", root, idx);
        if (!read_line(path, sz, sizeof sz)) continue;
        char *end = nullptr;
        long long v = std::strtoll(sz, &end, 10);
        if (end == sz || v <= 0 || v > (1LL << 40)) continue;
        if (*end == 'K')
            v *= 1024;
        else if (*end == 'M')
            v *= 1024 * 1024;
        else if (*end == 'G')
            v *= 1024LL * 1024 * 1024;
        // Keep them ordered by level (insertion into a short list).
        int l = std::atoi(lvl);
        int at = n;
        while (at > 0 && level[at - 1] > l) {
            level[at] = level[at - 1];
            size[at] = size[at - 1];
            --at;
        }
        level[at] = l;
        size[at] = v;
        ++n;
    }
    out[0] = n;
    for (int i = 0; i < kMaxCaches; ++i) out[1 + i] = i < n ? size[i] : 0;
}

ZARN_HIDDEN void zarn_serv_cache_set_sysfs_root(const char *root) { sysfs_root = root ? root : kSysfsCacheRoot; }

ZARN_HIDDEN void zarn_serv_cache_reset(void) {
    zarn_serv_lock(&detect_data_caches_lock);
    __atomic_store_n(&zarn_cache_sizes_read, 0, __ATOMIC_RELEASE);
    zarn_serv_unlock(&detect_data_caches_lock);
}

ZARN_API int zarn_serv_cache_info(long out[5]) {
    ensure_sizes();
    if (out)
        for (int i = 0; i < 5; ++i) out[i] = (long)zarn_cache_sizes[i];
    return 5;
}

ZARN_API long zarn_serv_get_cache_size(int level) {
    ensure_sizes();
    int64_t count = zarn_cache_sizes[0];
    if (level < 0) return -1;
    if (level == 0) return count > 0 ? (long)zarn_cache_sizes[count] : -1;
    if (level <= count) return (long)zarn_cache_sizes[level];
    return -1;
}

} // extern "C"
