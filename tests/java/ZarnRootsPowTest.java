import com.velgo.analytics.quarn.zarn.ZARN;

/**
 * ZARN's square root, hyperbolic tangent and power methods in a real JVM:
 * results against java.lang.StrictMath within two ulps (the library's
 * default accuracy is within one ulp of the exact result, StrictMath within
 * one), with offsets, in place, on a long vector, and their special values.
 */
public final class ZarnRootsPowTest extends ZarnVecSupport {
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
        for (Func f : FUNCS) offsetsAndInPlace(f, 11);
        specials();
        finish("ZarnRootsPowTest");
    }
}
