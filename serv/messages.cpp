// The numbered message table, the message catalogue and message output.
//
// Texts come from the catalogue "zarn_msg.cat" (set 1, message number) when
// one can be opened, else from the built-in table.  The catalogue is opened
// once, at the first numbered message of the process.
#include "serv/serv_core_internal.h"

#include <nl_types.h>
#include <pthread.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

extern "C" ZARN_API const zarn_msg_entry zarn_msgtab[ZARN_MSG_COUNT] = {
#include "serv/msgtab.inc"
};

namespace {

const char kCatalogName[] = "zarn_msg.cat";
// Where the C library looks for catalogues when NLSPATH names none.
const char kDefaultNlspath[] = "/usr/share/locale/%L/%N:/usr/share/locale/%L/LC_MESSAGES/%N:"
                               "/usr/share/locale/%l/%N:/usr/share/locale/%l/LC_MESSAGES/%N";

pthread_once_t g_catalog_once = PTHREAD_ONCE_INIT;
bool g_first_msg = true;
bool g_use_internal_msg = true;
nl_catd g_message_catalog = (nl_catd)-1;

// Opens the catalogue of an explicit locale by walking the NLSPATH
// templates ourselves, the way catopen does for the locale in LANG.  This
// keeps the process environment untouched: rewriting LANG inside a running
// virtual machine would race every other thread's getenv.
nl_catd open_catalog_for_locale(const char *locale) {
    // catopen reads NLSPATH straight from the environment; so do we, so
    // that both attempts search the same places.
    const char *user = std::getenv("NLSPATH");
    const char *lists[2] = {user && *user ? user : nullptr, kDefaultNlspath};
    char path[4096];
    for (const char *list : lists) {
        if (!list) continue;
        const char *p = list;
        for (;;) {
            const char *end = std::strchr(p, ':');
            size_t len = end ? (size_t)(end - p) : std::strlen(p);
            if (len > 0 && zarn_serv_nlspath_expand(p, len, locale, kCatalogName, path, sizeof path) > 0 &&
                std::strchr(path, '/')) {
                // A name with a slash is opened as that very file.
                nl_catd c = catopen(path, 0);
                if (c != (nl_catd)-1) return c;
            }
            if (!end) break;
            p = end + 1;
        }
    }
    return (nl_catd)-1;
}

void open_catalog() {
    g_first_msg = false;
    nl_catd c = catopen(kCatalogName, 0);
    if (c == (nl_catd)-1) {
        // Retry with the locale name cut at its codeset: en_US.UTF-8 -> en_US.
        char lang[64] = {0};
        if (zarn_serv_getenv("LANG", lang, sizeof lang) > 0) {
            char cut[64];
            zarn_serv_strncpy_s(cut, sizeof cut, lang, 63);
            char *dot = std::strchr(cut, '.');
            if (dot) {
                *dot = '\0';
                c = open_catalog_for_locale(cut);
            }
        }
    }
    g_message_catalog = c;
    if (c != (nl_catd)-1) g_use_internal_msg = false;
}

// Text of a valid message number > 0.
const char *lookup_text(int number) {
    const char *builtin = zarn_msgtab[number].text;
    pthread_once(&g_catalog_once, open_catalog);
    if (g_use_internal_msg) return builtin;
    const char *t = catgets(g_message_catalog, 1, number, builtin);
    // A translation whose conversions differ from the built-in text would
    // read arguments the caller never passed.
    if (!t || (t != builtin && !zarn_serv_msg_formats_agree(builtin, t))) return builtin;
    return t;
}

bool valid_number(int number) { return number > 0 && number < ZARN_MSG_COUNT; }

FILE *stream_of(int where) { return (where == 1 && stderr) ? stderr : stdout; }

// Appends the conversion letters (with their length modifiers) of fmt to out.
size_t conversions(const char *fmt, char *out, size_t size) {
    size_t n = 0;
    for (const char *p = fmt; *p; ++p) {
        if (*p != '%') continue;
        ++p;
        if (*p == '%') continue;
        // flags, width, precision
        while (*p && std::strchr("-+ #0123456789.*", *p)) {
            if (*p == '*' && n < size) out[n++] = '*';
            ++p;
        }
        while (*p && std::strchr("hlLqjzt", *p)) {
            if (n < size) out[n++] = *p;
            ++p;
        }
        if (!*p) {
            if (n < size) out[n++] = '!';
            break;
        }
        if (n < size) out[n++] = *p;
    }
    return n;
}

} // namespace

extern "C" {

ZARN_HIDDEN int zarn_serv_msg_formats_agree(const char *builtin, const char *translated) {
    if (!builtin || !translated) return 0;
    char a[128], b[128];
    size_t na = conversions(builtin, a, sizeof a), nb = conversions(translated, b, sizeof b);
    if (na >= sizeof a || nb >= sizeof b) return 0;
    if (na != nb) return 0;
    if (std::memchr(b, 'n', nb)) return 0;
    return std::memcmp(a, b, na) == 0 ? 1 : 0;
}

ZARN_HIDDEN int zarn_serv_nlspath_expand(const char *templ, size_t templ_len, const char *locale, const char *name,
                                         char *out, size_t size) {
    if (!templ || !locale || !name || !out || size == 0) return -1;
    // A locale name must not steer the search into another directory.
    if (std::strchr(locale, '/') || std::strcmp(locale, "..") == 0) return -1;
    // language[_territory][.codeset][@modifier]
    size_t llen = std::strcspn(locale, "_.@");
    const char *terr = "";
    size_t tlen = 0;
    if (locale[llen] == '_') {
        terr = locale + llen + 1;
        tlen = std::strcspn(terr, ".@");
    }
    const char *cs = std::strchr(locale, '.');
    const char *codeset = "";
    size_t clen = 0;
    if (cs) {
        codeset = cs + 1;
        clen = std::strcspn(codeset, "@");
    }

    size_t n = 0;
    auto put = [&](const char *s, size_t len) {
        if (n + len >= size) {
            n = size;
            return false;
        }
        std::memcpy(out + n, s, len);
        n += len;
        return true;
    };
    for (size_t i = 0; i < templ_len; ++i) {
        bool ok;
        if (templ[i] == '%' && i + 1 < templ_len) {
            char k = templ[++i];
            switch (k) {
            case 'N':
                ok = put(name, std::strlen(name));
                break;
            case 'L':
                ok = put(locale, std::strlen(locale));
                break;
            case 'l':
                ok = put(locale, llen);
                break;
            case 't':
                ok = put(terr, tlen);
                break;
            case 'c':
                ok = put(codeset, clen);
                break;
            case '%':
                ok = put("%", 1);
                break;
            default:
                ok = put(templ + i - 1, 2);
                break;
            }
        } else {
            ok = put(templ + i, 1);
        }
        if (!ok) {
            out[0] = '\0';
            return -1;
        }
    }
    out[n] = '\0';
    return (int)n;
}

ZARN_API int zarn_serv_print(int where, int number, int nargs, ...) {
    FILE *out = stream_of(where);
    if (number != 0 && valid_number(number)) {
        const char *fmt = lookup_text(number);
        char buf[512]; // one per call: concurrent messages never share it
        va_list ap;
        va_start(ap, nargs);
        if (zarn_serv_vsprintf_s(buf, sizeof buf, fmt, ap) < 0) buf[0] = '\0';
        va_end(ap);
        std::fprintf(out, "%s", buf);
        std::fflush(nullptr);
    }
    std::fprintf(out, "\n");
    return std::fflush(nullptr);
}

ZARN_API int zarn_serv_format_print(int where, const char *format, int nargs, ...) {
    if (nargs <= 0 || !format) return 0;
    FILE *out = stream_of(where);
    char buf[512];
    va_list ap;
    va_start(ap, nargs);
    if (zarn_serv_vsprintf_s(buf, sizeof buf, format, ap) < 0) buf[0] = '\0';
    va_end(ap);
    std::fprintf(out, "%s", buf);
    return std::fflush(nullptr);
}

ZARN_API const char *zarn_serv_get_msg(int number, int nargs, ...) {
    if (!valid_number(number)) return "";
    const char *fmt = lookup_text(number);
    if (nargs <= 0) return fmt;
    // One buffer per thread; it stays valid until this thread's next call.
    static thread_local char buf[512];
    va_list ap;
    va_start(ap, nargs);
    if (zarn_serv_vsprintf_s(buf, sizeof buf, fmt, ap) < 0) buf[0] = '\0';
    va_end(ap);
    return buf;
}

} // extern "C"
