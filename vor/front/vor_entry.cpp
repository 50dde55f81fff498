// Public vector entry points: six spellings of each function of the list
// in vor_funcs.h, in single and double precision.  Each checks its
// arguments, picks kernel and cost for this processor and the thread's
// accuracy, and hands them to the threader of its shape.
#include "vor/front/vor_front.h"
#include "vor/front/vor_funcs.h"
#include "vor/vor_internal.h"
#include "zarn_serv.h"

#define ZARN_VOR_ALWAYS_INLINE inline __attribute__((always_inline))

namespace {

// Reports parameter k of the function through the BLAS error handler and
// stores status in the thread's slot.
__attribute__((noinline, cold)) void report_argument(const char *name, int k, int status) {
    int info = k;
    cdecl_xerbla(name, &info, static_cast<int>(zarn_serv_strnlen_s(name, 25)));
    VORSETERRSTATUS_(&status);
}

// The checks every spelling makes before computing: n, then the arrays in
// parameter order (array i is parameter i + 2).  False when the call must
// return without computing.
template <int N> ZARN_VOR_ALWAYS_INLINE bool arguments_valid(const char *name, int n, const void *const (&arrays)[N]) {
    if (__builtin_expect(n <= 0, 0)) {
        if (n < 0) report_argument(name, 1, VOR_STATUS_BADSIZE);
        return false;
    }
    for (int i = 0; i < N; ++i) {
        if (__builtin_expect(arrays[i] == nullptr, 0)) {
            report_argument(name, i + 2, VOR_STATUS_BADMEM);
            return false;
        }
    }
    return true;
}

// The column is detected once per process and never changes afterwards, so
// a copy here saves the call on every entry.
int g_column = -1;

ZARN_VOR_ALWAYS_INLINE int column() {
    int c = __atomic_load_n(&g_column, __ATOMIC_RELAXED);
    if (__builtin_expect(c < 0, 0)) {
        c = zarn_vor_serv_cpu_detect();
        __atomic_store_n(&g_column, c, __ATOMIC_RELAXED);
    }
    return c;
}

// The kernel and cost of this processor's column in the thread's accuracy
// row.  Every slot the index can reach is filled; should one be empty the
// baseline HA kernel runs instead of a null pointer.
template <class Kernel>
ZARN_VOR_ALWAYS_INLINE Kernel select_kernel(const Kernel *ttab, const float *ctab, int col, float *cost) {
    int k = zarn_vor_table_index(col, zarn_vor_thread_mode());
    if (__builtin_expect(ttab[k] == nullptr, 0)) k = zarn_vor_table_index(ZARN_VOR_COL_EX, VOR_HA);
    *cost = ctab[k];
    return ttab[k];
}

// The kernel of column col when its three accuracy rows hold the same one
// (an exact function such as Abs), with the dearest of the rows' costs;
// null when the rows differ.
template <class Kernel>
ZARN_VOR_ALWAYS_INLINE Kernel row_free_kernel(const Kernel *ttab, const float *ctab, int col, float *most) {
    const Kernel k = ttab[col + 10 * ZARN_VOR_ROW_HA];
    if (k != ttab[col + 10 * ZARN_VOR_ROW_LA] || k != ttab[col + 10 * ZARN_VOR_ROW_EP]) return nullptr;
    float c = ctab[col + 10 * ZARN_VOR_ROW_LA];
    if (ctab[col + 10 * ZARN_VOR_ROW_HA] > c) c = ctab[col + 10 * ZARN_VOR_ROW_HA];
    if (ctab[col + 10 * ZARN_VOR_ROW_EP] > c) c = ctab[col + 10 * ZARN_VOR_ROW_EP];
    *most = c;
    return k;
}

// The threader of a shape (Family), reached only by the calls that may run
// on more than one thread: the others run the kernel at once, saving the
// threader's call.  here runs the kernel on the calling thread directly.
template <auto Family> struct via {
    template <class Kernel, class... Args> ZARN_VOR_ALWAYS_INLINE void here(Kernel kernel, int n, Args... args) const {
        kernel(n, args...);
    }
    template <class Kernel, class... Args>
    ZARN_VOR_ALWAYS_INLINE void operator()(Kernel kernel, int n, float cost, Args... args) const {
        if (zarn_vor_serv_on_calling_thread(n, cost))
            kernel(n, args...);
        else
            Family(kernel, n, args..., cost);
    }
};

// Powx: its exponent comes as the second input pointer (checked like an
// array) and reaches the kernel and the threader by value.
template <auto Family> struct via_exponent {
    template <class Kernel, class T>
    ZARN_VOR_ALWAYS_INLINE void here(Kernel kernel, int n, const T *a, const T *b, T *y) const {
        kernel(n, a, y, *b);
    }
    template <class Kernel, class T>
    ZARN_VOR_ALWAYS_INLINE void operator()(Kernel kernel, int n, float cost, const T *a, const T *b, T *y) const {
        via<Family>{}(kernel, n, cost, a, y, *b);
    }
};

// The mode argument of the vm/VM spellings.  The fields it fills replace
// the thread's for the call; afterwards the thread's word is set back
// through the same setter, which leaves a field the old word had at 0 as
// the call made it (the flush-to-zero field of the default word): see
// include/zarn_vor.h.
struct call_mode {
    bool given;
    int value;
};

// One call of any spelling: the arrays (inputs, then output) are checked,
// the call's mode is put in force, and the kernel runs through the threader.
template <class Kernel, class Threader, class... Arrays>
ZARN_VOR_ALWAYS_INLINE void entry(const char *name, int n, call_mode mode, const Kernel *ttab, const float *ctab,
                                  Threader threader, Arrays... arrays) {
    const void *const list[] = {arrays...};
    if (!arguments_valid(name, n, list)) return;
    int old = mode.given ? zarn_vor_kernel_SetMode(mode.value) : 0;
    const int col = column();
    // A kernel the accuracy does not choose, on a call that stays on this
    // thread even at the dearest row's cost, runs without the thread's mode
    // word being read here (the kernel reads it if it needs it).
    float most;
    const Kernel same = row_free_kernel(ttab, ctab, col, &most);
    if (same != nullptr && zarn_vor_serv_on_calling_thread(n, most)) {
        threader.here(same, n, arrays...);
    } else {
        float cost;
        Kernel kernel = select_kernel(ttab, ctab, col, &cost);
        if (kernel != nullptr) threader(kernel, n, cost, arrays...);
    }
    if (mode.given) zarn_vor_kernel_SetMode(old);
}

// n and mode of the underscore spellings.  A null n is reported like a null
// array (parameter 1); a null mode pointer changes no field.
inline bool count_of(const char *name, const int *n, int *out) {
    if (n == nullptr) {
        report_argument(name, 1, VOR_STATUS_BADMEM);
        return false;
    }
    *out = *n;
    return true;
}
inline call_mode mode_ptr(const int *mode) { return {true, mode ? *mode : 0}; }
inline call_mode mode_val(int64_t mode) { return {true, static_cast<int>(static_cast<uint32_t>(mode))}; }
constexpr call_mode kNoMode = {false, 0};

} // namespace

#define ZARN_VOR_TABLES(p, Name) zarn_vor_kernel_##p##Name##_ttab, zarn_vor_kernel_##p##Name##_ctab

// Six spellings of a one-input function in precision p (s/d), type T.
#define ZARN_VOR_ENTRY_1I(p, P, T, Name, UP, lo)                                                                       \
    extern "C" ZARN_API void v##p##Name(int n, const T *a, T *y) {                                                     \
        entry("v" #p #Name, n, kNoMode, ZARN_VOR_TABLES(p, Name), via<zarn_vor_serv_threader_##p##_1i_1o>{}, a, y);    \
    }                                                                                                                  \
    extern "C" ZARN_API void vm##p##Name(int n, const T *a, T *y, int64_t mode) {                                      \
        entry("v" #p #Name, n, mode_val(mode), ZARN_VOR_TABLES(p, Name), via<zarn_vor_serv_threader_##p##_1i_1o>{}, a, \
              y);                                                                                                      \
    }                                                                                                                  \
    static void p##lo##_ptr(const int *pn, const T *a, T *y, call_mode mode) {                                         \
        int n;                                                                                                         \
        if (count_of("v" #p #Name, pn, &n))                                                                            \
            entry("v" #p #Name, n, mode, ZARN_VOR_TABLES(p, Name), via<zarn_vor_serv_threader_##p##_1i_1o>{}, a, y);   \
    }                                                                                                                  \
    extern "C" ZARN_API void V##P##UP##_(const int *n, const T *a, T *y) { p##lo##_ptr(n, a, y, kNoMode); }            \
    extern "C" ZARN_API void v##p##lo##_(const int *n, const T *a, T *y) { p##lo##_ptr(n, a, y, kNoMode); }            \
    extern "C" ZARN_API void VM##P##UP##_(const int *n, const T *a, T *y, const int *mode) {                           \
        p##lo##_ptr(n, a, y, mode_ptr(mode));                                                                          \
    }                                                                                                                  \
    extern "C" ZARN_API void vm##p##lo##_(const int *n, const T *a, T *y, const int *mode) {                           \
        p##lo##_ptr(n, a, y, mode_ptr(mode));                                                                          \
    }

// The four pointer spellings of a function of two pointer inputs (the
// second input of Powx is its exponent), all through p##lo##_ptr.
#define ZARN_VOR_PTR_SPELLINGS_2(p, P, T, UP, lo)                                                                      \
    extern "C" ZARN_API void V##P##UP##_(const int *n, const T *a, const T *b, T *y) {                                 \
        p##lo##_ptr(n, a, b, y, kNoMode);                                                                              \
    }                                                                                                                  \
    extern "C" ZARN_API void v##p##lo##_(const int *n, const T *a, const T *b, T *y) {                                 \
        p##lo##_ptr(n, a, b, y, kNoMode);                                                                              \
    }                                                                                                                  \
    extern "C" ZARN_API void VM##P##UP##_(const int *n, const T *a, const T *b, T *y, const int *mode) {               \
        p##lo##_ptr(n, a, b, y, mode_ptr(mode));                                                                       \
    }                                                                                                                  \
    extern "C" ZARN_API void vm##p##lo##_(const int *n, const T *a, const T *b, T *y, const int *mode) {               \
        p##lo##_ptr(n, a, b, y, mode_ptr(mode));                                                                       \
    }

#define ZARN_VOR_ENTRY_2I(p, P, T, Name, UP, lo)                                                                       \
    extern "C" ZARN_API void v##p##Name(int n, const T *a, const T *b, T *y) {                                         \
        entry("v" #p #Name, n, kNoMode, ZARN_VOR_TABLES(p, Name), via<zarn_vor_serv_threader_##p##_2i_1o>{}, a, b, y); \
    }                                                                                                                  \
    extern "C" ZARN_API void vm##p##Name(int n, const T *a, const T *b, T *y, int64_t mode) {                          \
        entry("v" #p #Name, n, mode_val(mode), ZARN_VOR_TABLES(p, Name), via<zarn_vor_serv_threader_##p##_2i_1o>{}, a, \
              b, y);                                                                                                   \
    }                                                                                                                  \
    static void p##lo##_ptr(const int *pn, const T *a, const T *b, T *y, call_mode mode) {                             \
        int n;                                                                                                         \
        if (count_of("v" #p #Name, pn, &n))                                                                            \
            entry("v" #p #Name, n, mode, ZARN_VOR_TABLES(p, Name), via<zarn_vor_serv_threader_##p##_2i_1o>{}, a, b,    \
                  y);                                                                                                  \
    }                                                                                                                  \
    ZARN_VOR_PTR_SPELLINGS_2(p, P, T, UP, lo)

// Powx runs through the two-input entry: its exponent comes as the second input
// pointer (checked there like an array, so a null pointer in the underscore
// spellings is reported as parameter 3 instead of being read) and reaches
// the threader by value.
#define ZARN_VOR_POWX_THREADER(T, thr)                                                                                 \
    via_exponent<zarn_vor_serv_threader_##thr> {}

#define ZARN_VOR_ENTRY_POWX(p, P, T, thr, Name, UP, lo)                                                                \
    extern "C" ZARN_API void v##p##Name(int n, const T *a, T b, T *y) {                                                \
        entry("v" #p #Name, n, kNoMode, ZARN_VOR_TABLES(p, Name), ZARN_VOR_POWX_THREADER(T, thr), a, &b, y);           \
    }                                                                                                                  \
    extern "C" ZARN_API void vm##p##Name(int n, const T *a, T b, T *y, int64_t mode) {                                 \
        entry("v" #p #Name, n, mode_val(mode), ZARN_VOR_TABLES(p, Name), ZARN_VOR_POWX_THREADER(T, thr), a, &b, y);    \
    }                                                                                                                  \
    static void p##lo##_ptr(const int *pn, const T *a, const T *b, T *y, call_mode mode) {                             \
        int n;                                                                                                         \
        if (count_of("v" #p #Name, pn, &n))                                                                            \
            entry("v" #p #Name, n, mode, ZARN_VOR_TABLES(p, Name), ZARN_VOR_POWX_THREADER(T, thr), a, b, y);           \
    }                                                                                                                  \
    ZARN_VOR_PTR_SPELLINGS_2(p, P, T, UP, lo)

#define ZARN_VOR_S_1I(Name, UP, lo) ZARN_VOR_ENTRY_1I(s, S, float, Name, UP, lo)
#define ZARN_VOR_D_1I(Name, UP, lo) ZARN_VOR_ENTRY_1I(d, D, double, Name, UP, lo)
#define ZARN_VOR_S_2I(Name, UP, lo) ZARN_VOR_ENTRY_2I(s, S, float, Name, UP, lo)
#define ZARN_VOR_D_2I(Name, UP, lo) ZARN_VOR_ENTRY_2I(d, D, double, Name, UP, lo)
#define ZARN_VOR_S_POWX(Name, UP, lo) ZARN_VOR_ENTRY_POWX(s, S, float, s_cs_2i_s_1o, Name, UP, lo)
#define ZARN_VOR_D_POWX(Name, UP, lo) ZARN_VOR_ENTRY_POWX(d, D, double, d_cd_2i_d_1o, Name, UP, lo)

ZARN_VOR_FUNCS_1I(ZARN_VOR_S_1I)
ZARN_VOR_FUNCS_1I(ZARN_VOR_D_1I)
ZARN_VOR_FUNCS_2I(ZARN_VOR_S_2I)
ZARN_VOR_FUNCS_2I(ZARN_VOR_D_2I)
ZARN_VOR_FUNCS_POWX(ZARN_VOR_S_POWX)
ZARN_VOR_FUNCS_POWX(ZARN_VOR_D_POWX)
