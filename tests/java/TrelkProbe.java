/**
 * Test access to the stand-in quantization runtime: its record of the calling
 * thread's last call of each runtime function, and the words of the
 * descriptors it fills.
 */
final class TrelkProbe {
    static {
        System.loadLibrary("trelk_rt_probe");
    }

    private TrelkProbe() {}

    // Runtime functions, as the record indexes them.
    static final int CONV_KERNEL_DESC_INIT = 0;
    static final int CONV_KERNEL_INIT = 1;
    static final int CONV_KERNEL_LOAD_FROM_MODEL = 2;
    static final int CONV_DATA_DESC_INIT = 3;
    static final int CONV_DATA_INIT = 4;
    static final int CONV_KERNEL_SUM_DESC_INIT = 5;
    static final int CONV_KERNEL_SUM_INIT = 6;
    static final int FC_KERNEL_DESC_INIT = 7;
    static final int FC_KERNEL_LOAD_FROM_MODEL = 8;
    static final int FC_DATA_DESC_INIT = 9;
    static final int FC_DATA_INIT = 10;
    static final int MIX_PRECISION_GEMM = 11;
    static final int FREE_QUANTIZED_TENSOR = 12;
    static final int MANUAL_RUNTIME_LOAD_LIB = 13;
    static final int FN_COUNT = 14;

    /** Forgets this thread's records and disarms the stamp. */
    static native void reset();

    /** While armed, every array a runtime call of this thread receives gets value in its first word. */
    static native void stamp(boolean armed, int value);

    /** Descriptors made and not yet released, over all threads. */
    static native long liveDescriptors();

    static native long count(int fn);

    static native long desc(int fn);

    /** 64-bit integer arguments of the last call, in parameter order. */
    static native long[] longs(int fn);

    /** The 32-bit integer argument of the last call. */
    static native int int32(int fn);

    static native int floatBits(int fn);

    /** The first 32-bit word at each array address of the last call, in parameter order. */
    static native int[] firstWords(int fn);

    static native byte[] path(int fn);

    static native int result(int fn);

    static native long word(long desc, int n);

    static native void setWord(long desc, int n, long value);
}
