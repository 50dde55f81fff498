/**
 * Test access to libjzarn state that the ZARN class does not show: the
 * calling thread's vector status and mode, the vector kernel column, the
 * thread settings and the memory manager.
 */
final class ZarnProbe {
    static {
        System.loadLibrary("zarn_probe");
    }

    private ZarnProbe() {}

    static native int errStatus();
    static native int setErrStatus(int s);
    static native int mode();
    static native int setMode(int m);
    /** The vector kernel column (processor index) in use: 7 is L9 (AVX2), 9 is Z0 (AVX-512). */
    static native int vorColumn();
    /** The library's thread count (all domains) and that of the vector domain. */
    static native int maxThreads();
    static native int vorMaxThreads();
    static native int dynamic();
    static native int fastMMDisabled();
    /** Takes a buffer from the library's memory manager and gives it back. */
    static native void useMemory();
}
