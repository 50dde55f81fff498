import com.velgo.analytics.quarn.zarn.ZARN;

import java.lang.management.ManagementFactory;
import java.lang.management.ThreadMXBean;
import java.util.Arrays;

/**
 * What the Java bridge adds to a call: each operation timed from Java
 * through the ZARN class and from C (a small JNI helper runs the same
 * calls on the same arrays in a C loop), alternating, on one thread; the
 * bridge is the difference.  Best of several rounds of medians.  Both sides
 * count the thread's CPU time, not the wall clock, so that time the thread
 * spends descheduled on a busy machine is not counted.
 *
 *   java -Djava.library.path=build/lib -cp build/java/zarn.jar:build/bench/java/zarn-callbench.jar JniCallBench
 */
public final class JniCallBench {
    static { System.loadLibrary("zarn_callbench"); }

    /** Runs operation op reps times from C on the given arrays; ns per call. */
    static native double cCall(int op, int reps, float[] a, float[] b, float[] c);

    /** An empty native method with the arguments of a vector call: the JVM's own transition. */
    static native void empty(int n, float[] a, int aOffset, float[] y, int yOffset);

    /** Runs JNI function op reps times from C (see call_bench_native.cpp); ns per call. */
    static native double jniCost(int op, int reps, float[] a, float[] y);

    static final String[] JNI_NAMES = {"GetArrayLength", "GetFloatArrayRegion 16", "GetFloatArrayRegion 256",
        "GetFloatArrayRegion 1024", "SetFloatArrayRegion 16", "SetFloatArrayRegion 256", "SetFloatArrayRegion 1024",
        "Get+ReleasePrimitiveArrayCritical", "ExceptionCheck", "native vsExp n=16 called from C",
        "native vsAdd n=16 called from C", "native vsgemm 16^3 called from C"};

    static final String[] NAMES = {"vsExp n=16", "vsTanh n=16", "vsAdd n=16", "vsgemm 16x16x16", "vsExp n=1M"};
    static final double[] GOALS = {50, 50, 50, 100, Double.NaN};
    static final int[] REPS = {200000, 200000, 200000, 50000, 40};

    static void javaCall(int op, float[] a, float[] b, float[] c) {
        switch (op) {
            case 0: ZARN.vsExp(16, a, 0, c, 0); break;
            case 1: ZARN.vsTanh(16, a, 0, c, 0); break;
            case 2: ZARN.vsAdd(16, a, 0, b, 0, c, 0); break;
            case 3: ZARN.vsgemm('N', 'N', 16, 16, 16, 1f, a, 0, 16, b, 0, 16, 0f, c, 0, 16); break;
            default: ZARN.vsExp(1 << 20, a, 0, c, 0); break;
        }
    }

    static final ThreadMXBean THREADS = ManagementFactory.getThreadMXBean();

    static double javaNanos(int op, int reps, float[] a, float[] b, float[] c) {
        long t0 = THREADS.getCurrentThreadCpuTime();
        for (int i = 0; i < reps; ++i) javaCall(op, a, b, c);
        return (double) (THREADS.getCurrentThreadCpuTime() - t0) / reps;
    }

    static double median(double[] v) {
        double[] s = v.clone();
        Arrays.sort(s);
        return s[s.length / 2];
    }

    public static void main(String[] args) {
        ZARN.setNumThreads(1);
        int rounds = args.length > 0 ? Integer.parseInt(args[0]) : 5;
        System.out.printf("Java bridge cost, one thread, best of %d rounds of medians of 5 (ns per call)%n", rounds);
        boolean allOk = true;
        double emptyNative;
        double[] jni = new double[JNI_NAMES.length];
        {
            float[] a = new float[16];
            double best = Double.MAX_VALUE;
            for (int r = 0; r < rounds * 5; ++r) {
                long t0 = THREADS.getCurrentThreadCpuTime();
                for (int i = 0; i < 200000; ++i) empty(16, a, 0, a, 0);
                best = Math.min(best, (THREADS.getCurrentThreadCpuTime() - t0) / 200000.0);
            }
            emptyNative = best;
            System.out.printf("%-16s %10.1f%n", "empty native", best);
        }
        {
            float[] a = new float[1024], y = new float[1024];
            for (int op = 0; op < JNI_NAMES.length; ++op) {
                double best = Double.MAX_VALUE;
                for (int r = 0; r < rounds * 5; ++r) best = Math.min(best, jniCost(op, 100000, a, y));
                jni[op] = best;
                System.out.printf("  JNI %-34s %8.1f%n", JNI_NAMES[op], best);
            }
        }
        // The least any bridge can add to each call: the transition into the
        // native method plus the JNI functions the call cannot do without
        // (one region copy per short array, which also checks its range;
        // a length query and a pin + release per long one).
        double get16 = jni[1], set16 = jni[4], length = jni[0], pin = jni[7];
        double[] floor = {emptyNative + get16 + set16, emptyNative + get16 + set16,
                          emptyNative + 2 * get16 + set16, emptyNative + 3 * (length + pin), Double.NaN};
        System.out.printf("%-16s %10s %10s %10s %8s %8s%n", "call", "from C", "from Java", "bridge", "floor", "goal");
        for (int op = 0; op < NAMES.length; ++op) {
            int len = op == 4 ? 1 << 20 : 256;
            float[] a = new float[len], b = new float[len], c = new float[len];
            for (int i = 0; i < len; ++i) { a[i] = (i % 97) * 0.01f - 0.4f; b[i] = (i % 89) * 0.02f; }
            javaNanos(op, REPS[op], a, b, c);  // warm-up: the JIT compiles the loop
            cCall(op, REPS[op], a, b, c);
            double bestC = Double.MAX_VALUE, bestJ = Double.MAX_VALUE;
            for (int r = 0; r < rounds; ++r) {
                double[] tc = new double[5], tj = new double[5];
                for (int i = 0; i < 5; ++i) {
                    tc[i] = cCall(op, REPS[op], a, b, c);
                    tj[i] = javaNanos(op, REPS[op], a, b, c);
                }
                bestC = Math.min(bestC, median(tc));
                bestJ = Math.min(bestJ, median(tj));
            }
            double bridge = bestJ - bestC;
            String goal = Double.isNaN(GOALS[op]) ? "-" : String.format("<= %.0f", GOALS[op]);
            boolean ok = Double.isNaN(GOALS[op]) || bridge <= GOALS[op];
            allOk &= ok;
            System.out.printf("%-16s %10.1f %10.1f %10.1f %8s %8s %s%n", NAMES[op], bestC, bestJ, bridge,
                              Double.isNaN(floor[op]) ? "-" : String.format("%.1f", floor[op]), goal, ok ? "" : "over");
        }
        System.out.println(allOk ? "bridge within its goals" : "bridge over its goal");
    }
}
