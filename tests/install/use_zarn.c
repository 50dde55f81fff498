/* A user's program against the installed library: a CBLAS product, a
 * vector function and the version, each checked. */
#include <zarn/zarn_cblas.h>
#include <zarn/zarn_vor.h>
#include <zarn/zarn_serv.h>

#include <math.h>
#include <stdio.h>

/* The first mismatch prints the element and returns 1, so the exit code alone carries the result. */
int main(void) {
    const float a[4] = {1, 2, 3, 4}, b[4] = {5, 6, 7, 8};
    float c[4] = {0, 0, 0, 0};
    cblas_sgemm(CblasColMajor, CblasNoTrans, CblasNoTrans, 2, 2, 2, 1.0f, a, 2, b, 2, 0.0f, c, 2);
    /* Storage is column-major, so a has rows 1 3 and 2 4, and c[0] = 1*5 + 3*6 = 23. Small
       integers are exact in float, hence the plain comparison. */
    const float want[4] = {23, 34, 31, 46};
    for (int i = 0; i < 4; ++i)
        if (c[i] != want[i]) {
            printf("sgemm: c[%d] = %g, expected %g\n", i, c[i], want[i]);
            return 1;
        }
    const double x[3] = {0.0, 1.0, -2.0};
    double y[3];
    vdExp(3, x, y);
    /* The bound is relative, about four units of double rounding. */
    for (int i = 0; i < 3; ++i)
        if (fabs(y[i] - exp(x[i])) > 1e-15 * exp(x[i])) {
            printf("vdExp: y[%d] = %.17g\n", i, y[i]);
            return 1;
        }
    zarn_version v;
    zarn_serv_get_version(&v);
    printf("installed zarn %d.%d.%d OK\n", v.major, v.minor, v.update);
    return 0;
}
