package com.velgo.analytics.quarn.trelk;

/**
 * Quantized convolution and fully connected layers, computed by the native
 * quantization runtime.
 *
 * <p>The descriptor methods return a handle to a native descriptor (0 when
 * none could be made); it stays valid until it is passed to
 * {@link #FreeMemory}. Arrays are read (or, for the output of
 * {@link #MixPrecisionGEMM}, written) only during the call that receives
 * them; an element offset addresses 4-byte elements. A call with a null
 * array, an offset outside [0, length] or a 0 descriptor does nothing.
 */
public final class Trelk {
    static {
        System.loadLibrary("trelk");
    }

    private Trelk() {}

    /** Prints "Hello Trelk!" to the process's standard output. */
    public static native void printHello();

    public static native long ConvKernelDescInit(int a, int b, int c, int d);

    public static native void ConvKernelInit(long desc, float[] src, int off,
                                             int a, int b, int c, int d, float f, int e);

    /** The third parameter is accepted and not applied: all three arrays are read from element 0. */
    public static native void ConvKernelLoadFromModel(long desc, float[] w, int ignored, float[] x, float[] y,
                                                      int a, int b, int c, int d, float f, int e);

    public static native long ConvDataDescInit(int a1, int a2, int a3, int a4, int a5, int a6,
                                               int a7, int a8, int a9, int a10, int a11, int a12);

    public static native void ConvDataInit(long desc, float[] src, int off,
                                           int a1, int a2, int a3, int a4, int a5, int a6,
                                           int a7, int a8, int a9, int a10, int a11, int a12,
                                           float f, int e);

    public static native long ConvKernelSumDescInit(int a);

    public static native void ConvKernelSumInit(long desc, float[] src, int off, int a, int b, int c, int d);

    /** Mixed-precision multiply of the kernel descriptor and the data descriptor into out. */
    public static native void MixPrecisionGEMM(int mode, long kdesc, long ddesc,
                                               float[] out, int outOff, float[] y, int yOff,
                                               float[] z, int zOff, int a, int b, int c, int d, float f);

    /** Releases a descriptor; 0 is accepted. */
    public static native void FreeMemory(long desc);

    public static native long FCKernelDescInit(int a, int b);

    public static native void FCKernelLoadFromModel(long desc, float[] w, float[] x, float[] y,
                                                    int a, int b, float f, int e);

    public static native long FCDataDescInit(int a, int b);

    public static native void FCDataInit(long desc, float[] src, int off, int a, int b, float f, int e);

    /** Has the runtime load a library it depends on; returns the runtime's status (-1 for a null path). */
    public static native int loadRuntime(String path);
}
