import com.velgo.analytics.quarn.zarn.ZARN;

import java.util.Random;

/**
 * ZARN's square root, hyperbolic tangent and power methods in a real JVM:
 * results against java.lang.StrictMath within two ulps (the library's
 * default accuracy is within one ulp of the exact result, StrictMath within
 * one), with offsets, in place, on a long vector, and their special values.
 */
public final class ZarnRootsPowTest {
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

    static Func powx(double b, double lo, double hi) {
        return new Func("Powx^" + b, (n, a, ao, y, yo) -> ZARN.vsPowx(n, a, ao, (float) b, y, yo),
                (n, a, ao, y, yo) -> ZARN.vdPowx(n, a, ao, b, y, yo), x -> StrictMath.pow(x, b), lo, hi);
    }

    static final Func[] FUNCS = {
        new Func("Sqrt", ZARN::vsSqrt, ZARN::vdSqrt, StrictMath::sqrt, 1e-30, 1e30),
        new Func("Tanh", ZARN::vsTanh, ZARN::vdTanh, StrictMath::tanh, -12, 12),
        // Exponents exact in both precisions, so that one reference serves both.
        powx(2.5, 1e-10, 1e10),
        powx(0.5, 1e-30, 1e30),
        powx(-1.75, 1e-10, 1e10),
        powx(3, -1e10, 1e10),
        powx(0x1p-10, 1e-30, 1e30),
    };

    static boolean closeF(float y, double want) {
        float w = (float) want;
        return Math.abs(y - w) <= 2 * Math.ulp(w);
    }

    static boolean closeD(double y, double want) {
        return Math.abs(y - want) <= 2 * Math.ulp(want);
    }

    static double arg(Random r, Func f) {
        if (f.lo > 0) return Math.exp(Math.log(f.lo) + r.nextDouble() * (Math.log(f.hi) - Math.log(f.lo)));
        return f.lo + r.nextDouble() * (f.hi - f.lo);
    }

    static void offsetsAndInPlace(Func f) {
        Random r = new Random(11);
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
        ZARN.vsSqrt(1, new float[] {-0f}, 0, s, 0);
        check(Float.floatToRawIntBits(s[0]) == 0x80000000, "vsSqrt(-0) = -0, got " + s[0]);
        ZARN.vsSqrt(1, new float[] {-1f}, 0, s, 0);
        check(Float.isNaN(s[0]), "vsSqrt(-1) = NaN, got " + s[0]);
        ZARN.vdSqrt(1, new double[] {Double.MIN_VALUE}, 0, d, 0);
        check(d[0] == 2.2227587494850775e-162, "vdSqrt(min denormal), got " + d[0]);
        ZARN.vsTanh(1, new float[] {-Float.POSITIVE_INFINITY}, 0, s, 0);
        check(s[0] == -1f, "vsTanh(-inf) = -1, got " + s[0]);
        ZARN.vdTanh(1, new double[] {20}, 0, d, 0);
        check(d[0] == 1.0, "vdTanh(20) = 1, got " + d[0]);
        ZARN.vdTanh(1, new double[] {-1e-300}, 0, d, 0);
        check(d[0] == -1e-300, "vdTanh(-1e-300), got " + d[0]);
        ZARN.vsPowx(1, new float[] {-8f}, 0, 3f, s, 0);
        check(s[0] == -512f, "vsPowx(-8, 3) = -512, got " + s[0]);
        ZARN.vdPowx(1, new double[] {Double.NaN}, 0, 0.0, d, 0);
        check(d[0] == 1.0, "vdPowx(NaN, 0) = 1, got " + d[0]);
        ZARN.vdPowx(1, new double[] {10}, 0, 400.0, d, 0);
        check(d[0] == Double.POSITIVE_INFINITY, "vdPowx(10, 400) = +inf, got " + d[0]);
        ZARN.vsPowx(1, new float[] {0f}, 0, -0.5f, s, 0);
        check(s[0] == Float.POSITIVE_INFINITY, "vsPowx(0, -0.5) = +inf, got " + s[0]);
        ZARN.vsPowx(1, new float[] {-4f}, 0, 0.5000001f, s, 0);
        check(Float.isNaN(s[0]), "vsPowx(-4, 0.5000001) = NaN, got " + s[0]);
        // b = 1 copies bits: a signalling NaN stays as it was.
        float[] sn = {Float.intBitsToFloat(0x7FA00001)};
        ZARN.vsPowx(1, sn, 0, 1f, s, 0);
        check(Float.floatToRawIntBits(s[0]) == 0x7FA00001, "vsPowx(sNaN, 1) copies the bits");
    }

    public static void main(String[] args) {
        for (Func f : FUNCS) offsetsAndInPlace(f);
        specials();
        if (failures != 0) {
            System.out.println(failures + " failures");
            System.exit(1);
        }
        System.out.println("ZarnRootsPowTest: all checks passed");
    }
}
