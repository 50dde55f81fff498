import com.velgo.analytics.quarn.zarn.ZARN;

/**
 * ZARN's exponential and logarithm methods in a real JVM: results against
 * java.lang.StrictMath within two ulps (the library's default accuracy is
 * within one ulp of the exact result, StrictMath within one), with offsets,
 * in place, on a long vector, and their special values.
 */
public final class ZarnExpLogTest extends ZarnVecSupport {
    static final Func[] FUNCS = {
        new Func("Exp", ZARN::vsExp, ZARN::vdExp, StrictMath::exp, -80, 80),
        new Func("Ln", ZARN::vsLn, ZARN::vdLn, StrictMath::log, 1e-30, 1e30),
        new Func("Log1p", ZARN::vsLog1p, ZARN::vdLog1p, StrictMath::log1p, -0.99, 1e6),
    };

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
        for (Func f : FUNCS) offsetsAndInPlace(f, 7);
        specials();
        finish("ZarnExpLogTest");
    }
}
