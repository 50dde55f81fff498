import com.velgo.analytics.quarn.zarn.ZARN;

import java.util.ArrayList;
import java.util.List;
import java.util.Random;
import java.util.concurrent.atomic.AtomicInteger;

/**
 * vsgemm and vdgemm in a real JVM: transposition chars ('t' transposes, 'C'
 * does not), offsets and leading dimensions, an invalid lda reported by the
 * C layer with c unchanged, ranges outside an array, null arrays, and many
 * Java threads at once.
 */
public final class ZarnGemmTest {
    private static final AtomicInteger failures = new AtomicInteger();

    private static void check(boolean ok, String what) {
        if (!ok) {
            failures.incrementAndGet();
            System.out.println("FAIL: " + what);
        }
    }

    static boolean trans(char c) {
        return (c & ~0x20) == 'T';
    }

    /** Reference c = alpha*op(a)*op(b) + beta*c, column-major, in double. */
    static double[] reference(char ta, char tb, int m, int n, int k, double alpha, double[] a, int ao, int lda,
                              double[] b, int bo, int ldb, double beta, double[] c, int co, int ldc) {
        double[] r = c.clone();
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < m; ++i) {
                double s = 0;
                for (int l = 0; l < k; ++l) {
                    double x = trans(ta) ? a[ao + l + i * lda] : a[ao + i + l * lda];
                    double y = trans(tb) ? b[bo + j + l * ldb] : b[bo + l + j * ldb];
                    s += x * y;
                }
                r[co + i + j * ldc] = alpha * s + (beta == 0 ? 0 : beta * c[co + i + j * ldc]);
            }
        return r;
    }

    static void oneCase(Random g, char ta, char tb, int m, int n, int k, String what) {
        int ao = g.nextInt(5), bo = g.nextInt(5), co = g.nextInt(5);
        int lda = (trans(ta) ? k : m) + g.nextInt(3), ldb = (trans(tb) ? n : k) + g.nextInt(3);
        int ldc = m + g.nextInt(3);
        lda = Math.max(lda, 1);
        ldb = Math.max(ldb, 1);
        ldc = Math.max(ldc, 1);
        int ca = trans(ta) ? m : k, cb = trans(tb) ? k : n;
        double[] a = new double[ao + lda * ca + 3], b = new double[bo + ldb * cb + 3], c = new double[co + ldc * n + 3];
        for (int i = 0; i < a.length; ++i) a[i] = g.nextDouble() - 0.5;
        for (int i = 0; i < b.length; ++i) b[i] = g.nextDouble() - 0.5;
        for (int i = 0; i < c.length; ++i) c[i] = g.nextDouble() - 0.5;
        double[] ref = reference(ta, tb, m, n, k, 0.75, a, ao, lda, b, bo, ldb, -0.5, c, co, ldc);
        double[] cd = c.clone();
        ZARN.vdgemm(ta, tb, m, n, k, 0.75, a, ao, lda, b, bo, ldb, -0.5, cd, co, ldc);
        double worst = 0;
        for (int i = 0; i < c.length; ++i) worst = Math.max(worst, Math.abs(cd[i] - ref[i]));
        check(worst <= 1e-13 * (k + 1), what + " vdgemm " + ta + tb + " " + m + "x" + n + "x" + k + " err " + worst);
        float[] af = new float[a.length], bf = new float[b.length], cf = new float[c.length];
        for (int i = 0; i < a.length; ++i) af[i] = (float) a[i];
        for (int i = 0; i < b.length; ++i) bf[i] = (float) b[i];
        for (int i = 0; i < c.length; ++i) cf[i] = (float) c[i];
        ZARN.vsgemm(ta, tb, m, n, k, 0.75f, af, ao, lda, bf, bo, ldb, -0.5f, cf, co, ldc);
        double worstf = 0;
        for (int i = 0; i < c.length; ++i) worstf = Math.max(worstf, Math.abs(cf[i] - ref[i]));
        check(worstf <= 2e-6 * (k + 1), what + " vsgemm " + ta + tb + " " + m + "x" + n + "x" + k + " err " + worstf);
    }

    public static void main(String[] args) throws Exception {
        Random g = new Random(42);
        int[][] shapes = {{1, 1, 1}, {5, 7, 3}, {30, 20, 40}, {100, 90, 80}, {200, 130, 150}, {64, 3, 200}};
        for (int[] s : shapes)
            for (char ta : new char[] {'N', 'n', 'T', 't', 'C', 'c'})
                for (char tb : new char[] {'N', 'T', 't', 'C'})
                    oneCase(g, ta, tb, s[0], s[1], s[2], "shapes");

        // 't' multiplies by the transpose of a, 'C' by a untransposed
        {
            double[] a = {1, 2, 3, 4}; // 2x2 column-major: [[1,3],[2,4]]
            double[] b = {1, 0, 0, 1};
            double[] c1 = new double[4], c2 = new double[4];
            ZARN.vdgemm('t', 'N', 2, 2, 2, 1.0, a, 0, 2, b, 0, 2, 0.0, c1, 0, 2);
            ZARN.vdgemm('C', 'N', 2, 2, 2, 1.0, a, 0, 2, b, 0, 2, 0.0, c2, 0, 2);
            check(c1[0] == 1 && c1[1] == 3 && c1[2] == 2 && c1[3] == 4, "'t' transposes");
            check(c2[0] == 1 && c2[1] == 2 && c2[2] == 3 && c2[3] == 4, "'C' does not transpose");
        }

        // invalid lda: reported by the C layer, the call returns, c unchanged
        {
            float[] a = new float[16], b = new float[16], c = new float[16];
            java.util.Arrays.fill(c, 3f);
            ZARN.vsgemm('N', 'N', 4, 2, 2, 1f, a, 0, 3, b, 0, 2, 0f, c, 0, 4);
            boolean same = true;
            for (float x : c) same &= x == 3f;
            check(same, "invalid lda leaves c unchanged");
        }

        // a range outside an array throws ArrayIndexOutOfBoundsException and writes nothing
        {
            double[] a = new double[10], b = new double[10], c = new double[10];
            java.util.Arrays.fill(c, 2.0);
            boolean thrown = false;
            try {
                ZARN.vdgemm('N', 'N', 3, 3, 3, 1.0, a, 2, 3, b, 0, 3, 0.0, c, 0, 3);
            } catch (ArrayIndexOutOfBoundsException e) {
                thrown = true;
            }
            check(thrown, "a out of range throws");
            thrown = false;
            try {
                ZARN.vdgemm('N', 'N', 3, 3, 3, 1.0, a, 0, 3, b, 0, 3, 0.0, c, 8, 3);
            } catch (ArrayIndexOutOfBoundsException e) {
                thrown = true;
            }
            check(thrown, "c out of range throws");
            boolean same = true;
            for (double x : c) same &= x == 2.0;
            check(same, "out of range leaves c unchanged");
            thrown = false;
            try {
                ZARN.vdgemm('N', 'N', 3, 3, 3, 1.0, a, -1, 3, b, 0, 3, 0.0, c, 0, 3);
            } catch (ArrayIndexOutOfBoundsException e) {
                thrown = true;
            }
            check(thrown, "negative offset throws");
            // m = 0: nothing is read or written, no exception
            ZARN.vdgemm('N', 'N', 0, 3, 3, 1.0, a, 50, 1, b, 0, 3, 0.0, c, 50, 1);
        }

        // many Java threads at once, each with its own arrays
        List<Thread> threads = new ArrayList<>();
        for (int t = 0; t < 8; ++t) {
            final int seed = t;
            threads.add(new Thread(() -> {
                Random r = new Random(seed);
                for (int rep = 0; rep < 6; ++rep)
                    oneCase(r, rep % 2 == 0 ? 'N' : 'T', rep % 3 == 0 ? 'T' : 'N', 60 + r.nextInt(80),
                            50 + r.nextInt(80), 40 + r.nextInt(100), "thread " + seed);
            }));
        }
        for (Thread t : threads) t.start();
        for (Thread t : threads) t.join();

        // The OpenMP runtime in this JVM is the one the build ships beside
        // the library, found through the library's run path.
        String runtime = System.getProperty("zarn.test.openmp");
        if (runtime != null) {
            String want = new java.io.File(runtime).getCanonicalPath();
            boolean mapped = false, other = false;
            for (String line : java.nio.file.Files.readAllLines(java.nio.file.Paths.get("/proc/self/maps"))) {
                if (!line.endsWith("/libomp.so.5")) continue;
                String path = new java.io.File(line.substring(line.indexOf('/'))).getCanonicalPath();
                if (path.equals(want)) mapped = true;
                else other = true;
            }
            check(mapped && !other, "the shipped OpenMP runtime " + want + " is the one loaded");
        }

        if (failures.get() != 0) {
            System.out.println(failures.get() + " failures");
            System.exit(1);
        }
        System.out.println("ZarnGemmTest: all passed");
    }
}
