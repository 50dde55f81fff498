/*
 * serv_core_internal.h - internal pieces of the messages, error, lock,
 * cache, version and verbose services that tests and fuzz targets reach
 * through the static archive; nothing here is exported from libjzarn.
 */
#ifndef ZARN_SERV_CORE_INTERNAL_H
#define ZARN_SERV_CORE_INTERNAL_H

#include <stddef.h>
#include <stdint.h>
#include "serv/serv_internal.h"

#if defined(__cplusplus)
extern "C" {
#endif

/* Message catalogue.  Expands one NLSPATH template (%N name, %L locale,
 * %l language, %t territory, %c codeset, %% percent) into out; returns the
 * length, or -1 when the result does not fit or the locale is unusable. */
ZARN_HIDDEN int zarn_serv_nlspath_expand(const char *templ, size_t templ_len, const char *locale, const char *name,
                                         char *out, size_t size);
/* 1 when the conversions of a translated format agree with those of the
 * built-in text (so the caller's arguments fit it), else 0. */
ZARN_HIDDEN int zarn_serv_msg_formats_agree(const char *builtin, const char *translated);

/* Verbose switch: the value ZARN_VERBOSE text gives (1 on, 0 off). */
ZARN_HIDDEN int zarn_serv_verbose_parse(const char *text);
/* The time field of a verbose line ("250.00us", "1.50s", ...). */
ZARN_HIDDEN int zarn_serv_verbose_format_time(double seconds, char *out, size_t size);
/* The state fields after the time (" CNR:... Dyn:... NThr:..."), from the
 * given values (domain counts of BLAS, FFT, VOR, ROVIZUR in dom[0..3]). */
ZARN_HIDDEN int zarn_serv_verbose_format_state(char *out, size_t size, int cbwr, int dynamic, int fast_mm_on, int tid,
                                               int nthr, const int dom[4]);
/* The header line printed before the first verbose line ("ZARN_VERBOSE
 * Velgo(R) ZARN ..."), for the given interface code. */
ZARN_HIDDEN int zarn_serv_verbose_header(int iface, char *out, size_t size);
/* The name of a reproducibility branch code ("AUTO", ...), or "?%x" in the
 * caller's buffer for an unknown one. */
ZARN_HIDDEN const char *zarn_serv_cbwr_name(int code, char *scratch, size_t size);
/* Frequency in MHz parsed from a 16-character piece of the brand string
 * (positions 4..13 hold "d.ddUHz" or "ddddUHz", U one of M, G, T); 0 when
 * none is found. */
ZARN_HIDDEN double zarn_serv_brand_mhz(const char *brand16);

/* Cache sizes listed under a /sys cache directory (index0, index1, ...):
 * out[0] the number of data and unified caches (at most 4), out[1..4] their
 * sizes in bytes by level. */
ZARN_HIDDEN void zarn_serv_cache_from_sysfs(const char *root, int64_t out[5]);
/* Cache sizes: read the /sys cache directory from root instead of this
 * machine's (tests only; null restores it). */
ZARN_HIDDEN void zarn_serv_cache_set_sysfs_root(const char *root);
/* Cache sizes: forget the cached values (tests only). */
ZARN_HIDDEN void zarn_serv_cache_reset(void);

#if defined(__cplusplus)
}
#endif
#endif
