// Processor detection, instruction-set switches and the reproducibility
// branch.  Every value is computed on first use and kept for the life of the
// process; CPUID and XGETBV are read only through zarn_serv_cpuid and
// zarn_serv_xgetbv.
#include "serv/cpu_internal.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace {

// Loads acquire and stores release, so a thread that sees a published flag also sees everything
// stored before it. Code below relies on this by storing the value first and its "read" or "done"
// flag last.
template <class T> inline T ld(const T &v) { return __atomic_load_n(&v, __ATOMIC_ACQUIRE); }
template <class T> inline void st(T &v, T x) { __atomic_store_n(&v, x, __ATOMIC_RELEASE); }

// Guards detection and the branch setting.
volatile int ZARN_Detect_Cpu_Global_Lock = 0;

// Once this is 0 or more, zarn_serv_cpu_detect returns it without locking and zarn_serv_cbwr_set
// refuses a different branch.
int zarn_cpu_type = -1;    // type in force, -1 until detected
int env_cpu_type_set = -1; // ZARN_DEBUG_CPU_TYPE: -1 unread, 0 unset, 1 parsed
int env_cpu_type = -1;
// Read together with zarn_cbwr. Branch 0 with -1 here means nothing is decided yet; a nonzero
// branch with -1 was set by a call and is final; 1 means the environment was read or a call chose
// OFF, and a later call may still replace the branch until the type is detected.
int env_read = -1; // ZARN_CBWR read
int zarn_cbwr = 0; // stored branch, 0 = nothing set (OFF)

// In these caches -1 means not computed yet; any value from 0 up is the kept answer.
int cached_amd = -1;
int itisBulldozer = -1, itisVemoSSE4_2 = -1, itisVemoSSSE3 = -1, itisBarcelona = -1, itisWMB = -1;
int __ZARN_CPU_MicroArchitecture = -1;

// Instruction-set switches and the ZARN_ENABLE_INSTRUCTIONS level.  The
// levels are the processor type codes that the switches cap detection at.
int _ENABLED_SSE4_2 = 1, _ENABLED_AVX = 1, _ENABLED_AVX2 = 1, _ENABLED_AVX512 = 1, _ENABLED_AVX512_TRV = 1,
    _ENABLED_AVX512_TRV_E1 = 0;
int cached_mei = -1;
// Becomes 1 after ZARN_ENABLE_INSTRUCTIONS has been applied, so a later
// zarn_serv_enable_instructions call is not overwritten by the environment.
int done = 0;

// Kernel-set table, indexed by processor type: the BLAS kernel set a type
// runs (all sets are linked into the library; only the presence of an entry
// matters here).
const char *const dll_cfg_names[8] = {"mc", "mc", "mc", "mc3", "avx", "avx2", nullptr, "avx512"};

// The range test comes first because it keeps the table index in bounds. Type 6 lies in range but
// has no entry, and type 8 lies past the end, so both are unsupported.
inline bool type_supported(int t) { return t >= ZARN_CPU_SSSE3 && t <= ZARN_CPU_AVX512 && dll_cfg_names[t] != nullptr; }

// XCR0 state components that the operating system must enable.
constexpr uint64_t XCR0_SSE_AVX = 0x6; // XMM and YMM registers
constexpr uint64_t XCR0_MPX = 0x18;    // bound registers and their configuration
// Bits 5, 6 and 7 must all be set, because AVX-512 code needs all three states preserved across a
// context switch.
constexpr uint64_t XCR0_AVX512 = 0xe0; // opmask, upper ZMM halves, ZMM16-31

// The branch of a value that is no processor type.
constexpr int NO_BRANCH = -4;
// zarn_serv_cbwr_get with a query other than 1 or -1.
constexpr int CBWR_GET_BAD_QUERY = -2;

// The instruction-set switches, one bit each, and the sets the levels of
// ZARN_ENABLE_INSTRUCTIONS (processor type codes) switch on.
enum : unsigned {
    SW_SSE4_2 = 1u << 0,
    SW_AVX = 1u << 1,
    SW_AVX2 = 1u << 2,
    SW_AVX512 = 1u << 3,
    SW_AVX512_TRV = 1u << 4,
    SW_AVX512_TRV_E1 = 1u << 5,
    SW_UP_TO_AVX = SW_SSE4_2 | SW_AVX,
    SW_UP_TO_AVX2 = SW_UP_TO_AVX | SW_AVX2,
    // The two AVX-512 flavours exclude each other here: this level leaves SW_AVX512_TRV off, and
    // the next one leaves SW_AVX512 off.
    SW_LEVEL_AVX512 = SW_UP_TO_AVX2 | SW_AVX512,                     // type 7
    SW_LEVEL_AVX512_TRV = SW_UP_TO_AVX2 | SW_AVX512_TRV,             // type 6
    SW_LEVEL_AVX512_TRV_E1 = SW_LEVEL_AVX512_TRV | SW_AVX512_TRV_E1, // type 8
    // Must match the initial values of the _ENABLED_ variables above, since the test reset
    // restores them from this set.
    SW_INITIAL = SW_LEVEL_AVX512 | SW_AVX512_TRV,                    // every switch but TRV_E1
};

// Feature groups of the vendor-family predicates.
constexpr uint64_t FEAT_VEMO_SSSE3 = ZARN_FEAT_FPU | ZARN_FEAT_MMX | ZARN_FEAT_SSE3 | ZARN_FEAT_SSSE3 | ZARN_FEAT_MOVBE;
constexpr uint64_t FEAT_VEMO_SSE4_2 =
    FEAT_VEMO_SSSE3 | ZARN_FEAT_SSE4_1 | ZARN_FEAT_SSE4_2 | ZARN_FEAT_POPCNT | ZARN_FEAT_PCLMULQDQ | ZARN_FEAT_AES;
// Pins the bit positions: 0x98a is bits 1, 3, 7, 8 and 11, and the larger group adds bits 9, 10,
// 12, 13 and 14. Renumbering a feature bit breaks the build here, and would also put the name
// table of zarn_cpu_feature_name out of step.
static_assert(FEAT_VEMO_SSSE3 == 0x98a && FEAT_VEMO_SSE4_2 == 0x7f8a, "predicate feature groups");

// The detection lock; a thread that ends the process releases it first, so
// that exit handlers may still ask for the processor type.
thread_local bool t_holds_lock = false;
// The flag is raised after the lock is taken and dropped before it is released, so it is true only
// while this thread owns the lock. Code that already holds the lock reads the branch through the
// nolock variant.
void detect_lock() {
    zarn_serv_lock(&ZARN_Detect_Cpu_Global_Lock);
    t_holds_lock = true;
}
void detect_unlock() {
    t_holds_lock = false;
    zarn_serv_unlock(&ZARN_Detect_Cpu_Global_Lock);
}
// Works with or without the lock held, because detection is reached both from locked and from
// unlocked callers.
[[noreturn]] void fail(int code) {
    if (t_holds_lock) detect_unlock();
    zarn_serv_exit(code);
}

// Builds the feature word from CPUID leaves 0, 1, 7 and 0x80000001 plus XCR0. ZARN_FEAT_COMPUTED
// is part of every result, so a finished word is never 0, the value that zarn_serv_features takes
// for "not computed".
uint64_t compute_features() {
    uint32_t r[4];
    zarn_serv_cpuid(0, 0, r);
    const uint32_t max_leaf = r[0];
    if (max_leaf == 0) return ZARN_FEAT_COMPUTED;

    zarn_serv_cpuid(1, 0, r);
    const uint32_t a1 = r[0], c1 = r[2], d1 = r[3];
    uint32_t b7 = 0, c7 = 0, cx = 0;
    // Leaf 7 is asked for only if it exists, since a processor may answer an out-of-range leaf
    // with the data of another one. Otherwise b7 and c7 stay 0 and every feature taken from them
    // reads as absent.
    if (max_leaf >= 7) {
        zarn_serv_cpuid(7, 0, r);
        b7 = r[1];
        c7 = r[2];
    }
    zarn_serv_cpuid(0x80000000u, 0, r);
    // A processor without extended leaves can return an unrelated number here, so the answer
    // counts only if it lies in the extended range itself.
    if (r[0] >= 0x80000001u && r[0] <= 0x8000ffffu) {
        zarn_serv_cpuid(0x80000001u, 0, r);
        cx = r[2];
    }
    auto bit = [](uint32_t reg, int b) { return ((reg >> b) & 1u) != 0; };

    uint64_t w = ZARN_FEAT_COMPUTED;
    if (bit(d1, 0)) w |= ZARN_FEAT_FPU;
    if (bit(d1, 15)) w |= ZARN_FEAT_CMOV;
    if (bit(d1, 23)) w |= ZARN_FEAT_MMX;
    // The SSE family is reported only together with FXSAVE, the instruction that saves and
    // restores the XMM registers. Without it all the bits in this block stay clear, whatever CPUID
    // says of them.
    if (bit(d1, 24)) {
        w |= ZARN_FEAT_FXSAVE;
        if (bit(d1, 25)) w |= ZARN_FEAT_SSE;
        if (bit(d1, 26)) w |= ZARN_FEAT_SSE2;
        if (bit(c1, 0)) w |= ZARN_FEAT_SSE3;
        if (bit(c1, 9)) w |= ZARN_FEAT_SSSE3;
        if (bit(c1, 19)) w |= ZARN_FEAT_SSE4_1;
        if (bit(c1, 20)) w |= ZARN_FEAT_SSE4_2;
        if (bit(c1, 22)) w |= ZARN_FEAT_MOVBE;
        if (bit(c1, 23)) w |= ZARN_FEAT_POPCNT;
        if (bit(c1, 1)) w |= ZARN_FEAT_PCLMULQDQ;
        if (bit(c1, 25)) w |= ZARN_FEAT_AES;
        if (bit(b7, 29)) w |= ZARN_FEAT_SHA;
    }
    if (bit(c1, 30)) w |= ZARN_FEAT_RDRAND;
    // One feature bit stands for both BMI1 (bit 3) and BMI2 (bit 8), so a processor with only one
    // of them does not get it.
    if (bit(b7, 3) && bit(b7, 8)) w |= ZARN_FEAT_BMI;
    if (bit(cx, 5)) w |= ZARN_FEAT_LZCNT;
    if (bit(b7, 4)) w |= ZARN_FEAT_HLE;
    if (bit(b7, 11)) w |= ZARN_FEAT_RTM;
    if (bit(b7, 19)) w |= ZARN_FEAT_ADX;
    if (bit(b7, 18)) w |= ZARN_FEAT_RDSEED;

    // XGETBV raises an illegal-instruction fault when OSXSAVE is clear, so this test has to come
    // before the read.
    if (bit(c1, 27)) { // OSXSAVE: XGETBV is available
        const uint64_t xcr0 = zarn_serv_xgetbv(0);
        // CPUID tells what the processor has, XCR0 which registers the operating system preserves;
        // both are needed. With XCR0 = 0x7 the AVX group is accepted (0x7 & 0x6 = 0x6) but AVX-512
        // is not (0x7 & 0xe0 = 0); with 0xe7 both are.
        if ((xcr0 & XCR0_SSE_AVX) == XCR0_SSE_AVX) {
            if (bit(c1, 29)) w |= ZARN_FEAT_F16C;
            if (bit(c1, 28)) w |= ZARN_FEAT_AVX;
            if (bit(c1, 12)) w |= ZARN_FEAT_FMA;
            if (bit(b7, 5)) w |= ZARN_FEAT_AVX2;
            if ((xcr0 & XCR0_MPX) == XCR0_MPX && bit(b7, 14)) w |= ZARN_FEAT_MPX;
            if ((xcr0 & XCR0_AVX512) == XCR0_AVX512) {
                if (bit(b7, 17)) w |= ZARN_FEAT_AVX512DQ;
                if (bit(b7, 16)) w |= ZARN_FEAT_AVX512F;
                if (bit(b7, 21)) w |= ZARN_FEAT_AVX512IFMA;
                if (bit(b7, 27)) w |= ZARN_FEAT_AVX512ER;
                if (bit(b7, 26)) w |= ZARN_FEAT_AVX512PF;
                if (bit(b7, 28)) w |= ZARN_FEAT_AVX512CD;
                if (bit(b7, 30)) w |= ZARN_FEAT_AVX512BW;
                if (bit(b7, 31)) w |= ZARN_FEAT_AVX512VL;
                if (bit(c7, 1)) w |= ZARN_FEAT_AVX512VBMI;
            }
        }
    }
    // The extended model in bits 16-19 is the high digit and the model in bits 4-7 the low one:
    // EAX 0x000106C0 gives 1 * 16 + 12 = 0x1c.
    const uint32_t model = ((a1 >> 16) & 0xf) * 16 + ((a1 >> 4) & 0xf);
    if (model == 0x1c || model == 0x26 || model == 0x27) w |= ZARN_FEAT_LOWPOWER;
    return w;
}

uint64_t features() { return zarn_serv_features(); }

// True only if every bit of the mask is present, so a group of features can be tested at once.
inline bool has(uint64_t mask) { return (features() & mask) == mask; }

// The processor signature, or 0 when leaf 1 does not exist; 0 matches no family pattern tested
// below.
uint32_t leaf1_eax() {
    uint32_t r[4];
    zarn_serv_cpuid(0, 0, r);
    if (r[0] == 0) return 0;
    zarn_serv_cpuid(1, 0, r);
    return r[0];
}

bool is_amd() {
    int v = ld(cached_amd);
    if (v < 0) {
        uint32_t r[4];
        zarn_serv_cpuid(0, 0, r);
        // CPUID returns the vendor text in the order EBX, EDX, ECX, hence r[1], r[3], r[2]. The 12
        // characters have no terminator, so they are compared with memcmp.
        char vendor[12];
        std::memcpy(vendor, &r[1], 4);
        std::memcpy(vendor + 4, &r[3], 4);
        std::memcpy(vendor + 8, &r[2], 4);
        v = std::memcmp(vendor, "AuthenticAMD", 12) == 0;
        st(cached_amd, v);
    }
    return v != 0;
}

// The highest type the hardware supports, switches ignored (-1: none).
int hardware_type() {
    // Each step needs the full feature mask of its level: a processor with AVX but only part of
    // the AVX2 mask counts as AVX. The result never is one of the TRV types.
    const uint64_t f = features();
    if (f & ZARN_FEAT_AVX) {
        if ((f & ZARN_FEAT_MASK_AVX2) == ZARN_FEAT_MASK_AVX2)
            return (f & ZARN_FEAT_MASK_AVX512) == ZARN_FEAT_MASK_AVX512 ? ZARN_CPU_AVX512 : ZARN_CPU_AVX2;
        return ZARN_CPU_AVX;
    }
    if (f & ZARN_FEAT_SSE4_2) return ZARN_CPU_SSE42;
    if (f & ZARN_FEAT_SSSE3) return ZARN_CPU_SSSE3;
    return ZARN_CPU_UNKNOWN;
}

// Writes all six switches, so one that is not in the set is turned off, not left as it was.
void set_switches(unsigned on) {
    st(_ENABLED_SSE4_2, (on & SW_SSE4_2) ? 1 : 0);
    st(_ENABLED_AVX, (on & SW_AVX) ? 1 : 0);
    st(_ENABLED_AVX2, (on & SW_AVX2) ? 1 : 0);
    st(_ENABLED_AVX512, (on & SW_AVX512) ? 1 : 0);
    st(_ENABLED_AVX512_TRV, (on & SW_AVX512_TRV) ? 1 : 0);
    st(_ENABLED_AVX512_TRV_E1, (on & SW_AVX512_TRV_E1) ? 1 : 0);
}

// The TRV_E1 switch as it stands (kept by the levels that do not name it).
unsigned trv_e1_now() { return ld(_ENABLED_AVX512_TRV_E1) ? SW_AVX512_TRV_E1 : 0u; }

// Applies ZARN_ENABLE_INSTRUCTIONS once.
void apply_enable_env() {
    if (ld(done)) return;
    char buf[30];
    // An unset variable leaves the level at -1 and an unknown name parses to -1; both reach the
    // default case below and keep the switches as they are.
    if (zarn_serv_getenv("ZARN_ENABLE_INSTRUCTIONS", buf, (int)sizeof buf) > 0)
        st(cached_mei, zarn_cpu_parse_enable_instructions(buf));
    switch (ld(cached_mei)) {
    case ZARN_CPU_SSE42:
        set_switches(SW_SSE4_2);
        break;
    case ZARN_CPU_AVX:
        set_switches(SW_UP_TO_AVX);
        break;
    case ZARN_CPU_AVX2:
        set_switches(SW_UP_TO_AVX2);
        break;
    case ZARN_CPU_AVX512_TRV:
        // This level turns _ENABLED_AVX512 off, so plain_detect then returns AVX2 at most, even on
        // a processor with the full AVX-512 mask.
        set_switches(SW_LEVEL_AVX512_TRV);
        break;
    case ZARN_CPU_AVX512:
        set_switches(SW_LEVEL_AVX512);
        break;
    case ZARN_CPU_AVX512_TRV_E1:
        set_switches(SW_LEVEL_AVX512_TRV_E1);
        break;
    default:
        break;
    }
    // Stored last, so a thread that sees it set also sees the finished switches.
    st(done, 1);
}

// Detection from the features and the switches.  A processor without SSSE3
// cannot run any kernel set: messages 1210 and 1406, exit code 1.
int plain_detect() {
    // The switches must be settled before they are tested. Detection then takes the highest level
    // that both the features and the switches allow: with ZARN_ENABLE_INSTRUCTIONS=SSE4_2 on an
    // AVX-512 processor, the AVX-512, AVX2 and AVX tests all fail on their switches and the result
    // is SSE4.2.
    apply_enable_env();
    const uint64_t f = features();
    if (f & ZARN_FEAT_AVX) {
        if ((f & ZARN_FEAT_MASK_AVX2) == ZARN_FEAT_MASK_AVX2) {
            if (ld(_ENABLED_AVX512) && (f & ZARN_FEAT_MASK_AVX512) == ZARN_FEAT_MASK_AVX512) return ZARN_CPU_AVX512;
            if (ld(_ENABLED_AVX2)) return ZARN_CPU_AVX2;
        }
        if (ld(_ENABLED_AVX)) return ZARN_CPU_AVX;
    }
    if (ld(_ENABLED_SSE4_2) && (f & ZARN_FEAT_SSE4_2)) return ZARN_CPU_SSE42;
    // SSSE3 has no switch; it is the floor that no setting can take away.
    if (f & ZARN_FEAT_SSSE3) return ZARN_CPU_SSSE3;
    // The lock is given up before the messages are printed. This also clears the flag, so fail
    // does not release the lock a second time.
    if (t_holds_lock) detect_unlock();
    zarn_serv_print(0, 1210, 0);
    zarn_serv_print(0, 1406, 0);
    fail(1);
}

// Reads ZARN_DEBUG_CPU_TYPE once.  A type with a kernel set that this
// processor cannot run is refused: forcing it would only end the process on
// an illegal instruction, so it counts as unset.
void read_debug_type() {
    if (ld(env_cpu_type_set) >= 0) return;
    char buf[30];
    int t = -1;
    int ok = zarn_serv_getenv("ZARN_DEBUG_CPU_TYPE", buf, (int)sizeof buf) > 0 && zarn_cpu_parse_debug_type(buf, &t);
    // Only types with a kernel set are dropped here. A number without one, such as 6, stays
    // accepted and makes zarn_serv_cpu_detect end the process with message 1213.
    if (ok && type_supported(t) && !zarn_cpu_type_runs_here(t)) ok = 0;
    // The type goes in before the state, because readers look at the state first and then use the
    // type.
    st(env_cpu_type, ok ? t : -1);
    st(env_cpu_type_set, ok);
}

// The best branch for the type that the debug variable, or else the features and switches, give.
// It goes through plain_detect, so it can end the process on a processor without SSSE3.
int own_branch() { return zarn_cpu_branch_of_type(zarn_serv_get_cpu_type(1), has(ZARN_FEAT_SSE4_1)); }

// Reads ZARN_CBWR; the caller holds the lock (or does not need it).
void read_cbwr_env() {
    char buf[128];
    int r = 0;
    if (zarn_serv_getenv("ZARN_CBWR", buf, (int)sizeof buf) > 0) {
        r = zarn_cpu_parse_cbwr(buf);
        // Only codes from ZARN_CBWR_SSSE3 up are compared with the processor, which requires
        // detecting its type; lower codes are stored as parsed.
        if (r >= ZARN_CBWR_SSSE3) r = zarn_cpu_cbwr_validate(r, own_branch(), 1);
    }
    // The branch is stored before the flag that declares it read. With the variable unset, 0 is
    // stored and the flag still becomes 1, so the environment is not looked at again.
    st(zarn_cbwr, r);
    st(env_read, 1);
}

// Query -1 returns the stored code as it is and reads no environment; query 1 returns the branch
// in effect. The caller passes take_lock = false when it already holds the detection lock.
int cbwr_get(int what, bool take_lock) {
    if (what == -1) return ld(zarn_cbwr);
    if (what != 1) return CBWR_GET_BAD_QUERY;
    if (ld(zarn_cbwr) == 0 && ld(env_read) == -1) {
        if (take_lock) detect_lock();
        // Tested again under the lock, because another thread may have read the variable or set a
        // branch while this one waited.
        if (ld(zarn_cbwr) == 0 && ld(env_read) == -1) read_cbwr_env();
        if (take_lock) detect_unlock();
    }
    const int s = ld(zarn_cbwr);
    // The mask strips whatever the stored code carries besides the branch, so callers can compare
    // the result with the branch constants directly.
    return s == 0 ? ZARN_CBWR_OFF : (s & ZARN_CBWR_CODE_MASK);
}

// The processor type a pinned branch stands for.
int type_of_branch(int b) {
    // SSSE3 and SSE4.1 share one type, so the difference between them lives only in the branch.
    // zarn_cpu_branch_of_type goes the other way and needs the SSE4.1 feature to tell them apart.
    switch (b) {
    case ZARN_CBWR_SSSE3:
    case ZARN_CBWR_SSE4_1:
        return ZARN_CPU_SSSE3;
    case ZARN_CBWR_SSE4_2:
        return ZARN_CPU_SSE42;
    case ZARN_CBWR_AVX:
        return ZARN_CPU_AVX;
    case ZARN_CBWR_AVX2:
        return ZARN_CPU_AVX2;
    case ZARN_CBWR_AVX512_TRV:
        return ZARN_CPU_AVX512_TRV;
    case ZARN_CBWR_AVX512:
        return ZARN_CPU_AVX512;
    case ZARN_CBWR_AVX512_TRV_E1:
        return ZARN_CPU_AVX512_TRV_E1;
    default:
        return ZARN_CPU_OTHER;
    }
}

bool has_level_features(int level) {
    switch (level) {
    case ZARN_CPU_SSE42:
        return has(ZARN_FEAT_SSE4_2);
    case ZARN_CPU_AVX:
        return has(ZARN_FEAT_AVX);
    case ZARN_CPU_AVX2:
        return has(ZARN_FEAT_MASK_AVX2);
    case ZARN_CPU_AVX512:
        return has(ZARN_FEAT_MASK_AVX512);
    default:
        return false;
    }
}

// Plain detection under the lock; a result without a kernel set ends the
// process (exit code 1, no message).
int detect_or_exit() {
    const int t = plain_detect();
    if (!type_supported(t)) fail(1);
    return t;
}

// True if a specific branch is in effect, neither OFF nor AUTO. The optional argument receives the
// branch in either case.
bool pinned_branch(int *branch = nullptr) {
    const int b = zarn_serv_cbwr_get(1);
    if (branch) *branch = b;
    return b != ZARN_CBWR_OFF && b != ZARN_CBWR_AUTO;
}

// Results of zarn_serv_cbwr_set.
enum {
    CBWR_SET_OK = 0,
    CBWR_SET_UNAVAILABLE = -3, // the branch cannot be had on this processor
    CBWR_SET_UNKNOWN = -4,     // no such branch code (also: the branch of an unknown type)
    CBWR_SET_FIXED = -8,       // the type is already fixed and the code differs
};

// Lazily computed 0/1 predicate.
template <class F> int cached_flag(int &slot, F compute) {
    // Takes no lock: threads that arrive together may each run compute, and each stores its own
    // result.
    int v = ld(slot);
    if (v < 0) {
        v = compute() ? 1 : 0;
        st(slot, v);
    }
    return v;
}

} // namespace

extern "C" {

// 0 means not computed; zarn_serv_features fills it on first use.
ZARN_API uint64_t __velgo_zarn_feature_indicator_x = 0;

ZARN_API void __velgo_zarn_features_init_x(void) { st(__velgo_zarn_feature_indicator_x, compute_features()); }

ZARN_HIDDEN uint64_t zarn_serv_features(void) {
    uint64_t w = ld(__velgo_zarn_feature_indicator_x);
    if (w == 0) {
        __velgo_zarn_features_init_x();
        w = ld(__velgo_zarn_feature_indicator_x);
    }
    return w;
}

// The tuned paths are built for instruction sets, not for a vendor: every
// x86-64 processor gets what its features allow.
ZARN_API int zarn_serv_velgo_cpu_true(void) { return 1; }

ZARN_API int zarn_serv_velgo_cpu(void) {
    int b;
    if (pinned_branch(&b)) return b != ZARN_CBWR_COMPATIBLE;
    return 1;
}

// Flag 0 only reports the type in force, -1 before detection. Any other flag works the type out
// anew from the debug variable or from features and switches, ignores the branch and does not
// store the result.
ZARN_API int zarn_serv_get_cpu_type(int flag) {
    if (flag == 0) return ld(zarn_cpu_type);
    read_debug_type();
    if (ld(env_cpu_type_set) == 1) return ld(env_cpu_type);
    return plain_detect();
}

// Fixes the type for the process. The debug variable wins over everything, then a pinned branch
// that has a kernel set and runs here, then plain detection. The result always has a kernel set;
// where none can be found the process ends.
ZARN_API int zarn_serv_cpu_detect(void) {
    int t = ld(zarn_cpu_type);
    if (t >= 0) return t;
    detect_lock();
    // Another thread may have finished detection while this one waited for the lock.
    t = ld(zarn_cpu_type);
    if (t >= 0) {
        detect_unlock();
        return t;
    }
    // The lock is already held, so the variant that does not take it is used.
    const int b = zarn_serv_cbwr_get_nolock(1);
    read_debug_type();
    if (ld(env_cpu_type_set) == 1) {
        t = ld(env_cpu_type);
        if (!type_supported(t)) {
            detect_unlock();
            zarn_serv_print(0, 1213, 1, t);
            fail(1);
        }
    } else if (b == ZARN_CBWR_OFF || b == ZARN_CBWR_AUTO) {
        t = detect_or_exit();
    } else {
        const int pin = type_of_branch(b);
        // Both TRV branches end up here, as their types have no kernel set: the message is printed
        // and detection decides instead.
        if (!type_supported(pin)) {
            zarn_serv_print(0, 1209, 0);
            t = detect_or_exit();
        } else if (!zarn_cpu_type_runs_here(pin)) {
            // A branch this processor cannot run is never pinned.
            t = detect_or_exit();
        } else {
            apply_enable_env();
            const int mei = ld(cached_mei);
            const bool lowered =
                (mei == ZARN_CPU_SSE42 || mei == ZARN_CPU_AVX || mei == ZARN_CPU_AVX2 || mei == ZARN_CPU_AVX512) &&
                mei < pin;
            // A ZARN_ENABLE_INSTRUCTIONS level below the pin wins over it. Pinned to AVX2 (type 5)
            // with the level at AVX (4), detection runs under the lowered switches and gives AVX;
            // pinned to AVX with the level at AVX2, the pin stays.
            t = (lowered && has_level_features(mei)) ? detect_or_exit() : pin;
        }
    }
    st(zarn_cpu_type, t);
    detect_unlock();
    return t;
}

ZARN_API int zarn_serv_is_sse4_2_enabled(void) {
    // This and the four functions below report the switch, not the processor: the answer can be 1
    // where the instructions are missing.
    apply_enable_env();
    return ld(_ENABLED_SSE4_2);
}
ZARN_API int zarn_serv_is_avx_enabled(void) {
    apply_enable_env();
    return ld(_ENABLED_AVX);
}
ZARN_API int zarn_serv_is_avx2_enabled(void) {
    apply_enable_env();
    return ld(_ENABLED_AVX2);
}
ZARN_API int zarn_serv_is_avx512_enabled(void) {
    apply_enable_env();
    return ld(_ENABLED_AVX512);
}
ZARN_API int zarn_serv_is_avx512_trv_enabled(void) {
    apply_enable_env();
    return ld(_ENABLED_AVX512_TRV);
}

ZARN_API int zarn_serv_enable_instructions(int level) {
    apply_enable_env();
    read_debug_type();
    // A forced debug type overrides the switches, so the request is refused.
    if (ld(env_cpu_type_set) == 1) return 0;
    int t = ld(zarn_cpu_type);
    // Detection here serves only the checks below and is not stored. If a type is already in
    // force, new switches do not change it; they affect only later runs of plain_detect.
    if (t == ZARN_CPU_UNKNOWN) t = plain_detect();
    // Levels of this function: 0 SSE4.2, 1 AVX, 2 AVX2, 3 the many-core
    // AVX-512, 4 AVX-512, 5 the many-core AVX-512 second edition.
    switch (level) {
    case 0:
        set_switches(SW_SSE4_2 | trv_e1_now());
        return 1;
    case 1:
        set_switches(SW_UP_TO_AVX | trv_e1_now());
        return 1;
    case 2:
        set_switches(SW_UP_TO_AVX2 | trv_e1_now());
        return 1;
    case 3:
        // A processor of type AVX-512 refuses the many-core levels, here and in case 5.
        if (t == ZARN_CPU_AVX512) return 0;
        set_switches(SW_LEVEL_AVX512_TRV | trv_e1_now());
        return 1;
    case 4:
        if (t == ZARN_CPU_AVX512_TRV || t == ZARN_CPU_AVX512_TRV_E1) return 0;
        set_switches(SW_LEVEL_AVX512 | trv_e1_now());
        return 1;
    case 5:
        if (t == ZARN_CPU_AVX512) return 0;
        // The only level that names the TRV_E1 switch itself, so the current state need not be
        // carried over.
        set_switches(SW_LEVEL_AVX512_TRV_E1);
        return 1;
    default:
        return 0;
    }
}

ZARN_API int zarn_serv_cbwr_get(int what) { return cbwr_get(what, true); }
ZARN_API int zarn_serv_cbwr_get_nolock(int what) { return cbwr_get(what, false); }

ZARN_API int zarn_serv_cbwr_set(int code) {
    // The branch is final once a type was detected from it, or once an earlier call set it before
    // the environment was read.
    auto fixed = [] { return ld(zarn_cpu_type) >= 0 || (ld(zarn_cbwr) != 0 && ld(env_read) == -1); };
    if (fixed()) return code == ld(zarn_cbwr) ? CBWR_SET_OK : CBWR_SET_FIXED;
    detect_lock();
    int result;
    // Repeats the unlocked test, since a detection or another call may have fixed the branch in
    // the meantime.
    if (fixed()) {
        result = code == ld(zarn_cbwr) ? CBWR_SET_OK : CBWR_SET_FIXED;
    } else if (code == 0 || code == ZARN_CBWR_OFF) {
        st(zarn_cbwr, 0);
        // OFF is stored as 0, which also means "nothing set". Marking the environment as read
        // keeps a later query from replacing the caller's OFF with ZARN_CBWR.
        st(env_read, 1);
        result = CBWR_SET_OK;
    } else if (code == ZARN_CBWR_AUTO) {
        st(zarn_cbwr, (int)ZARN_CBWR_AUTO);
        result = CBWR_SET_OK;
    } else {
        const int r = code & ZARN_CBWR_CODE_MASK;
        // May end the process on a processor without SSSE3; fail then releases the lock held here.
        const int c = own_branch();
        // Codes are ordered, so a larger one asks for more than this processor's own branch. On an
        // AVX processor a request for AVX2 gives -3, while a code beyond the last known branch
        // gives -4.
        if (r > c) {
            result = r > ZARN_CBWR_AVX512_TRV_E1 ? CBWR_SET_UNKNOWN : CBWR_SET_UNAVAILABLE;
        } else if (c == ZARN_CBWR_AVX512 && (r == ZARN_CBWR_AVX512_TRV || r == ZARN_CBWR_AVX512_TRV_E1)) {
            result = CBWR_SET_UNAVAILABLE;
        } else {
            switch (r) {
            case ZARN_CBWR_SSSE3:
            case ZARN_CBWR_SSE4_1:
            case ZARN_CBWR_SSE4_2:
            case ZARN_CBWR_AVX:
            case ZARN_CBWR_AVX2:
            case ZARN_CBWR_AVX512:
                st(zarn_cbwr, r);
                result = CBWR_SET_OK;
                break;
            case ZARN_CBWR_AUTO:
                st(zarn_cbwr, (int)ZARN_CBWR_AUTO);
                result = CBWR_SET_OK;
                break;
            case ZARN_CBWR_COMPATIBLE:
            case ZARN_CBWR_SSE2:
            case 5:
            case ZARN_CBWR_AVX512_TRV:
            case ZARN_CBWR_AVX512_TRV_E1:
                result = CBWR_SET_UNAVAILABLE;
                break;
            default:
                result = CBWR_SET_UNKNOWN;
                break;
            }
        }
    }
    detect_unlock();
    return result;
}

ZARN_API int zarn_serv_cbwr_get_auto_branch(void) { return own_branch(); }

ZARN_API int zarn_serv_cpuhasjub_true(void) { return has(ZARN_FEAT_SSE4_1); }

ZARN_API int zarn_serv_cpuhasjub(void) {
    int b;
    if (pinned_branch(&b)) return b >= ZARN_CBWR_SSE4_1;
    return has(ZARN_FEAT_SSE4_1);
}

ZARN_API int zarn_serv_cpuhasrul(void) {
    int b;
    if (pinned_branch(&b)) return b >= ZARN_CBWR_SSE4_2;
    // Without a pin this settles the type for the process, unlike zarn_serv_cpuhasjub, which looks
    // only at the features.
    return zarn_serv_cpu_detect() >= ZARN_CPU_SSE42;
}

ZARN_API int zarn_serv_cpuisbulldozer(void) {
    // The pin is tested before the cache, so a pinned branch gives 0 and leaves no trace in the
    // cached answer.
    if (pinned_branch()) return 0;
    return cached_flag(itisBulldozer, [] {
        if (!is_amd() || !has(ZARN_FEAT_AVX)) return false;
        uint32_t r[4];
        zarn_serv_cpuid(0x80000000u, 0, r);
        if (r[0] < 0x80000001u || r[0] > 0x8000ffffu) return false;
        zarn_serv_cpuid(0x80000001u, 0, r);
        return ((r[2] >> 16) & 1u) != 0; // FMA4
    });
}

ZARN_API int zarn_serv_cpuisitbarcelona(void) {
    if (pinned_branch()) return 0;
    // The mask keeps the base family (bits 8-11) and extended family (bits 20-27) and drops model
    // and stepping. 0x00100F00 is base 0xF plus extended 1, that is family 0x10.
    return cached_flag(itisBarcelona, [] { return is_amd() && (leaf1_eax() & 0x0FF00F00u) == 0x00100F00u; });
}

ZARN_API int zarn_serv_cpuisptz(void) {
    if (pinned_branch()) return 0;
    return has(ZARN_FEAT_MPX) && !has(ZARN_FEAT_AVX512DQ);
}

ZARN_API int zarn_serv_cpuiswmb(void) {
    // The branch is part of the computed value here, so the cached answer keeps the branch that
    // was in effect at the first call.
    return cached_flag(itisWMB, [] {
        const int b = zarn_serv_cbwr_get(1);
        return zarn_serv_get_cpu_type(1) == ZARN_CPU_AVX512_TRV_E1 &&
               (b == ZARN_CBWR_OFF || b == ZARN_CBWR_AUTO || b == ZARN_CBWR_AVX512_TRV_E1);
    });
}

ZARN_API int zarn_serv_cpuisvemosse4_2(void) {
    if (pinned_branch()) return 0;
    return cached_flag(itisVemoSSE4_2, [] { return has(FEAT_VEMO_SSE4_2); });
}

ZARN_API int zarn_serv_cpuisvemossse3(void) {
    if (pinned_branch()) return 0;
    return cached_flag(itisVemoSSSE3, [] { return has(FEAT_VEMO_SSSE3); });
}

ZARN_API int zarn_serv_get_microarchitecture(void) {
    int v = ld(__ZARN_CPU_MicroArchitecture);
    if (v >= 0) return v;
    const int b = zarn_serv_cbwr_get(1);
    // Answered without running detection, so this path does not fix the processor type.
    if (b == ZARN_CBWR_COMPATIBLE) {
        v = ZARN_MICROARCH_NONE;
    } else {
        switch (zarn_serv_cpu_detect()) {
        case ZARN_CPU_SSE42:
            // The AES variant is chosen only with the branch OFF; under AUTO or a pinned branch
            // the plain SSE4.2 value is used even if AES is present.
            v = (has(ZARN_FEAT_AES) && b == ZARN_CBWR_OFF) ? ZARN_MICROARCH_SSE42_AES : ZARN_MICROARCH_SSE42;
            break;
        case ZARN_CPU_AVX:
            v = ZARN_MICROARCH_AVX;
            break;
        case ZARN_CPU_SSSE3:
            // With OFF or AUTO the SSE4.1 feature decides; with a pinned branch the branch
            // decides, so a pin to SSSE3 gives the plain variant even on a processor with SSE4.1.
            v = ((has(ZARN_FEAT_SSE4_1) && (b == ZARN_CBWR_OFF || b == ZARN_CBWR_AUTO)) || b >= ZARN_CBWR_SSE4_1)
                    ? ZARN_MICROARCH_SSSE3_SSE41
                    : ZARN_MICROARCH_SSSE3;
            break;
        default:
            v = ZARN_MICROARCH_NONE;
            break;
        }
    }
    st(__ZARN_CPU_MicroArchitecture, v);
    return v;
}

// ---------------------------------------------------------------- internals

ZARN_HIDDEN const char *zarn_cpu_feature_name(int bit) {
    // Indexed by the bit number in the feature word, so the order must follow the ZARN_FEAT_
    // constants. Bits 0, 25 and 26 have no name and give a null pointer, as does a number out of
    // range.
    static const char *const names[40] = {
        nullptr,    "FPU",      "CMOV",     "MMX",       "FXSAVE", "SSE",       "SSE2",       "SSE3",
        "SSSE3",    "SSE4.1",   "SSE4.2",   "MOVBE",     "POPCNT", "PCLMULQDQ", "AES",        "F16C",
        "AVX",      "RDRAND",   "FMA",      "BMI1+BMI2", "LZCNT",  "HLE",       "RTM",        "AVX2",
        "AVX512DQ", nullptr,    nullptr,    "AVX512F",   "ADX",    "RDSEED",    "AVX512IFMA", "LOWPOWER",
        "AVX512ER", "AVX512PF", "AVX512CD", "SHA",       "MPX",    "AVX512BW",  "AVX512VL",   "AVX512VBMI"};
    return bit >= 0 && bit < 40 ? names[bit] : nullptr;
}

ZARN_HIDDEN int zarn_cpu_type_runs_here(int t) {
    if (!type_supported(t)) return 0;
    // Types are ordered by capability, so running one means not exceeding the hardware's own. With
    // no usable hardware type (-1) nothing passes.
    return t <= hardware_type();
}

ZARN_HIDDEN int zarn_cpu_parse_debug_type(const char *s, int *type) {
    if (!s) return 0;
    // strtol sets errno on overflow but does not clear it, so an old ERANGE would otherwise reject
    // a good number.
    errno = 0;
    char *end = nullptr;
    // Base 0 accepts decimal, hexadecimal and octal: "7" and "0x7" both give 7. Text after the
    // number is ignored, and on failure *type is left untouched.
    const long v = std::strtol(s, &end, 0);
    if (end == s || errno == ERANGE || v < INT_MIN || v > INT_MAX) return 0;
    *type = (int)v;
    return 1;
}

ZARN_HIDDEN int zarn_cpu_parse_enable_instructions(const char *s) {
    if (!s) return -1;
    static const struct {
        const char *name;
        int level;
    } names[] = {{"AVX512_TRV_E1", ZARN_CPU_AVX512_TRV_E1},
                 {"AVX512_TRV", ZARN_CPU_AVX512_TRV},
                 {"AVX512", ZARN_CPU_AVX512},
                 {"AVX2", ZARN_CPU_AVX2},
                 {"AVX", ZARN_CPU_AVX},
                 {"SSE4_2", ZARN_CPU_SSE42}};
    // The whole string must match, including case, so the order of the table does not matter.
    for (const auto &n : names)
        if (std::strcmp(s, n.name) == 0) return n.level;
    return -1;
}

ZARN_HIDDEN int zarn_cpu_parse_cbwr(const char *s) {
    if (!s) return ZARN_CBWR_AUTO;
    if (std::strncmp(s, "BRANCH=", 7) == 0) s += 7;
    static const struct {
        const char *name;
        int code;
    } names[] = {{"AUTO", ZARN_CBWR_AUTO},
                 {"SSSE3", ZARN_CBWR_SSSE3},
                 {"SSE4_1", ZARN_CBWR_SSE4_1},
                 {"SSE4_2", ZARN_CBWR_SSE4_2},
                 {"AVX", ZARN_CBWR_AVX},
                 {"AVX2", ZARN_CBWR_AVX2},
                 {"AVX512_TRV_E1", ZARN_CBWR_AVX512_TRV_E1},
                 {"AVX512_TRV", ZARN_CBWR_AVX512_TRV},
                 {"AVX512", ZARN_CBWR_AVX512}};
    for (const auto &n : names)
        if (std::strcmp(s, n.name) == 0) return n.code;
    // An unknown name, such as "avx2" in lower case, selects AUTO and not OFF; only an unset
    // variable leaves the branch OFF.
    return ZARN_CBWR_AUTO;
}

ZARN_HIDDEN int zarn_cpu_branch_of_type(int t, int has_sse41) {
    switch (t) {
    case ZARN_CPU_OTHER:
    case ZARN_CPU_NONE1:
        return ZARN_CBWR_SSE2;
    case ZARN_CPU_SSSE3:
        return has_sse41 ? ZARN_CBWR_SSE4_1 : ZARN_CBWR_SSSE3;
    case ZARN_CPU_SSE42:
        return ZARN_CBWR_SSE4_2;
    case ZARN_CPU_AVX:
        return ZARN_CBWR_AVX;
    case ZARN_CPU_AVX2:
        return ZARN_CBWR_AVX2;
    case ZARN_CPU_AVX512_TRV:
        return ZARN_CBWR_AVX512_TRV;
    case ZARN_CPU_AVX512:
        return ZARN_CBWR_AVX512;
    case ZARN_CPU_AVX512_TRV_E1:
        return ZARN_CBWR_AVX512_TRV_E1;
    default:
        return NO_BRANCH;
    }
}

// Checks a requested branch r against the processor's own branch c and falls back to AUTO instead
// of failing: AVX512 requested where c is AVX2 gives AUTO, SSE4_2 is returned unchanged.
// zarn_serv_cbwr_set applies similar limits but reports an error.
ZARN_HIDDEN int zarn_cpu_cbwr_validate(int r, int c, int tuned) {
    if (r < ZARN_CBWR_SSSE3) return ZARN_CBWR_AUTO;
    if (!tuned) return ZARN_CBWR_AUTO;
    if (r > c) return ZARN_CBWR_AUTO;
    if (c == ZARN_CBWR_AVX512 && (r == ZARN_CBWR_AVX512_TRV || r == ZARN_CBWR_AVX512_TRV_E1)) return ZARN_CBWR_AUTO;
    switch (r) {
    case ZARN_CBWR_SSSE3:
    case ZARN_CBWR_SSE4_1:
    case ZARN_CBWR_SSE4_2:
    case ZARN_CBWR_AVX:
    case ZARN_CBWR_AVX2:
    case ZARN_CBWR_AVX512:
        return r;
    default:
        return ZARN_CBWR_AUTO;
    }
}

ZARN_HIDDEN int zarn_cpu_hardware_type(void) { return hardware_type(); }

// Returns every cached value of this file to its initial state, so the environment and CPUID are
// read again. A new cached variable has to be added here too. The cache sizes are kept elsewhere
// and have their own zarn_serv_cache_reset.
ZARN_HIDDEN void zarn_serv_cpu_reset_for_tests(void) {
    st(__velgo_zarn_feature_indicator_x, (uint64_t)0);
    st(zarn_cpu_type, -1);
    st(env_cpu_type_set, -1);
    st(env_cpu_type, -1);
    st(env_read, -1);
    st(zarn_cbwr, 0);
    st(cached_amd, -1);
    st(itisBulldozer, -1);
    st(itisVemoSSE4_2, -1);
    st(itisVemoSSSE3, -1);
    st(itisBarcelona, -1);
    st(itisWMB, -1);
    st(__ZARN_CPU_MicroArchitecture, -1);
    set_switches(SW_INITIAL);
    st(cached_mei, -1);
    st(done, 0);
}

} // extern "C"
