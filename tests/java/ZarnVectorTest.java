import com.velgo.analytics.quarn.zarn.ZARN;

import java.util.ArrayList;
import java.util.List;
import java.util.Random;
import java.util.concurrent.atomic.AtomicInteger;

/**
 * The vector methods of ZARN in a real JVM: offsets, in-place arrays, n = 0,
 * negative n, null arrays, ranges outside an array, long vectors (split over
 * threads inside the native call), and many Java threads at once.  Each
 * result is judged by the bound of the kernel column the library runs.
 */
public final class ZarnVectorTest {
    private static final AtomicInteger failures = new AtomicInteger();

    private static void check(boolean ok, String what) {
        if (!ok) {
            failures.incrementAndGet();
            System.out.println("FAIL: " + what);
        }
    }

    /** One bridged method, float and double: its Java call and its reference. */
    interface FloatCall {
        void run(int n, float[] a, int ao, float[] b, int bo, float[] y, int yo);
    }

    interface DoubleCall {
        void run(int n, double[] a, int ao, double[] b, int bo, double[] y, int yo);
    }

    interface FloatRef {
        float of(float a, float b);
    }

    interface DoubleRef {
        double of(double a, double b);
    }

    static final class Method {
        final String name;
        final boolean twoInputs;
        final FloatCall s;
        final DoubleCall d;
        final FloatRef sref;
        final DoubleRef dref;
        final int ulps;  // largest distance from the IEEE result, in ulps

        Method(String name, boolean twoInputs, FloatCall s, DoubleCall d, FloatRef sref, DoubleRef dref, int ulps) {
            this.name = name;
            this.twoInputs = twoInputs;
            this.s = s;
            this.d = d;
            this.sref = sref;
            this.dref = dref;
            this.ulps = ulps;
        }
    }

    /** The vector kernel column of this process, as the library reports it. */
    static final int COLUMN = ZarnProbe.vorColumn();
    static final int COLUMN_Z0 = 9;

    // The bridged methods: one line each.  One-input methods ignore b.  In
    // the default (HA) class Add, Sub, Mul and Abs are exact on every column;
    // division is correctly rounded except on the AVX-512 column, whose
    // method is within 1 ulp.
    static final Method[] METHODS = {
        new Method("Add", true, ZARN::vsAdd, ZARN::vdAdd, (a, b) -> a + b, (a, b) -> a + b, 0),
        new Method("Sub", true, ZARN::vsSub, ZARN::vdSub, (a, b) -> a - b, (a, b) -> a - b, 0),
        new Method("Mul", true, ZARN::vsMul, ZARN::vdMul, (a, b) -> a * b, (a, b) -> a * b, 0),
        new Method("Div", true, ZARN::vsDiv, ZARN::vdDiv, (a, b) -> a / b, (a, b) -> a / b,
                   COLUMN == COLUMN_Z0 ? 1 : 0),
        new Method("Abs", false, (n, a, ao, b, bo, y, yo) -> ZARN.vsAbs(n, a, ao, y, yo),
                   (n, a, ao, b, bo, y, yo) -> ZARN.vdAbs(n, a, ao, y, yo), (a, b) -> Math.abs(a),
                   (a, b) -> Math.abs(a), 0),
    };

    /** y within ulps of want, counted along the ordered floats (0: the same bits). */
    static boolean near(float y, float want, int ulps) {
        int a = Float.floatToIntBits(y), b = Float.floatToIntBits(want);
        if (a == b) return true;
        if (ulps == 0 || Float.isNaN(y) || Float.isNaN(want) || (a < 0) != (b < 0)) return false;
        return Math.abs((long) a - b) <= ulps;
    }

    static boolean near(double y, double want, int ulps) {
        long a = Double.doubleToLongBits(y), b = Double.doubleToLongBits(want);
        if (a == b) return true;
        if (ulps == 0 || Double.isNaN(y) || Double.isNaN(want) || (a < 0) != (b < 0)) return false;
        return Math.abs(a - b) <= ulps;
    }

    static float[] floats(int n, long seed) {
        Random r = new Random(seed);
        float[] v = new float[n];
        for (int i = 0; i < n; i++) v[i] = (r.nextFloat() - 0.5f) * 2000f + 0.25f;
        return v;
    }

    static double[] doubles(int n, long seed) {
        Random r = new Random(seed);
        double[] v = new double[n];
        for (int i = 0; i < n; i++) v[i] = (r.nextDouble() - 0.5) * 2000 + 0.25;
        return v;
    }

    /** Runs m on n elements at the given offsets and checks y inside and outside the range. */
    static boolean checkFloat(Method m, int n, int ao, int bo, int yo, int len) {
        float[] a = floats(len, 1), b = floats(len, 2), y = new float[len];
        java.util.Arrays.fill(y, -7f);
        m.s.run(n, a, ao, b, bo, y, yo);
        for (int i = 0; i < len; i++) {
            boolean inside = i >= yo && i < yo + n;
            float want = inside ? m.sref.of(a[ao + i - yo], b[bo + i - yo]) : -7f;
            if (!near(y[i], want, inside ? m.ulps : 0)) {
                check(false, "vs" + m.name + " n=" + n + " offsets " + ao + "," + bo + "," + yo + ": y[" + i + "]="
                        + y[i] + " want " + want);
                return false;
            }
        }
        return true;
    }

    static boolean checkDouble(Method m, int n, int ao, int bo, int yo, int len) {
        double[] a = doubles(len, 3), b = doubles(len, 4), y = new double[len];
        java.util.Arrays.fill(y, -7);
        m.d.run(n, a, ao, b, bo, y, yo);
        for (int i = 0; i < len; i++) {
            boolean inside = i >= yo && i < yo + n;
            double want = inside ? m.dref.of(a[ao + i - yo], b[bo + i - yo]) : -7;
            if (!near(y[i], want, inside ? m.ulps : 0)) {
                check(false, "vd" + m.name + " n=" + n + " offsets " + ao + "," + bo + "," + yo + ": y[" + i + "]="
                        + y[i] + " want " + want);
                return false;
            }
        }
        return true;
    }

    static void offsets() {
        for (Method m : METHODS) {
            // a[2..4] and b[0..2] into y[5..7]
            checkFloat(m, 3, 2, 0, 5, 10);
            checkDouble(m, 3, 2, 0, 5, 10);
            // Long vectors: split over the library's threads inside the call.
            checkFloat(m, 100000, 3, 1, 2, 100005);
            checkDouble(m, 100000, 1, 4, 3, 100005);
            checkFloat(m, 99, 0, 0, 0, 99);
            checkDouble(m, 1, 0, 0, 0, 1);
        }
    }

    static boolean allNear(float[] y, float[] want, int ulps) {
        for (int i = 0; i < y.length; i++)
            if (!near(y[i], want[i], ulps)) return false;
        return true;
    }

    static boolean allNear(double[] y, double[] want, int ulps) {
        for (int i = 0; i < y.length; i++)
            if (!near(y[i], want[i], ulps)) return false;
        return true;
    }

    static void inPlace() {
        for (Method m : METHODS) {
            float[] a = floats(1000, 5), b = floats(1000, 6), ref = new float[1000];
            for (int i = 0; i < 1000; i++) ref[i] = m.sref.of(a[i], b[i]);
            m.s.run(1000, a, 0, b, 0, a, 0);
            check(allNear(a, ref, m.ulps), "vs" + m.name + " in place, y = a");
            double[] da = doubles(300, 7), db = doubles(300, 8), dref = new double[300];
            for (int i = 0; i < 300; i++) dref[i] = m.dref.of(da[i + 0], db[i]);
            if (m.twoInputs) {
                m.d.run(300, da, 0, db, 0, db, 0);
                check(allNear(db, dref, m.ulps), "vd" + m.name + " in place, y = b");
            } else {
                m.d.run(300, da, 0, da, 0, da, 0);
                check(allNear(da, dref, m.ulps), "vd" + m.name + " in place, y = a");
            }
        }
    }

    /** n = 0, negative n and null arrays: reported by the library, nothing written, no exception. */
    static void badSizesAndNulls() {
        for (Method m : METHODS) {
            float[] a = floats(8, 9), b = floats(8, 10), y = new float[8];
            java.util.Arrays.fill(y, 3f);
            float[] untouched = y.clone();

            ZarnProbe.setErrStatus(55);
            m.s.run(0, a, 0, b, 0, y, 0);
            check(java.util.Arrays.equals(y, untouched), "vs" + m.name + " n = 0 wrote y");
            check(ZarnProbe.errStatus() == 55, "vs" + m.name + " n = 0 changed the status");
            m.s.run(0, null, 0, null, 0, null, 0);
            check(ZarnProbe.errStatus() == 55, "vs" + m.name + " n = 0 with null arrays changed the status");

            m.s.run(-4, a, 0, b, 0, y, 0);
            check(java.util.Arrays.equals(y, untouched), "vs" + m.name + " negative n wrote y");
            check(ZarnProbe.errStatus() == -1, "vs" + m.name + " negative n: status " + ZarnProbe.errStatus());
            // A negative n with offsets outside the arrays is still only a bad size.
            m.s.run(-4, a, 100, b, -3, y, 50);
            check(ZarnProbe.errStatus() == -1, "vs" + m.name + " negative n, wild offsets");

            m.s.run(4, a, 0, b, 0, null, 0);
            check(ZarnProbe.errStatus() == -2, "vs" + m.name + " null y: status " + ZarnProbe.errStatus());
            m.s.run(4, null, 0, b, 0, y, 0);
            check(ZarnProbe.errStatus() == -2, "vs" + m.name + " null a");
            check(java.util.Arrays.equals(y, untouched), "vs" + m.name + " null a wrote y");
            // A null array with an offset outside another array: the null is what is reported.
            m.s.run(4, null, 0, b, 100, y, 0);
            check(ZarnProbe.errStatus() == -2, "vs" + m.name + " null a, wild offset");

            double[] da = doubles(8, 11), dy = new double[8];
            m.d.run(-1, da, 0, da, 0, dy, 0);
            check(ZarnProbe.errStatus() == -1, "vd" + m.name + " negative n");
            m.d.run(3, da, 0, da, 0, null, 0);
            check(ZarnProbe.errStatus() == -2, "vd" + m.name + " null y");
            ZarnProbe.setErrStatus(0);
        }
    }

    /** Ranges that reach outside an array raise ArrayIndexOutOfBoundsException and compute nothing. */
    static void outOfBounds() {
        int[][] cases = {
            // n, aOffset, bOffset, yOffset (arrays of 10 elements)
            {3, 8, 0, 0}, {3, 0, 8, 0}, {3, 0, 0, 8}, {1, -1, 0, 0}, {2, 0, 0, -1},
            {11, 0, 0, 0}, {Integer.MAX_VALUE, 1, 1, 1}, {5, Integer.MAX_VALUE, 0, 0},
        };
        for (Method m : METHODS) {
            for (int[] c : cases) {
                if (!m.twoInputs && c[2] != 0) continue;  // b is not an argument
                float[] a = floats(10, 12), b = floats(10, 13), y = new float[10];
                boolean thrown = false;
                try {
                    m.s.run(c[0], a, c[1], b, c[2], y, c[3]);
                } catch (ArrayIndexOutOfBoundsException e) {
                    thrown = true;
                }
                check(thrown, "vs" + m.name + " n=" + c[0] + " offsets " + c[1] + "," + c[2] + "," + c[3]
                        + " did not throw");
                for (float v : y) check(v == 0f, "vs" + m.name + " out of bounds call wrote y");
                double[] da = doubles(10, 14), dy = new double[10];
                thrown = false;
                try {
                    m.d.run(c[0], da, c[1], da, c[2], dy, c[3]);
                } catch (ArrayIndexOutOfBoundsException e) {
                    thrown = true;
                }
                check(thrown, "vd" + m.name + " out of bounds did not throw");
            }
            // The last element exactly: fine.
            check(checkFloat(m, 3, 7, 7, 7, 10), "vs" + m.name + " range ending at the last element");
        }
    }

    /**
     * Short arrays go through copies: NaNs of any payload at the ends of a
     * range (among them the bits the bridge marks its buffers with) are
     * data like any other, and the elements between them are computed.
     */
    static void nanPayloadsAtTheEnds() {
        int[] fbits = {0x7fa5c3e1, 0x7fc00000, 0xffa5c3e1, 0x7f800001};
        for (int bits : fbits) {
            float nan = Float.intBitsToFloat(bits);
            float[] a = floats(6, 21), b = floats(6, 22), y = new float[6];
            a[1] = a[4] = nan;
            b[0] = b[3] = nan;
            java.util.Arrays.fill(y, -7f);
            ZARN.vsAbs(4, a, 1, y, 2);
            check(Float.isNaN(y[2]) && Float.isNaN(y[5]), "vsAbs NaN " + Integer.toHexString(bits));
            check(y[3] == Math.abs(a[2]) && y[4] == Math.abs(a[3]) && y[0] == -7f && y[1] == -7f,
                  "vsAbs between NaNs " + Integer.toHexString(bits));
            ZARN.vsAdd(4, a, 2, b, 0, y, 0);
            check(Float.isNaN(y[0]) && Float.isNaN(y[2]) && Float.isNaN(y[3]) && y[1] == a[3] + b[1],
                  "vsAdd NaN " + Integer.toHexString(bits));
        }
        long[] dbits = {0x7ff4a5c3e1d2b7f1L, 0x7ff8000000000000L, 0xfff4a5c3e1d2b7f1L};
        for (long bits : dbits) {
            double nan = Double.longBitsToDouble(bits);
            double[] a = doubles(6, 23), y = new double[6];
            a[0] = a[3] = nan;
            ZARN.vdAbs(4, a, 0, y, 1);
            check(Double.isNaN(y[1]) && Double.isNaN(y[4]) && y[2] == Math.abs(a[1]) && y[3] == Math.abs(a[2])
                  && y[0] == 0 && y[5] == 0, "vdAbs NaN " + Long.toHexString(bits));
        }
    }

    /** Many Java threads at once, each checking its own results and its own status. */
    static void manyThreads() throws InterruptedException {
        List<Thread> threads = new ArrayList<>();
        for (int t = 0; t < 16; t++) {
            final int id = t;
            Thread th = new Thread(() -> {
                for (int it = 0; it < 60; it++) {
                    Method m = METHODS[(id + it) % METHODS.length];
                    int n = (it % 3 == 0) ? 20000 : (it % 3 == 1 ? 150 : 37);
                    if (!checkFloat(m, n, id % 3, 1, 2, n + 4)) return;
                    if (!checkDouble(m, n, 1, id % 2, 0, n + 4)) return;
                    // The status belongs to this thread alone.
                    if (id % 2 == 0) {
                        m.s.run(-1, null, 0, null, 0, null, 0);
                        check(ZarnProbe.errStatus() == -1, "thread " + id + " lost its status");
                        ZarnProbe.setErrStatus(0);
                    } else {
                        check(ZarnProbe.errStatus() == 0, "thread " + id + " sees another thread's status");
                    }
                }
            });
            threads.add(th);
            th.start();
        }
        for (Thread th : threads) th.join();
    }

    public static void main(String[] args) throws Exception {
        // Dynamic adjustment off: every vector of 100 elements or more is
        // split over 4 threads, so the calls open parallel regions while
        // their arrays are pinned (also from many Java threads at once).
        ZARN.setNumThreads(4);
        System.out.println("ZarnVectorTest: vector column " + COLUMN);
        offsets();
        inPlace();
        badSizesAndNulls();
        outOfBounds();
        nanPayloadsAtTheEnds();
        manyThreads();
        if (failures.get() != 0) {
            System.out.println(failures.get() + " failure(s)");
            System.exit(1);
        }
        System.out.println("ZarnVectorTest: all passed");
    }
}
