import com.velgo.analytics.quarn.zarn.ZARN;

import java.util.Arrays;
import java.util.Random;

/**
 * The BLAS methods of ZARN (gemv, ger, axpy, dot, scal) in a real JVM:
 * offsets, increments and transposition chars against a plain Java
 * reference, invalid sizes reported by the library with the output
 * unchanged, and ranges outside the arrays refused before anything is
 * touched.
 */
public final class ZarnBlasTest {
    private static int failures;

    private static void check(boolean ok, String what) {
        if (!ok) {
            failures++;
            System.out.println("FAIL: " + what);
        }
    }

    private static boolean close(double a, double b, double tol) {
        return Math.abs(a - b) <= tol * (1 + Math.abs(b));
    }

    private static double[] random(Random r, int n) {
        double[] v = new double[n];
        for (int i = 0; i < n; i++) v[i] = r.nextDouble() * 2 - 1;
        return v;
    }

    private static float[] toFloat(double[] v) {
        float[] f = new float[v.length];
        for (int i = 0; i < v.length; i++) f[i] = (float) v[i];
        return f;
    }

    /** Index of logical element i of a vector of n elements (reference convention). */
    private static int at(int off, int n, int inc, int i) {
        return off + (inc >= 0 ? i * inc : (n - 1 - i) * -inc);
    }

    private static void expectThrows(Class<?> cls, Runnable r, String what) {
        try {
            r.run();
            check(false, what + ": no exception");
        } catch (Throwable t) {
            check(cls.isInstance(t), what + ": threw " + t);
        }
    }

    private static void gemv(Random r) {
        // 2 x 3 matrix read from a[4..9].
        double[] a = new double[12];
        for (int i = 0; i < 12; i++) a[i] = i;
        double[] x = {1, 2, 3};
        double[] y = new double[2];
        ZARN.vdgemv('N', 2, 3, 1.0, a, 4, 2, x, 0, 1, 0.0, y, 0, 1);
        check(y[0] == 4 + 2 * 6 + 3 * 8 && y[1] == 5 + 2 * 7 + 3 * 9, "vdgemv offset 4: " + Arrays.toString(y));

        for (char t : new char[] {'N', 'n', 'T', 't', 'C', 'c', 'x'}) {
            boolean tr = t == 'T' || t == 't';
            int m = 13, n = 7, lda = 15, aOff = 3, xOff = 2, yOff = 1, incx = -2, incy = 3;
            int lenx = tr ? m : n, leny = tr ? n : m;
            double[] ad = random(r, aOff + lda * n);
            double[] xd = random(r, xOff + 1 + (lenx - 1) * 2);
            double[] yd = random(r, yOff + 1 + (leny - 1) * 3);
            float[] as = toFloat(ad), xs = toFloat(xd), ys = toFloat(yd);
            double[] want = yd.clone();
            for (int j = 0; j < leny; j++) {
                double s = 0;
                for (int i = 0; i < lenx; i++) {
                    double e = tr ? ad[aOff + i + j * lda] : ad[aOff + j + i * lda];
                    s += e * xd[at(xOff, lenx, incx, i)];
                }
                int k = at(yOff, leny, incy, j);
                want[k] = 0.5 * s - 1.5 * yd[k];
            }
            ZARN.vdgemv(t, m, n, 0.5, ad, aOff, lda, xd, xOff, incx, -1.5, yd, yOff, incy);
            ZARN.vsgemv(t, m, n, 0.5f, as, aOff, lda, xs, xOff, incx, -1.5f, ys, yOff, incy);
            for (int k = 0; k < want.length; k++) {
                check(close(yd[k], want[k], 1e-13), "vdgemv " + t + " element " + k);
                check(close(ys[k], want[k], 1e-5), "vsgemv " + t + " element " + k);
            }
        }

        // An invalid lda is reported by the library; y stays as it was.
        double[] y0 = {7, 7, 7};
        ZARN.vdgemv('N', 3, 2, 1.0, new double[6], 0, 2, new double[2], 0, 1, 0.0, y0, 0, 1);
        check(Arrays.equals(y0, new double[] {7, 7, 7}), "vdgemv invalid lda leaves y");
        // Ranges outside the arrays are refused before anything is touched.
        double[] y1 = {7, 7, 7};
        expectThrows(ArrayIndexOutOfBoundsException.class,
            () -> ZARN.vdgemv('N', 3, 2, 1.0, new double[6], 1, 3, new double[2], 0, 1, 0.0, y1, 0, 1), "vdgemv a");
        expectThrows(ArrayIndexOutOfBoundsException.class,
            () -> ZARN.vdgemv('T', 3, 2, 1.0, new double[6], 0, 3, new double[3], 0, -2, 0.0, y1, 0, 1), "vdgemv x");
        expectThrows(ArrayIndexOutOfBoundsException.class,
            () -> ZARN.vsgemv('N', 3, 2, 1f, new float[6], 0, 3, new float[2], 0, 1, 0f, new float[3], 1, 1), "vsgemv y");
        expectThrows(ArrayIndexOutOfBoundsException.class,
            () -> ZARN.vdgemv('N', 3, 2, 1.0, new double[6], -1, 3, new double[2], 0, 1, 0.0, y1, 0, 1), "vdgemv negative offset");
        expectThrows(NullPointerException.class,
            () -> ZARN.vdgemv('N', 3, 2, 1.0, null, 0, 3, new double[2], 0, 1, 0.0, y1, 0, 1), "vdgemv null a");
        check(Arrays.equals(y1, new double[] {7, 7, 7}), "refused vdgemv leaves y");
        // Empty work touches nothing: nulls and short arrays are fine.
        ZARN.vdgemv('N', 0, 2, 1.0, null, 0, 1, null, 0, 1, 0.0, null, 0, 1);
        ZARN.vdgemv('N', 3, 2, 0.0, new double[1], 0, 3, new double[1], 0, 1, 1.0, y1, 0, 1);
    }

    private static void ger(Random r) {
        int m = 9, n = 6, lda = 11, aOff = 2, xOff = 1, yOff = 3, incx = 2, incy = -1;
        double[] x = random(r, xOff + 1 + (m - 1) * 2), y = random(r, yOff + n), a = random(r, aOff + lda * n);
        double[] want = a.clone();
        for (int j = 0; j < n; j++)
            for (int i = 0; i < m; i++)
                want[aOff + i + j * lda] += 0.75 * x[at(xOff, m, incx, i)] * y[at(yOff, n, incy, j)];
        float[] as = toFloat(a);
        ZARN.vdger(m, n, 0.75, x, xOff, incx, y, yOff, incy, a, aOff, lda);
        ZARN.vsger(m, n, 0.75f, toFloat(x), xOff, incx, toFloat(y), yOff, incy, as, aOff, lda);
        for (int k = 0; k < a.length; k++) {
            check(close(a[k], want[k], 1e-14), "vdger element " + k);
            check(close(as[k], want[k], 1e-6), "vsger element " + k);
        }
        double[] a2 = new double[20];
        expectThrows(ArrayIndexOutOfBoundsException.class,
            () -> ZARN.vdger(4, 5, 1.0, new double[4], 0, 1, new double[5], 0, 1, a2, 1, 4), "vdger a");
        expectThrows(ArrayIndexOutOfBoundsException.class,
            () -> ZARN.vdger(4, 5, 1.0, new double[4], 0, 1, new double[5], 0, 2, a2, 0, 4), "vdger y");
        ZARN.vdger(4, 5, 1.0, new double[4], 0, 1, new double[5], 0, 0, a2, 0, 4);   // incy = 0: reported
    }

    private static void level1(Random r) {
        double[] x = random(r, 40), y = random(r, 40);
        // axpy with offsets and a negative increment.
        double[] want = y.clone();
        for (int i = 0; i < 10; i++) want[at(5, 10, 3, i)] += 0.5 * x[at(2, 10, -2, i)];
        float[] ys = toFloat(y);
        ZARN.vdaxpy(10, 0.5, x, 2, -2, y, 5, 3);
        ZARN.vsaxpy(10, 0.5f, toFloat(x), 2, -2, ys, 5, 3);
        for (int k = 0; k < 40; k++) {
            check(close(y[k], want[k], 1e-15), "vdaxpy element " + k);
            check(close(ys[k], want[k], 1e-6), "vsaxpy element " + k);
        }
        // dot
        double s = 0;
        for (int i = 0; i < 12; i++) s += x[at(1, 12, 3, i)] * y[at(3, 12, -1, i)];
        check(close(ZARN.vddot(12, x, 1, 3, y, 3, -1), s, 1e-14), "vddot");
        check(close(ZARN.vsdot(12, toFloat(x), 1, 3, toFloat(y), 3, -1), s, 1e-5), "vsdot");
        // scal: incx 2 from offset 1 scales x[1], x[3], x[5] only.
        float[] v = {1, 1, 1, 1, 1, 1, 1, 1};
        ZARN.vsscal(3, 2f, v, 1, 2);
        check(Arrays.equals(v, new float[] {1, 2, 1, 2, 1, 2, 1, 1}), "vsscal: " + Arrays.toString(v));
        double[] d = {1, 2, 3};
        ZARN.vdscal(3, -1.0, d, 0, 1);
        check(Arrays.equals(d, new double[] {-1, -2, -3}), "vdscal");
        // Ranges.
        expectThrows(ArrayIndexOutOfBoundsException.class, () -> ZARN.vdaxpy(5, 1.0, new double[9], 0, 2, new double[5], 1, 1), "vdaxpy y");
        expectThrows(ArrayIndexOutOfBoundsException.class, () -> ZARN.vddot(5, new double[8], 0, 2, new double[5], 0, 1), "vddot x");
        expectThrows(ArrayIndexOutOfBoundsException.class, () -> ZARN.vsscal(3, 2f, new float[5], 1, 2), "vsscal");
        expectThrows(NullPointerException.class, () -> ZARN.vsdot(3, null, 0, 1, new float[3], 0, 1), "vsdot null");
        check(ZARN.vddot(0, null, 0, 1, null, 0, 1) == 0, "vddot n = 0");
        double[] y2 = {4, 4};
        ZARN.vdaxpy(2, 0.0, null, 0, 1, y2, 0, 1);
        check(y2[0] == 4 && y2[1] == 4, "vdaxpy alpha 0");
        // incx = 0 reads one element.
        double[] one = {3};
        double[] y3 = {1, 1, 1};
        ZARN.vdaxpy(3, 1.0, one, 0, 0, y3, 0, 1);
        check(Arrays.equals(y3, new double[] {4, 4, 4}), "vdaxpy incx 0");
    }

    /**
     * Two Java threads update the interleaved elements of one short array
     * at once (strided axpy, gemv and ger into the rows of one matrix, gemm
     * into column blocks): neither may overwrite the other's elements, as a
     * copy of the whole range written back would.  Not under -Xcheck:jni,
     * whose checked arrays are copies written back whole.
     */
    static void interleavedWriters() throws InterruptedException {
        if (java.lang.management.ManagementFactory.getRuntimeMXBean().getInputArguments().contains("-Xcheck:jni")) {
            System.out.println("interleaved writers: not under -Xcheck:jni");
            return;
        }
        final int reps = 100000;
        final java.util.concurrent.CyclicBarrier start = new java.util.concurrent.CyclicBarrier(2);
        final float[] v = new float[16], m = new float[16], c = new float[16];
        final float[] ones = new float[16];
        java.util.Arrays.fill(ones, 1f);
        Thread[] ts = new Thread[2];
        for (int t = 0; t < 2; t++) {
            final int id = t;
            ts[t] = new Thread(() -> {
                await(start);
                for (int i = 0; i < reps; i++) {
                    ZARN.vsaxpy(8, 1f, ones, 0, 1, v, id, 2);                        // v[id::2] += 1
                    ZARN.vsger(2, 4, 1f, ones, 0, 1, ones, 0, 1, m, 2 * id, 4);      // rows 2id, 2id+1 += 1
                    ZARN.vsgemv('N', 2, 4, 1f, ones, 0, 2, ones, 0, 1, 1f, c, id, 2); // c[id::2] += 4 (first 2)
                }
            });
            ts[t].start();
        }
        for (Thread t : ts) t.join();
        for (int i = 0; i < 16; i++) check(v[i] == reps, "strided vsaxpy lost updates: v[" + i + "] = " + v[i]);
        for (int i = 0; i < 16; i++) check(m[i] == reps, "vsger lost updates: m[" + i + "] = " + m[i]);
        for (int i = 0; i < 4; i++) check(c[i] == 4f * reps, "strided vsgemv lost updates: c[" + i + "] = " + c[i]);
        for (int i = 4; i < 16; i++) check(c[i] == 0f, "strided vsgemv wrote c[" + i + "]");

        // GEMM into the row blocks of one 4 x 4 c (ldc 4 > m = 2), beta 1.
        final float[] g = new float[16];
        for (int t = 0; t < 2; t++) {
            final int id = t;
            ts[t] = new Thread(() -> {
                await(start);
                for (int i = 0; i < reps; i++)
                    ZARN.vsgemm('N', 'N', 2, 4, 1, 1f, ones, 0, 2, ones, 0, 1, 1f, g, 2 * id, 4);
            });
            ts[t].start();
        }
        for (Thread t : ts) t.join();
        for (int i = 0; i < 16; i++) check(g[i] == reps, "vsgemm row blocks lost updates: c[" + i + "] = " + g[i]);
    }

    static void await(java.util.concurrent.CyclicBarrier b) {
        try {
            b.await();
        } catch (Exception e) {
            throw new RuntimeException(e);
        }
    }

    public static void main(String[] args) throws InterruptedException {
        Random r = new Random(42);
        gemv(r);
        ger(r);
        level1(r);
        interleavedWriters();
        if (failures != 0) {
            System.out.println(failures + " failure(s)");
            System.exit(1);
        }
        System.out.println("ZarnBlasTest: all passed");
    }
}
