import com.velgo.analytics.quarn.zarn.ZARN;

/**
 * The runtime controls of ZARN in a real JVM: the fast memory manager switch
 * before the library's first memory use, the OpenMP team size seen from Java,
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
        // First thing in this JVM: the memory settings have not been read yet.
        check(ZARN.disableFastMM() == 1, "disableFastMM before the first memory use");
        check(ZarnProbe.fastMMDisabled() == 1, "the fast memory manager is off");
        ZarnProbe.useMemory();
        check(ZARN.disableFastMM() == 0, "disableFastMM after the settings were read");

        // Outside any parallel region the team has one thread.
        check(ZARN.getNumThreads() == 1, "getNumThreads from Java");
        ZARN.setNumThreads(4);
        check(ZarnProbe.dynamic() == 0, "dynamic adjustment after setNumThreads: " + ZarnProbe.dynamic());
        check(ZarnProbe.maxThreads() == 4, "library thread count after setNumThreads(4): " + ZarnProbe.maxThreads());
        check(ZarnProbe.vorMaxThreads() == 4, "vector thread count after setNumThreads(4): " + ZarnProbe.vorMaxThreads());
        check(ZARN.getNumThreads() == 1, "getNumThreads whatever setNumThreads set");
        ZARN.setNumThreads(2);
        check(ZarnProbe.maxThreads() == 2, "library thread count after setNumThreads(2)");

        // Block time and wait policy take effect for later regions; a vector
        // call that opens one still computes.  Unknown policies are ignored
        // (the OpenMP runtime would end the process).
        ZARN.setBlockTime(0);
        ZARN.waitPolicy(2);
        ZARN.waitPolicy(3);
        ZARN.waitPolicy(0);
        ZARN.waitPolicy(99);
        ZARN.setBlockTime(200);
        int n = 100000;
        float[] a = new float[n], y = new float[n];
        for (int i = 0; i < n; i++) a[i] = -i;
        ZARN.vsAbs(n, a, 0, y, 0);
        boolean ok = true;
        for (int i = 0; i < n; i++) ok &= y[i] == i;
        check(ok, "vsAbs after the controls");

        if (failures != 0) {
            System.out.println(failures + " failure(s)");
            System.exit(1);
        }
        System.out.println("ZarnControlsTest: all passed");
    }
}
