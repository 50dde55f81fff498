// The BLAS-style error handler chain, the null-pointer reports, the exit
// path and environment access.
#include "serv/serv_core_internal.h"

#include <cstdlib>
#include <cstring>

namespace {

// Null means that no handler is set and errors go to report().
zarn_xerbla_t g_xerbla_hook = nullptr;
zarn_exit_handler_t g_exit_hook = nullptr;
int g_disable_env_variables = 0;

zarn_xerbla_t load_hook() { return __atomic_load_n(&g_xerbla_hook, __ATOMIC_ACQUIRE); }

// The report of the default handler: an empty line, then the message that
// the info code selects.
void report(const char *name, int info, int name_length) {
    char routine[22];
    // The name may lack a terminator, so a bounded copy is made: a length of 35 is cut to 20 and a
    // negative one becomes 0, which always leaves room for the final null in routine.
    int len = name_length < 0 ? 0 : (name_length > 20 ? 20 : name_length);
    int i = 0;
    for (; i < len && name[i] != '\0'; ++i) routine[i] = name[i];
    routine[i] = '\0';

    zarn_serv_print(0, 0, 0);
    switch (info) {
    case 1000:
        zarn_serv_print(0, 8, 1, routine);
        break;
    case 1001:
        zarn_serv_print(0, 9, 1, routine);
        break;
    case 1212:
        zarn_serv_print(0, 1212, 1, routine);
        break;
    case 1089:
        zarn_serv_print(0, 1089, 1, routine);
        break;
    default:
        // The sign selects the message: -3 prints message 7 with the number 3, while 3 prints
        // message 6 with the number 3.
        if (info <= 0)
            // -INT_MIN does not exist; report it as its unsigned magnitude.
            zarn_serv_print(0, 7, 2, info == INT32_MIN ? INT32_MIN : -info, routine);
        else
            zarn_serv_print(0, 6, 2, info, routine);
        break;
    }
}

// These variables stay readable while the environment switch is on; the match is exact and
// case-sensitive.
bool always_readable(const char *name) {
    static const char *const names[] = {"TRV_LD_LIBRARY_PATH", "LD_LIBRARY_PATH", "ZARNROOT", "LANG"};
    for (const char *n : names)
        if (std::strcmp(name, n) == 0) return true;
    return false;
}

} // namespace

extern "C" {

ZARN_API void zarn_serv_default_xerbla(const char *name, const int *info, int name_length) {
    if (!name || !info) return;
    report(name, *info, name_length);
}

// The other spellings below forward one to the next and end here. This path goes straight to the
// default report and does not consult the installed handler.
ZARN_API void XERBLA(const char *name, const int *info, int name_length) {
    zarn_serv_default_xerbla(name, info, name_length);
}
ZARN_API void XERBLA_(const char *name, const int *info, int name_length) { XERBLA(name, info, name_length); }
ZARN_API void xerbla_(const char *name, const int *info, int name_length) { XERBLA_(name, info, name_length); }
ZARN_API void xerbla(const char *name, const int *info, int name_length) { xerbla_(name, info, name_length); }
ZARN_API void cdecl_xerbla(const char *name, const int *info, int name_length) { xerbla(name, info, name_length); }

ZARN_API void zarn_serv_xerbla(const char *name, const int *info, int name_length) {
    if (!name || !info) return;
    // The handler is loaded once into a local, so a concurrent change cannot turn it null between
    // the test and the call.
    zarn_xerbla_t h = load_hook();
    if (h) {
        h(name, info, name_length);
        return;
    }
    report(name, *info, name_length);
}

// Returns the default handler instead of null, so the result can be called or passed back. Passing
// it back stores a non-null handler, which keeps zarn_serv_set_xerbla_interface from installing
// its own; passing null lets it do so again.
ZARN_API zarn_xerbla_t zarn_serv_set_xerbla(zarn_xerbla_t h) {
    zarn_xerbla_t prev = __atomic_exchange_n(&g_xerbla_hook, h, __ATOMIC_ACQ_REL);
    return prev ? prev : zarn_serv_default_xerbla;
}

ZARN_API void zarn_serv_set_xerbla_interface(zarn_xerbla_t h) {
    /* every BLAS call passes here: a plain load first, the locked exchange
     * only while no handler is set */
    if (__atomic_load_n(&g_xerbla_hook, __ATOMIC_ACQUIRE)) return;
    zarn_xerbla_t none = nullptr;
    // If another thread installs a handler after the load above, the exchange fails and that
    // handler stays, so the result needs no check.
    __atomic_compare_exchange_n(&g_xerbla_hook, &none, h, false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE);
}

ZARN_API int zarn_serv_check_ptr(const void *pointer, const char *name) {
    if (pointer) return 0;
    if (!name) return 1;
    // The handler receives the address of this local, so the pointer is valid only during the
    // call.
    int info = 1089;
    int len = (int)zarn_serv_strnlen_s(name, ZARN_RSIZE_MAX_STR);
    zarn_xerbla_t h = load_hook();
    if (h)
        h(name, &info, len);
    else
        report(name, info, len);
    return 1;
}

ZARN_API int zarn_serv_check_ptr_and_warn(const void *pointer, const char *) { return pointer ? 0 : 1; }

ZARN_API void zarn_serv_exit(int code) {
    zarn_exit_handler_t h = __atomic_load_n(&g_exit_hook, __ATOMIC_ACQUIRE);
    // A handler may leave by its own means; if it returns, the process still ends with the same
    // code.
    if (h) h(code);
    std::exit(code);
}

ZARN_API void zarn_serv_set_exit_handler(zarn_exit_handler_t h) { __atomic_store_n(&g_exit_hook, h, __ATOMIC_RELEASE); }

// Returns the length when the value was copied, 0 when it is unset, empty or blocked, and the
// negated length when it does not fit or buffer is null. For "abc", size 4 gives 3, while size 3
// gives -3 and an empty buffer.
ZARN_API int zarn_serv_getenv(const char *name, char *buffer, int size) {
    // Cleared first so that every later return without a copy leaves a terminated string.
    if (buffer && size > 0) buffer[0] = '\0';
    if (!name) return 0;
    if (zarn_serv_get_envmode_variable() > 0 && !always_readable(name)) return 0;
    const char *v = std::getenv(name);
    if (!v) return 0;
    // Values are looked at up to 4096 characters; a value that does not fit
    // the caller's buffer counts as unset.
    size_t n = 0;
    while (n < ZARN_RSIZE_MAX_STR && v[n] != '\0') ++n;
    int limit = size > ZARN_RSIZE_MAX_STR ? ZARN_RSIZE_MAX_STR : size;
    // The strict comparison keeps one byte for the terminator.
    if (buffer && (int)n < limit) {
        if (n > 0) zarn_serv_strncpy_s(buffer, (size_t)limit, v, n);
        return (int)n;
    }
    return -(int)n;
}

ZARN_API int zarn_serv_get_envmode_variable(void) {
    return __atomic_load_n(&g_disable_env_variables, __ATOMIC_RELAXED);
}

// A positive value limits zarn_serv_getenv to the names in always_readable. Relaxed order is
// enough because the flag publishes no other data.
ZARN_API void zarn_serv_set_envmode_variable(int v) { __atomic_store_n(&g_disable_env_variables, v, __ATOMIC_RELAXED); }

} // extern "C"
