import com.velgo.analytics.quarn.zarn.ZARN;

/**
 * The runtime controls of ZARN in a real JVM: the OpenMP team size seen from Java,
 * the library's thread count and dynamic setting after setNumThreads, and the
 * OpenMP block time and wait policy.
 */
public final class ZarnControlsTest {
    private static int failures;

    private static void check(boolean ok, String what) {
        if (!ok) {
            failures++;
            System.out.println("FAIL: " + what);
        }
    }

    public static void main(String[] args) {
        // Outside any parallel region the team has one thread.
        check(ZARN.getNumThreads() == 1, "getNumThreads from Java");
        ZARN.setNumThreads(4);
        check(ZarnProbe.dynamic() == 0, "dynamic adjustment after setNumThreads: " + ZarnProbe.dynamic());
        check(ZarnProbe.maxThreads() == 4, "library thread count after setNumThreads(4): " + ZarnProbe.maxThreads());
        check(ZarnProbe.vorMaxThreads() == 4, "vector thread count after setNumThreads(4): " + ZarnProbe.vorMaxThreads());
        check(ZARN.getNumThreads() == 1, "getNumThreads whatever setNumThreads set");
        ZARN.setNumThreads(2);
        check(ZarnProbe.maxThreads() == 2, "library thread count after setNumThreads(2)");

        // Block time and wait policy take effect for later regions.  Unknown
        // policies are ignored (the OpenMP runtime would end the process).
        ZARN.setBlockTime(0);
        ZARN.waitPolicy(2);
        ZARN.waitPolicy(3);
        ZARN.waitPolicy(0);
        ZARN.waitPolicy(99);
        ZARN.setBlockTime(200);
        if (failures != 0) {
            System.out.println(failures + " failure(s)");
            System.exit(1);
        }
        System.out.println("ZarnControlsTest: all passed");
    }
}
