/* Preloaded into test programs that run on an emulated AVX-512 processor.
 *
 * The emulator decodes EVEX gathers and scatters only when their index
 * register is one of zmm0-15: with zmm16-31 (EVEX.V' set) it raises #UD,
 * although the instruction is valid and the compiler emits it freely.  This
 * library catches that SIGILL, checks that the faulting instruction is such a
 * gather or scatter, carries it out on the saved register state (XSAVE image
 * of the signal frame, standard format) and resumes after it.  Anything else
 * falls through to the default action, so a genuine illegal instruction still
 * kills the program. */
#define _GNU_SOURCE
#include <cpuid.h>
#include <signal.h>
#include <stdint.h>
#include <string.h>
#include <ucontext.h>
#include <unistd.h>

static uint32_t off_avx, off_kmask, off_zmmhi, off_hi16;
static volatile unsigned long fixups;

static uint8_t *component(uint8_t *xs, int c, uint32_t off, uint32_t size, int write) {
    uint64_t *bv = (uint64_t *)(xs + 512);
    if (!(*bv & (1ull << c))) {
        if (!write) return NULL; /* init state: reads as zeros */
        memset(xs + off, 0, size);
        *bv |= 1ull << c;
    }
    return xs + off;
}

/* n-th 16-byte lane (0..3) of vector register r */
static uint8_t *lane(uint8_t *xs, int r, int l, int write) {
    if (r >= 16) {
        uint8_t *p = component(xs, 7, off_hi16, 1024, write);
        return p ? p + 64 * (r - 16) + 16 * l : NULL;
    }
    if (l == 0) return xs + 160 + 16 * r; /* legacy area, always present */
    if (l == 1) {
        uint8_t *p = component(xs, 2, off_avx, 256, write);
        return p ? p + 16 * r : NULL;
    }
    uint8_t *p = component(xs, 6, off_zmmhi, 512, write);
    return p ? p + 32 * r + 16 * (l - 2) : NULL;
}

static void get_vec(uint8_t *xs, int r, uint8_t out[64]) {
    for (int l = 0; l < 4; ++l) {
        const uint8_t *p = lane(xs, r, l, 0);
        if (p)
            memcpy(out + 16 * l, p, 16);
        else
            memset(out + 16 * l, 0, 16);
    }
}

static void put_vec(uint8_t *xs, int r, const uint8_t in[64]) {
    for (int l = 0; l < 4; ++l) memcpy(lane(xs, r, l, 1), in + 16 * l, 16);
}

static const int gpr_slot[16] = {REG_RAX, REG_RCX, REG_RDX, REG_RBX, REG_RSP, REG_RBP, REG_RSI, REG_RDI,
                                 REG_R8,  REG_R9,  REG_R10, REG_R11, REG_R12, REG_R13, REG_R14, REG_R15};

static int run_vsib(ucontext_t *uc) {
    const uint8_t *p = (const uint8_t *)uc->uc_mcontext.gregs[REG_RIP];
    uint8_t *xs = (uint8_t *)uc->uc_mcontext.fpregs;
    if (!xs || p[0] != 0x62) return 0;
    const uint8_t p0 = p[1], p1 = p[2], p2 = p[3], op = p[4], modrm = p[5];
    if ((p0 & 3) != 2 || (p1 & 3) != 1 || !(p1 & 4)) return 0; /* map 0F38, prefix 66 */
    const int scatter = (op & 0xF0) == 0xA0;
    if (((op & 0xF0) != 0x90 && !scatter) || (op & 0x0F) > 3) return 0;
    if ((modrm & 7) != 4 || (modrm >> 6) == 3) return 0; /* needs a SIB byte */
    const uint8_t sib = p[6];
    const int mod = modrm >> 6;
    const int reg = (modrm >> 3 & 7) | (p0 & 0x80 ? 0 : 8) | (p0 & 0x10 ? 0 : 16);
    const int index = (sib >> 3 & 7) | (p0 & 0x40 ? 0 : 8) | (p2 & 0x08 ? 0 : 16);
    const int basen = (sib & 7) | (p0 & 0x20 ? 0 : 8);
    const int kreg = p2 & 7;
    const int vl = 16 << (p2 >> 5 & 3); /* bytes: 16, 32, 64 */
    const int esz = p1 & 0x80 ? 8 : 4, isz = op & 1 ? 8 : 4;
    if (kreg == 0 || vl > 64) return 0;
    int len = 7;
    int64_t disp = 0;
    const int no_base = mod == 0 && (sib & 7) == 5;
    if (mod == 1) {
        disp = (int8_t)p[7] * esz;
        len += 1;
    } else if (mod == 2 || no_base) {
        int32_t d;
        memcpy(&d, p + 7, 4);
        disp = d;
        len += 4;
    }
    const uint64_t base = no_base ? 0 : (uint64_t)uc->uc_mcontext.gregs[gpr_slot[basen]];
    const int scale = 1 << (sib >> 6);
    const int count = vl / (esz > isz ? esz : isz);

    uint8_t *kp = component(xs, 5, off_kmask, 64, 1);
    uint64_t mask;
    memcpy(&mask, kp + 8 * kreg, 8);
    uint8_t idx[64], data[64];
    get_vec(xs, index, idx);
    get_vec(xs, reg, data);
    for (int j = 0; j < count; ++j) {
        if (!(mask >> j & 1)) continue;
        int64_t ix;
        if (isz == 4) {
            int32_t v;
            memcpy(&v, idx + 4 * j, 4);
            ix = v;
        } else
            memcpy(&ix, idx + 8 * j, 8);
        uint8_t *addr = (uint8_t *)(uintptr_t)(base + (uint64_t)(ix * scale) + (uint64_t)disp);
        if (scatter)
            memcpy(addr, data + esz * j, esz);
        else
            memcpy(data + esz * j, addr, esz);
    }
    if (!scatter) {
        memset(data + count * esz, 0, 64 - count * esz);
        put_vec(xs, reg, data);
    }
    memset(kp + 8 * kreg, 0, 8);
    uc->uc_mcontext.gregs[REG_RIP] += len;
    ++fixups;
    return 1;
}

static void on_sigill(int sig, siginfo_t *si, void *ctx) {
    (void)si;
    if (run_vsib((ucontext_t *)ctx)) return;
    signal(sig, SIG_DFL); /* re-executing the instruction ends the program as usual */
}

__attribute__((constructor)) static void install(void) {
    unsigned a, b, c, d;
    __cpuid_count(0xD, 2, a, b, c, d);
    off_avx = b;
    __cpuid_count(0xD, 5, a, b, c, d);
    off_kmask = b;
    __cpuid_count(0xD, 6, a, b, c, d);
    off_zmmhi = b;
    __cpuid_count(0xD, 7, a, b, c, d);
    off_hi16 = b;
    struct sigaction sa;
    memset(&sa, 0, sizeof sa);
    sa.sa_sigaction = on_sigill;
    sa.sa_flags = SA_SIGINFO | SA_NODEFER;
    sigaction(SIGILL, &sa, NULL);
}

__attribute__((destructor)) static void report(void) {
    if (fixups) {
        char buf[64];
        int n = 0;
        unsigned long v = fixups;
        char tmp[24];
        int t = 0;
        do {
            tmp[t++] = (char)('0' + v % 10);
            v /= 10;
        } while (v);
        memcpy(buf, "vsib_fixup: ", 12);
        n = 12;
        while (t) buf[n++] = tmp[--t];
        memcpy(buf + n, " instructions carried out\n", 26);
        n += 26;
        if (write(2, buf, n) < 0) {
        }
    }
}
