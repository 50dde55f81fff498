import java.util.Random;

/**
 * Shared pieces of the Java tests of ZARN's one-argument vector methods: a
 * failure count, a function under test with its float and double methods and
 * a java.lang.StrictMath reference, and the check of offsets, in-place calls
 * and a long vector against that reference within two ulps.
 */
abstract class ZarnVecSupport {
    static int failures;

    static void check(boolean ok, String what) {
        if (!ok) {
            failures++;
            System.out.println("FAIL: " + what);
        }
    }

    /** Prints the result and exits non-zero if any check failed. */
    static void finish(String test) {
        if (failures != 0) {
            System.out.println(failures + " failures");
            System.exit(1);
        }
        System.out.println(test + ": all checks passed");
    }

    interface FloatCall {
        void run(int n, float[] a, int ao, float[] y, int yo);
    }

    interface DoubleCall {
        void run(int n, double[] a, int ao, double[] y, int yo);
    }

    interface Ref {
        double of(double x);
    }

    /** One function: float and double methods, reference, argument range. */
    static final class Func {
        final String name;
        final FloatCall s;
        final DoubleCall d;
        final Ref ref;
        final double lo, hi;

        Func(String name, FloatCall s, DoubleCall d, Ref ref, double lo, double hi) {
            this.name = name;
            this.s = s;
            this.d = d;
            this.ref = ref;
            this.lo = lo;
            this.hi = hi;
        }
    }

    static boolean closeF(float y, double want) {
        float w = (float) want;
        return Math.abs(y - w) <= 2 * Math.ulp(w);
    }

    static boolean closeD(double y, double want) {
        return Math.abs(y - want) <= 2 * Math.ulp(want);
    }

    static double arg(Random r, Func f) {
        // Log-uniform over positive ranges, uniform otherwise.
        if (f.lo > 0) return Math.exp(Math.log(f.lo) + r.nextDouble() * (Math.log(f.hi) - Math.log(f.lo)));
        return f.lo + r.nextDouble() * (f.hi - f.lo);
    }

    /** Offsets, in place and a long vector, with arguments drawn from seed. */
    static void offsetsAndInPlace(Func f, long seed) {
        Random r = new Random(seed);
        final int n = 333, ao = 3, yo = 5;
        float[] as = new float[n + ao + 4];
        double[] ad = new double[n + ao + 4];
        for (int i = 0; i < as.length; i++) {
            ad[i] = arg(r, f);
            as[i] = (float) ad[i];
        }
        float[] ys = new float[n + yo + 4];
        double[] yd = new double[n + yo + 4];
        java.util.Arrays.fill(ys, -9f);
        java.util.Arrays.fill(yd, -9);
        f.s.run(n, as, ao, ys, yo);
        f.d.run(n, ad, ao, yd, yo);
        for (int i = 0; i < ys.length; i++) {
            boolean inside = i >= yo && i < yo + n;
            if (inside) {
                check(closeF(ys[i], f.ref.of(as[i - yo + ao])), "vs" + f.name + " offset element " + i + ": " + ys[i]);
                check(closeD(yd[i], f.ref.of(ad[i - yo + ao])), "vd" + f.name + " offset element " + i + ": " + yd[i]);
            } else {
                check(ys[i] == -9f && yd[i] == -9, f.name + " wrote outside y[yo, yo + n) at " + i);
            }
        }
        // In place with equal offsets: y = a.
        float[] ss = as.clone();
        double[] dd = ad.clone();
        f.s.run(n, ss, ao, ss, ao);
        f.d.run(n, dd, ao, dd, ao);
        for (int i = 0; i < ss.length; i++) {
            boolean inside = i >= ao && i < ao + n;
            if (inside) {
                check(closeF(ss[i], f.ref.of(as[i])), "vs" + f.name + " in place element " + i);
                check(closeD(dd[i], f.ref.of(ad[i])), "vd" + f.name + " in place element " + i);
            } else {
                check(ss[i] == as[i] && dd[i] == ad[i], f.name + " in place changed element " + i);
            }
        }
        // A long vector in place (the native call may split it over threads).
        final int big = 1 << 20;
        double[] v = new double[big];
        for (int i = 0; i < big; i++) v[i] = arg(r, f);
        double[] w = v.clone();
        f.d.run(big, w, 0, w, 0);
        for (int i = 0; i < big; i += 4099) check(closeD(w[i], f.ref.of(v[i])), "vd" + f.name + " long, element " + i);
        check(closeD(w[big - 1], f.ref.of(v[big - 1])), "vd" + f.name + " long, last element");
    }
}
