package com.velgo.analytics.quarn.zarn;

/**
 * Native math layer (libjzarn): element-wise vector math, a BLAS subset and
 * runtime controls.
 *
 * <p>Arrays are addressed as array plus element offset. Vector methods
 * compute y[yOffset + i] = f(a[aOffset + i] (, b[bOffset + i])) for
 * 0 &lt;= i &lt; n; y may be the same array as an input. A negative n or a
 * null array is reported by the library (BLAS error handler and the
 * per-thread vector status) and computes nothing; an offset range that
 * reaches outside an array raises {@link ArrayIndexOutOfBoundsException}.
 * BLAS methods work on column-major matrices; transa, transb and trans are
 * 'T' or 't' for the transpose, anything else for no transpose.
 */
public final class ZARN {
    static {
        System.loadLibrary("jzarn");
    }

    private ZARN() {}

    // ------------------------------------------------------------ vector math

    public static native void vsAdd(int n, float[] a, int aOffset, float[] b, int bOffset, float[] y, int yOffset);
    public static native void vdAdd(int n, double[] a, int aOffset, double[] b, int bOffset, double[] y, int yOffset);
    public static native void vsSub(int n, float[] a, int aOffset, float[] b, int bOffset, float[] y, int yOffset);
    public static native void vdSub(int n, double[] a, int aOffset, double[] b, int bOffset, double[] y, int yOffset);
    public static native void vsMul(int n, float[] a, int aOffset, float[] b, int bOffset, float[] y, int yOffset);
    public static native void vdMul(int n, double[] a, int aOffset, double[] b, int bOffset, double[] y, int yOffset);
    public static native void vsDiv(int n, float[] a, int aOffset, float[] b, int bOffset, float[] y, int yOffset);
    public static native void vdDiv(int n, double[] a, int aOffset, double[] b, int bOffset, double[] y, int yOffset);

    /** y[i] = a[i] to the power b. */
    public static native void vsPowx(int n, float[] a, int aOffset, float b, float[] y, int yOffset);
    public static native void vdPowx(int n, double[] a, int aOffset, double b, double[] y, int yOffset);

    public static native void vsLn(int n, float[] a, int aOffset, float[] y, int yOffset);
    public static native void vdLn(int n, double[] a, int aOffset, double[] y, int yOffset);
    public static native void vsExp(int n, float[] a, int aOffset, float[] y, int yOffset);
    public static native void vdExp(int n, double[] a, int aOffset, double[] y, int yOffset);
    public static native void vsSqrt(int n, float[] a, int aOffset, float[] y, int yOffset);
    public static native void vdSqrt(int n, double[] a, int aOffset, double[] y, int yOffset);
    public static native void vsTanh(int n, float[] a, int aOffset, float[] y, int yOffset);
    public static native void vdTanh(int n, double[] a, int aOffset, double[] y, int yOffset);
    public static native void vsLog1p(int n, float[] a, int aOffset, float[] y, int yOffset);
    public static native void vdLog1p(int n, double[] a, int aOffset, double[] y, int yOffset);
    public static native void vsAbs(int n, float[] a, int aOffset, float[] y, int yOffset);
    public static native void vdAbs(int n, double[] a, int aOffset, double[] y, int yOffset);

    // ------------------------------------------------------------ BLAS

    /** c = alpha * op(a) * op(b) + beta * c; op(a) is m by k, op(b) k by n. */
    public static native void vsgemm(char transa, char transb, int m, int n, int k, float alpha,
                                     float[] a, int aOffset, int lda, float[] b, int bOffset, int ldb,
                                     float beta, float[] c, int cOffset, int ldc);
    public static native void vdgemm(char transa, char transb, int m, int n, int k, double alpha,
                                     double[] a, int aOffset, int lda, double[] b, int bOffset, int ldb,
                                     double beta, double[] c, int cOffset, int ldc);

    /** y = alpha * op(a) * x + beta * y; a is m by n. */
    public static native void vsgemv(char trans, int m, int n, float alpha, float[] a, int aOffset, int lda,
                                     float[] x, int xOffset, int incx, float beta, float[] y, int yOffset, int incy);
    public static native void vdgemv(char trans, int m, int n, double alpha, double[] a, int aOffset, int lda,
                                     double[] x, int xOffset, int incx, double beta, double[] y, int yOffset,
                                     int incy);

    /** y = a * x + y. */
    public static native void vsaxpy(int n, float a, float[] x, int xOffset, int incx, float[] y, int yOffset,
                                     int incy);
    public static native void vdaxpy(int n, double a, double[] x, int xOffset, int incx, double[] y, int yOffset,
                                     int incy);

    /** The dot product of x and y. */
    public static native float vsdot(int n, float[] x, int xOffset, int incx, float[] y, int yOffset, int incy);
    public static native double vddot(int n, double[] x, int xOffset, int incx, double[] y, int yOffset, int incy);

    /** a = alpha * x * y' + a; a is m by n. */
    public static native void vsger(int m, int n, float alpha, float[] x, int xOffset, int incx, float[] y,
                                    int yOffset, int incy, float[] a, int aOffset, int lda);
    public static native void vdger(int m, int n, double alpha, double[] x, int xOffset, int incx, double[] y,
                                    int yOffset, int incy, double[] a, int aOffset, int lda);

    /** x = a * x. */
    public static native void vsscal(int n, float a, float[] x, int xOffset, int incx);
    public static native void vdscal(int n, double a, double[] x, int xOffset, int incx);

    // ------------------------------------------------------------ runtime controls

    /** Sets the OpenMP default team size and the library's thread count to n, and turns off the library's dynamic thread adjustment. */
    public static native void setNumThreads(int n);

    /** Turns off the library's fast memory manager; 1 when it took effect, 0 when the memory settings were already in use. */
    public static native int disableFastMM();

    /** OpenMP block time: how long (ms) idle worker threads spin before sleeping. */
    public static native void setBlockTime(int t);

    /** OpenMP wait policy (library mode): 1 serial, 2 turnaround, 3 throughput; other values are ignored. */
    public static native void waitPolicy(int p);

    /** Size of the current OpenMP team as the runtime reports it: 1 outside any parallel region. */
    public static native int getNumThreads();
}
