import com.velgo.analytics.quarn.zarn.ZARN;

import java.util.Random;

/**
 * ZARN's exponential and logarithm methods in a real JVM: results against
 * java.lang.StrictMath within two ulps (the library's default accuracy is
 * within one ulp of the exact result, StrictMath within one), with offsets,
 * in place, on a long vector, and their special values.
 */
public final class ZarnExpLogTest {
    private static int failures;

    private static void check(boolean ok, String what) {
        if (!ok) {
            failures++;
            System.out.println("FAIL: " + what);
        }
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

    static final Func[] FUNCS = {
        new Func("Exp", ZARN::vsExp, ZARN::vdExp, StrictMath::exp, -80, 80),
        new Func("Ln", ZARN::vsLn, ZARN::vdLn, StrictMath::log, 1e-30, 1e30),
        new Func("Log1p", ZARN::vsLog1p, ZARN::vdLog1p, StrictMath::log1p, -0.99, 1e6),
    };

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

    static void offsetsAndInPlace(Func f) {
        Random r = new Random(7);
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
                check(closeF(ys[i], f.ref.of(as[i - yo + ao])), "vs" + f.name + " offset element " + i);
                check(closeD(yd[i], f.ref.of(ad[i - yo + ao])), "vd" + f.name + " offset element " + i);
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

    static void specials() {
        float[] s = new float[1];
        double[] d = new double[1];
        ZARN.vsExp(1, new float[] {88.72283172607422f}, 0, s, 0);
        check(Float.isFinite(s[0]) && s[0] > 3.4e38f, "vsExp(88.72283) finite, got " + s[0]);
        ZARN.vsExp(1, new float[] {88.7229f}, 0, s, 0);
        check(s[0] == Float.POSITIVE_INFINITY, "vsExp(88.7229) = +inf, got " + s[0]);
        ZARN.vdExp(1, new double[] {-745.14}, 0, d, 0);
        check(d[0] == 0 && Double.doubleToRawLongBits(d[0]) == 0, "vdExp(-745.14) = +0, got " + d[0]);
        ZARN.vdLn(1, new double[] {Double.MIN_VALUE}, 0, d, 0);
        check(Math.abs(d[0] + 744.4400719213812) < 1e-12, "vdLn(min denormal) = -744.44007, got " + d[0]);
        ZARN.vdLn(1, new double[] {1.0}, 0, d, 0);
        check(Double.doubleToRawLongBits(d[0]) == 0, "vdLn(1) = +0, got " + d[0]);
        ZARN.vsLn(1, new float[] {-1f}, 0, s, 0);
        check(Float.isNaN(s[0]), "vsLn(-1) = NaN, got " + s[0]);
        ZARN.vsLog1p(1, new float[] {-0f}, 0, s, 0);
        check(Float.floatToRawIntBits(s[0]) == 0x80000000, "vsLog1p(-0) = -0, got " + s[0]);
        ZARN.vsLog1p(1, new float[] {1e-10f}, 0, s, 0);
        check(s[0] == 1e-10f, "vsLog1p(1e-10) = 1e-10, got " + s[0]);
        ZARN.vdLog1p(1, new double[] {-1}, 0, d, 0);
        check(d[0] == Double.NEGATIVE_INFINITY, "vdLog1p(-1) = -inf, got " + d[0]);
    }

    public static void main(String[] args) {
        for (Func f : FUNCS) offsetsAndInPlace(f);
        specials();
        if (failures != 0) {
            System.out.println(failures + " failures");
            System.exit(1);
        }
        System.out.println("ZarnExpLogTest: all checks passed");
    }
}
