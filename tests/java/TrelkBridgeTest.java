import com.velgo.analytics.quarn.trelk.Trelk;

import java.io.ByteArrayOutputStream;
import java.io.InputStream;
import java.nio.charset.StandardCharsets;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;

/**
 * The Trelk bridge in a real JVM: every native method is called and what it
 * handed the runtime is read back from the stand-in runtime's record of this
 * thread's calls (TrelkProbe).
 */
public final class TrelkBridgeTest {
    private static int failures;

    private static void check(boolean ok, String what) {
        if (!ok) {
            failures++;
            System.out.println("FAIL: " + what);
        }
    }

    private static void eq(long want, long got, String what) {
        check(want == got, what + ": want " + want + " (0x" + Long.toHexString(want) + "), got " + got
                + " (0x" + Long.toHexString(got) + ")");
    }

    private static void eq(long[] want, long[] got, String what) {
        check(Arrays.equals(want, got), what + ": want " + Arrays.toString(want) + ", got " + Arrays.toString(got));
    }

    private static void eq(int[] want, int[] got, String what) {
        check(Arrays.equals(want, got), what + ": want " + hex(want) + ", got " + hex(got));
    }

    private static String hex(int[] v) {
        if (v == null) return "null";
        StringBuilder s = new StringBuilder("[");
        for (int x : v) s.append(s.length() > 1 ? ", " : "").append(Integer.toHexString(x));
        return s.append(']').toString();
    }

    private static int bits(float f) {
        return Float.floatToRawIntBits(f);
    }

    /** n distinct values base, base + 1, ... */
    private static float[] ramp(int n, float base) {
        float[] a = new float[n];
        for (int i = 0; i < n; i++) a[i] = base + i;
        return a;
    }

    private static long[] widen(int... v) {
        long[] r = new long[v.length];
        for (int i = 0; i < v.length; i++) r[i] = v[i];
        return r;
    }

    // Float arguments with awkward bit patterns: signed zero, subnormal, a NaN payload.
    private static final float[] FLOATS = {
        1.25f, -0.0f, Float.MIN_VALUE, -Float.MAX_VALUE, Float.intBitsToFloat(0x7fc12345)
    };

    // Integer arguments whose widening to 64 bits must keep the sign.
    private static final int[] INTS = {-1, 2, Integer.MIN_VALUE, Integer.MAX_VALUE, -7, 0, 65536,
                                       -65536, 11, 12, 13, -14};

    // ---------------------------------------------------------------- descriptors

    interface DescMaker {
        long make(int[] a);
    }

    private static final class DescCase {
        final String name;
        final int fn;
        final int nargs;
        final DescMaker maker;
        final int argWordEnd;  // the stand-in keeps the arguments in words 1 .. nargs

        DescCase(String name, int fn, int nargs, DescMaker maker) {
            this.name = name;
            this.fn = fn;
            this.nargs = nargs;
            this.maker = maker;
            this.argWordEnd = nargs;
        }
    }

    private static final DescCase[] DESC_CASES = {
        new DescCase("ConvKernelDescInit", TrelkProbe.CONV_KERNEL_DESC_INIT, 4,
                     a -> Trelk.ConvKernelDescInit(a[0], a[1], a[2], a[3])),
        new DescCase("ConvDataDescInit", TrelkProbe.CONV_DATA_DESC_INIT, 12,
                     a -> Trelk.ConvDataDescInit(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], a[9],
                                                 a[10], a[11])),
        new DescCase("ConvKernelSumDescInit", TrelkProbe.CONV_KERNEL_SUM_DESC_INIT, 1,
                     a -> Trelk.ConvKernelSumDescInit(a[0])),
        new DescCase("FCKernelDescInit", TrelkProbe.FC_KERNEL_DESC_INIT, 2, a -> Trelk.FCKernelDescInit(a[0], a[1])),
        new DescCase("FCDataDescInit", TrelkProbe.FC_DATA_DESC_INIT, 2, a -> Trelk.FCDataDescInit(a[0], a[1])),
    };

    private static void descriptorMethods() {
        for (DescCase c : DESC_CASES) {
            TrelkProbe.reset();
            long live = TrelkProbe.liveDescriptors();
            int[] args = Arrays.copyOf(INTS, c.nargs);
            long h = c.maker.make(args);
            check(h != 0, c.name + " returns a descriptor");
            eq(1, TrelkProbe.count(c.fn), c.name + " calls the runtime once");
            eq(h, TrelkProbe.desc(c.fn), c.name + " hands the runtime the block it returns");
            eq(widen(args), TrelkProbe.longs(c.fn), c.name + " arguments widened to 64 bits");
            for (int w = 1; w <= c.argWordEnd; w++)
                eq(args[w - 1], TrelkProbe.word(h, w), c.name + " word " + w + " as the runtime filled it");
            eq(live + 1, TrelkProbe.liveDescriptors(), c.name + " made one descriptor");

            Trelk.FreeMemory(h);
            eq(1, TrelkProbe.count(TrelkProbe.FREE_QUANTIZED_TENSOR), "FreeMemory calls the runtime once");
            eq(h, TrelkProbe.desc(TrelkProbe.FREE_QUANTIZED_TENSOR), "FreeMemory forwards " + c.name + "'s block");
            eq(0, TrelkProbe.result(TrelkProbe.FREE_QUANTIZED_TENSOR), "the runtime knew the block");
            eq(live, TrelkProbe.liveDescriptors(), c.name + " descriptor released");
        }
        TrelkProbe.reset();
        Trelk.FreeMemory(0);
        eq(1, TrelkProbe.count(TrelkProbe.FREE_QUANTIZED_TENSOR), "FreeMemory(0) reaches the runtime");
        eq(0, TrelkProbe.desc(TrelkProbe.FREE_QUANTIZED_TENSOR), "FreeMemory(0) forwards 0");
    }

    // ---------------------------------------------------------------- calls with one offset array

    interface SrcCall {
        void run(long desc, float[] src, int off, float f, int e);
    }

    private static final class SrcCase {
        final String name;
        final int fn;
        final long[] longs;   // what the runtime must receive as 64-bit integers
        final boolean hasFloat;
        final SrcCall call;

        SrcCase(String name, int fn, long[] longs, boolean hasFloat, SrcCall call) {
            this.name = name;
            this.fn = fn;
            this.longs = longs;
            this.hasFloat = hasFloat;
            this.call = call;
        }
    }

    private static final int[] A = INTS;

    private static final SrcCase[] SRC_CASES = {
        new SrcCase("ConvKernelInit", TrelkProbe.CONV_KERNEL_INIT, widen(A[0], A[1], A[2], A[3]), true,
                    (d, s, o, f, e) -> Trelk.ConvKernelInit(d, s, o, A[0], A[1], A[2], A[3], f, e)),
        new SrcCase("ConvDataInit", TrelkProbe.CONV_DATA_INIT, widen(A), true,
                    (d, s, o, f, e) -> Trelk.ConvDataInit(d, s, o, A[0], A[1], A[2], A[3], A[4], A[5], A[6], A[7],
                                                          A[8], A[9], A[10], A[11], f, e)),
        new SrcCase("ConvKernelSumInit", TrelkProbe.CONV_KERNEL_SUM_INIT, widen(A[3], A[2], A[1], A[0]), false,
                    (d, s, o, f, e) -> Trelk.ConvKernelSumInit(d, s, o, A[3], A[2], A[1], A[0])),
        new SrcCase("FCDataInit", TrelkProbe.FC_DATA_INIT, widen(A[2], A[4]), true,
                    (d, s, o, f, e) -> Trelk.FCDataInit(d, s, o, A[2], A[4], f, e)),
    };

    private static long descFor(SrcCase c) {
        return c.fn == TrelkProbe.CONV_KERNEL_SUM_INIT ? Trelk.ConvKernelSumDescInit(3) : Trelk.FCDataDescInit(5, 6);
    }

    private static void srcMethods() {
        final int[] offsets = {0, 3, 7};
        final int[] es = {Integer.MIN_VALUE, -1, 0x7ffffffe};
        for (SrcCase c : SRC_CASES) {
            long desc = descFor(c);
            for (int oi = 0; oi < offsets.length; oi++) {
                int off = offsets[oi];
                for (float f : FLOATS) {
                    int e = es[oi];
                    String what = c.name + " off " + off + " f " + Integer.toHexString(bits(f));
                    TrelkProbe.reset();
                    float[] src = ramp(8, 100f);
                    c.call.run(desc, src, off, f, e);
                    eq(1, TrelkProbe.count(c.fn), what + ": one runtime call");
                    eq(desc, TrelkProbe.desc(c.fn), what + ": descriptor");
                    // The runtime found element off at the address it got: base + 4*off bytes.
                    eq(new int[] {bits(100f + off)}, TrelkProbe.firstWords(c.fn), what + ": array address");
                    eq(c.longs, TrelkProbe.longs(c.fn), what + ": integers");
                    if (c.hasFloat) {
                        eq(bits(f), TrelkProbe.floatBits(c.fn), what + ": float");
                        eq(e, TrelkProbe.int32(c.fn), what + ": 32-bit integer");
                    }
                    check(Arrays.equals(ramp(8, 100f), src), what + ": input left as it was");
                }
            }
            check(TrelkProbe.word(desc, 0) != 0, c.name + ": the runtime gave the descriptor its payload");
            Trelk.FreeMemory(desc);
        }
    }

    // ---------------------------------------------------------------- calls with three arrays

    private static void loadFromModel() {
        float[] w = ramp(5, 10f), x = ramp(5, 20f), y = ramp(5, 30f);
        int[] wantWords = {bits(10f), bits(20f), bits(30f)};
        for (int ignored : new int[] {0, 3, -1, Integer.MAX_VALUE}) {
            for (float f : FLOATS) {
                String what = "ConvKernelLoadFromModel ignored " + ignored;
                TrelkProbe.reset();
                long d = Trelk.ConvKernelDescInit(1, 2, 3, 4);
                Trelk.ConvKernelLoadFromModel(d, w, ignored, x, y, A[0], A[1], A[2], A[3], f, Integer.MIN_VALUE);
                int fn = TrelkProbe.CONV_KERNEL_LOAD_FROM_MODEL;
                eq(1, TrelkProbe.count(fn), what + ": one runtime call");
                eq(d, TrelkProbe.desc(fn), what + ": descriptor");
                eq(wantWords, TrelkProbe.firstWords(fn), what + ": unoffset addresses of w, x, y");
                eq(widen(A[0], A[1], A[2], A[3]), TrelkProbe.longs(fn), what + ": integers");
                eq(bits(f), TrelkProbe.floatBits(fn), what + ": float");
                eq(Integer.MIN_VALUE, TrelkProbe.int32(fn), what + ": 32-bit integer");
                Trelk.FreeMemory(d);

                what = "FCKernelLoadFromModel";
                d = Trelk.FCKernelDescInit(7, 8);
                Trelk.FCKernelLoadFromModel(d, w, x, y, A[2], A[3], f, -ignored);
                fn = TrelkProbe.FC_KERNEL_LOAD_FROM_MODEL;
                eq(1, TrelkProbe.count(fn), what + ": one runtime call");
                eq(d, TrelkProbe.desc(fn), what + ": descriptor");
                eq(wantWords, TrelkProbe.firstWords(fn), what + ": addresses of w, x, y");
                eq(widen(A[2], A[3]), TrelkProbe.longs(fn), what + ": integers");
                eq(bits(f), TrelkProbe.floatBits(fn), what + ": float");
                eq(-ignored, TrelkProbe.int32(fn), what + ": 32-bit integer");
                Trelk.FreeMemory(d);
            }
        }
    }

    // ---------------------------------------------------------------- the multiply

    private static void gemmCase(String what, long kd, long dd, int mode, float f) {
        float[] out = ramp(6, 0f), y = ramp(6, 40f), z = ramp(6, 80f);
        int outOff = 2, yOff = 5, zOff = 1;
        TrelkProbe.reset();
        Trelk.MixPrecisionGEMM(mode, kd, dd, out, outOff, y, yOff, z, zOff, A[0], A[2], A[3], A[4], f);
        int fn = TrelkProbe.MIX_PRECISION_GEMM;
        long[] want = {
            TrelkProbe.word(kd, 0), TrelkProbe.word(dd, 0), TrelkProbe.word(kd, 4), TrelkProbe.word(dd, 4),
            TrelkProbe.word(dd, 5), TrelkProbe.word(kd, 3), TrelkProbe.word(dd, 3), TrelkProbe.word(dd, 1),
            A[0], A[2], A[3], A[4],
            TrelkProbe.word(kd, 4) - TrelkProbe.word(kd, 8), TrelkProbe.word(dd, 4) - TrelkProbe.word(dd, 8)
        };
        eq(1, TrelkProbe.count(fn), what + ": one runtime call");
        eq(want, TrelkProbe.longs(fn), what + ": words and integers");
        eq(mode, TrelkProbe.int32(fn), what + ": mode");
        eq(bits(f), TrelkProbe.floatBits(fn), what + ": float");
        eq(new int[] {bits(outOff), bits(40f + yOff), bits(80f + zOff)}, TrelkProbe.firstWords(fn),
           what + ": offset addresses of out, y, z");
        float[] wantOut = ramp(6, 0f);
        wantOut[outOff] = f;
        check(Arrays.equals(wantOut, out) || (Float.isNaN(f) && bits(out[outOff]) == bits(f)),
              what + ": the result lands at out[outOff] only: " + Arrays.toString(out));
    }

    private static void mixPrecisionGemm() {
        long kd = Trelk.ConvKernelDescInit(10, 20, 30, 40);
        long dd = Trelk.ConvDataDescInit(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12);
        Trelk.ConvKernelInit(kd, ramp(4, 0f), 0, 1, 1, 1, 1, 1f, 0);
        Trelk.ConvDataInit(dd, ramp(4, 0f), 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1f, 0);
        check(TrelkProbe.word(kd, 0) != 0 && TrelkProbe.word(dd, 0) != 0
              && TrelkProbe.word(kd, 0) != TrelkProbe.word(dd, 0), "initialised descriptors own distinct payloads");

        // The words as the runtime filled them: k4 - k8 = 40, d4 - d8 = -4.
        for (float f : FLOATS) gemmCase("MixPrecisionGEMM runtime words", kd, dd, Integer.MIN_VALUE, f);
        eq(40, TrelkProbe.longs(TrelkProbe.MIX_PRECISION_GEMM)[12], "k4 - k8 of the filled kernel descriptor");
        eq(-4, TrelkProbe.longs(TrelkProbe.MIX_PRECISION_GEMM)[13], "d4 - d8 of the filled data descriptor");

        // Full 64-bit words; a difference that wraps; word 4 equal to word 8.
        long[][] words = {
            // k3, k4, k8, d1, d3, d4, d5, d8
            {0x123456789abcdef0L, Long.MIN_VALUE, 1L, 0x0102030405060708L, -3L, 0x7777777777777777L,
             0x5555aaaa5555aaaaL, 0x7777777777777777L},
            {-1L, 0x100000000L, 0x100000000L, 1L << 40, 1L << 41, -(1L << 42), 1L << 43, Long.MAX_VALUE},
        };
        for (long[] w : words) {
            TrelkProbe.setWord(kd, 3, w[0]);
            TrelkProbe.setWord(kd, 4, w[1]);
            TrelkProbe.setWord(kd, 8, w[2]);
            TrelkProbe.setWord(dd, 1, w[3]);
            TrelkProbe.setWord(dd, 3, w[4]);
            TrelkProbe.setWord(dd, 4, w[5]);
            TrelkProbe.setWord(dd, 5, w[6]);
            TrelkProbe.setWord(dd, 8, w[7]);
            gemmCase("MixPrecisionGEMM set words", kd, dd, 7, 2.5f);
        }
        TrelkProbe.setWord(kd, 8, TrelkProbe.word(kd, 4));
        TrelkProbe.setWord(dd, 8, TrelkProbe.word(dd, 4));
        gemmCase("MixPrecisionGEMM word 4 = word 8", kd, dd, 0, -0.0f);
        long[] got = TrelkProbe.longs(TrelkProbe.MIX_PRECISION_GEMM);
        eq(0, got[12], "k4 - k8 with equal words");
        eq(0, got[13], "d4 - d8 with equal words");

        Trelk.FreeMemory(kd);
        Trelk.FreeMemory(dd);
    }

    // ---------------------------------------------------------------- copy-back of every array

    private static void copyBack() {
        final int stamp = 0x4b1d2c3e;
        final float stamped = Float.intBitsToFloat(stamp);
        long d = Trelk.ConvKernelDescInit(1, 1, 1, 1);
        long dd = Trelk.ConvDataDescInit(1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1);
        for (SrcCase c : SRC_CASES) {
            TrelkProbe.reset();
            TrelkProbe.stamp(true, stamp);
            float[] src = ramp(8, 100f);
            long desc = descFor(c);
            c.call.run(desc, src, 3, 1f, 0);
            float[] want = ramp(8, 100f);
            want[3] = stamped;
            check(Arrays.equals(want, src), c.name + ": the array comes back with what the runtime wrote: "
                  + Arrays.toString(src));
            Trelk.FreeMemory(desc);
        }
        TrelkProbe.reset();
        TrelkProbe.stamp(true, stamp);
        float[] w = ramp(3, 10f), x = ramp(3, 20f), y = ramp(3, 30f);
        Trelk.ConvKernelLoadFromModel(d, w, 2, x, y, 1, 1, 1, 1, 1f, 0);
        check(w[0] == stamped && x[0] == stamped && y[0] == stamped && w[2] == 12f,
              "ConvKernelLoadFromModel: w, x, y come back with what the runtime wrote");
        w = ramp(3, 10f); x = ramp(3, 20f); y = ramp(3, 30f);
        Trelk.FCKernelLoadFromModel(d, w, x, y, 1, 1, 1f, 0);
        check(w[0] == stamped && x[0] == stamped && y[0] == stamped && w[1] == 11f,
              "FCKernelLoadFromModel: w, x, y come back with what the runtime wrote");
        float[] out = ramp(4, 0f);
        y = ramp(4, 40f);
        float[] z = ramp(4, 80f);
        Trelk.MixPrecisionGEMM(0, d, dd, out, 1, y, 2, z, 3, 1, 1, 1, 1, 9f);
        check(out[1] == 9f && y[2] == stamped && z[3] == stamped && y[1] == 41f && z[2] == 82f,
              "MixPrecisionGEMM: out, y, z come back with what the runtime wrote");
        TrelkProbe.reset();
        Trelk.FreeMemory(d);
        Trelk.FreeMemory(dd);
    }

    // ---------------------------------------------------------------- bad input

    private static void badInput() {
        long kd = Trelk.ConvKernelDescInit(1, 2, 3, 4);
        long dd = Trelk.ConvDataDescInit(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12);
        long sd = Trelk.ConvKernelSumDescInit(1);
        long fk = Trelk.FCKernelDescInit(1, 2);
        long fd = Trelk.FCDataDescInit(1, 2);
        float[] a = ramp(4, 1f);
        float[] n = null;
        List<Object[]> refused = new ArrayList<>();  // {name, fn, call}
        for (int off : new int[] {-1, 5, Integer.MIN_VALUE, Integer.MAX_VALUE}) {
            final int o = off;
            refused.add(new Object[] {"ConvKernelInit off " + o, TrelkProbe.CONV_KERNEL_INIT,
                (Runnable) () -> Trelk.ConvKernelInit(kd, a, o, 1, 1, 1, 1, 1f, 1)});
            refused.add(new Object[] {"ConvDataInit off " + o, TrelkProbe.CONV_DATA_INIT,
                (Runnable) () -> Trelk.ConvDataInit(dd, a, o, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1f, 1)});
            refused.add(new Object[] {"ConvKernelSumInit off " + o, TrelkProbe.CONV_KERNEL_SUM_INIT,
                (Runnable) () -> Trelk.ConvKernelSumInit(sd, a, o, 1, 1, 1, 1)});
            refused.add(new Object[] {"FCDataInit off " + o, TrelkProbe.FC_DATA_INIT,
                (Runnable) () -> Trelk.FCDataInit(fd, a, o, 1, 1, 1f, 1)});
            refused.add(new Object[] {"MixPrecisionGEMM outOff " + o, TrelkProbe.MIX_PRECISION_GEMM,
                (Runnable) () -> Trelk.MixPrecisionGEMM(0, kd, dd, a, o, a, 0, a, 0, 1, 1, 1, 1, 1f)});
            refused.add(new Object[] {"MixPrecisionGEMM yOff " + o, TrelkProbe.MIX_PRECISION_GEMM,
                (Runnable) () -> Trelk.MixPrecisionGEMM(0, kd, dd, a, 0, a, o, a, 0, 1, 1, 1, 1, 1f)});
            refused.add(new Object[] {"MixPrecisionGEMM zOff " + o, TrelkProbe.MIX_PRECISION_GEMM,
                (Runnable) () -> Trelk.MixPrecisionGEMM(0, kd, dd, a, 0, a, 0, a, o, 1, 1, 1, 1, 1f)});
        }
        Object[][] nulls = {
            {"ConvKernelInit null src", TrelkProbe.CONV_KERNEL_INIT,
                (Runnable) () -> Trelk.ConvKernelInit(kd, n, 0, 1, 1, 1, 1, 1f, 1)},
            {"ConvKernelInit desc 0", TrelkProbe.CONV_KERNEL_INIT,
                (Runnable) () -> Trelk.ConvKernelInit(0, a, 0, 1, 1, 1, 1, 1f, 1)},
            {"ConvKernelLoadFromModel null w", TrelkProbe.CONV_KERNEL_LOAD_FROM_MODEL,
                (Runnable) () -> Trelk.ConvKernelLoadFromModel(kd, n, 0, a, a, 1, 1, 1, 1, 1f, 1)},
            {"ConvKernelLoadFromModel null x", TrelkProbe.CONV_KERNEL_LOAD_FROM_MODEL,
                (Runnable) () -> Trelk.ConvKernelLoadFromModel(kd, a, 0, n, a, 1, 1, 1, 1, 1f, 1)},
            {"ConvKernelLoadFromModel null y", TrelkProbe.CONV_KERNEL_LOAD_FROM_MODEL,
                (Runnable) () -> Trelk.ConvKernelLoadFromModel(kd, a, 0, a, n, 1, 1, 1, 1, 1f, 1)},
            {"ConvKernelLoadFromModel desc 0", TrelkProbe.CONV_KERNEL_LOAD_FROM_MODEL,
                (Runnable) () -> Trelk.ConvKernelLoadFromModel(0, a, 0, a, a, 1, 1, 1, 1, 1f, 1)},
            {"ConvDataInit null src", TrelkProbe.CONV_DATA_INIT,
                (Runnable) () -> Trelk.ConvDataInit(dd, n, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1f, 1)},
            {"ConvDataInit desc 0", TrelkProbe.CONV_DATA_INIT,
                (Runnable) () -> Trelk.ConvDataInit(0, a, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1f, 1)},
            {"ConvKernelSumInit null src", TrelkProbe.CONV_KERNEL_SUM_INIT,
                (Runnable) () -> Trelk.ConvKernelSumInit(sd, n, 0, 1, 1, 1, 1)},
            {"ConvKernelSumInit desc 0", TrelkProbe.CONV_KERNEL_SUM_INIT,
                (Runnable) () -> Trelk.ConvKernelSumInit(0, a, 0, 1, 1, 1, 1)},
            {"MixPrecisionGEMM null out", TrelkProbe.MIX_PRECISION_GEMM,
                (Runnable) () -> Trelk.MixPrecisionGEMM(0, kd, dd, n, 0, a, 0, a, 0, 1, 1, 1, 1, 1f)},
            {"MixPrecisionGEMM null y", TrelkProbe.MIX_PRECISION_GEMM,
                (Runnable) () -> Trelk.MixPrecisionGEMM(0, kd, dd, a, 0, n, 0, a, 0, 1, 1, 1, 1, 1f)},
            {"MixPrecisionGEMM null z", TrelkProbe.MIX_PRECISION_GEMM,
                (Runnable) () -> Trelk.MixPrecisionGEMM(0, kd, dd, a, 0, a, 0, n, 0, 1, 1, 1, 1, 1f)},
            {"MixPrecisionGEMM kdesc 0", TrelkProbe.MIX_PRECISION_GEMM,
                (Runnable) () -> Trelk.MixPrecisionGEMM(0, 0, dd, a, 0, a, 0, a, 0, 1, 1, 1, 1, 1f)},
            {"MixPrecisionGEMM ddesc 0", TrelkProbe.MIX_PRECISION_GEMM,
                (Runnable) () -> Trelk.MixPrecisionGEMM(0, kd, 0, a, 0, a, 0, a, 0, 1, 1, 1, 1, 1f)},
            {"FCKernelLoadFromModel null w", TrelkProbe.FC_KERNEL_LOAD_FROM_MODEL,
                (Runnable) () -> Trelk.FCKernelLoadFromModel(fk, n, a, a, 1, 1, 1f, 1)},
            {"FCKernelLoadFromModel null x", TrelkProbe.FC_KERNEL_LOAD_FROM_MODEL,
                (Runnable) () -> Trelk.FCKernelLoadFromModel(fk, a, n, a, 1, 1, 1f, 1)},
            {"FCKernelLoadFromModel null y", TrelkProbe.FC_KERNEL_LOAD_FROM_MODEL,
                (Runnable) () -> Trelk.FCKernelLoadFromModel(fk, a, a, n, 1, 1, 1f, 1)},
            {"FCKernelLoadFromModel desc 0", TrelkProbe.FC_KERNEL_LOAD_FROM_MODEL,
                (Runnable) () -> Trelk.FCKernelLoadFromModel(0, a, a, a, 1, 1, 1f, 1)},
            {"FCDataInit null src", TrelkProbe.FC_DATA_INIT,
                (Runnable) () -> Trelk.FCDataInit(fd, n, 0, 1, 1, 1f, 1)},
            {"FCDataInit desc 0", TrelkProbe.FC_DATA_INIT, (Runnable) () -> Trelk.FCDataInit(0, a, 0, 1, 1, 1f, 1)},
            {"loadRuntime null", TrelkProbe.MANUAL_RUNTIME_LOAD_LIB, (Runnable) () -> Trelk.loadRuntime(null)},
        };
        refused.addAll(Arrays.asList(nulls));
        for (Object[] c : refused) {
            TrelkProbe.reset();
            ((Runnable) c[2]).run();
            eq(0, TrelkProbe.count((Integer) c[1]), c[0] + ": refused without reaching the runtime");
        }
        check(Arrays.equals(ramp(4, 1f), a), "refused calls leave the array alone");
        eq(-1, Trelk.loadRuntime(null), "loadRuntime(null) reports failure");

        // An offset equal to the length is the end of the array: handed on.
        TrelkProbe.reset();
        float[] big = ramp(8, 1f);
        Trelk.FCDataInit(fd, big, 7, 1, 1, 1f, 1);
        eq(new int[] {bits(8f)}, TrelkProbe.firstWords(TrelkProbe.FC_DATA_INIT), "the last element is reachable");

        for (long d : new long[] {kd, dd, sd, fk, fd}) Trelk.FreeMemory(d);
    }

    // ---------------------------------------------------------------- loadRuntime

    private static void loadRuntime() {
        Object[][] cases = {
            // path, bytes the runtime must receive (modified UTF-8), runtime status
            {"libm.so.6", "libm.so.6".getBytes(StandardCharsets.US_ASCII), 0},
            {"/nonexistent/zarn/libnothing.so", "/nonexistent/zarn/libnothing.so".getBytes(StandardCharsets.US_ASCII),
             -1},
            {"/nonexistent/\u00e9\u0000x.so",
             new byte[] {'/', 'n', 'o', 'n', 'e', 'x', 'i', 's', 't', 'e', 'n', 't', '/', (byte) 0xc3, (byte) 0xa9,
                         (byte) 0xc0, (byte) 0x80, 'x', '.', 's', 'o'}, -1},
            {"", new byte[0], null},
        };
        for (Object[] c : cases) {
            String path = (String) c[0];
            TrelkProbe.reset();
            int got = Trelk.loadRuntime(path);
            int fn = TrelkProbe.MANUAL_RUNTIME_LOAD_LIB;
            eq(1, TrelkProbe.count(fn), "loadRuntime(\"" + path + "\") calls the runtime once");
            check(Arrays.equals((byte[]) c[1], TrelkProbe.path(fn)), "loadRuntime(\"" + path
                  + "\") hands the runtime the path as given: " + Arrays.toString(TrelkProbe.path(fn)));
            eq(TrelkProbe.result(fn), got, "loadRuntime(\"" + path + "\") returns the runtime's status");
            if (c[2] != null) eq((Integer) c[2], got, "loadRuntime(\"" + path + "\") status");
        }
    }

    // ---------------------------------------------------------------- printHello

    /** printHello in a child JVM whose standard output is nothing else. */
    private static void printHello() throws Exception {
        String java = System.getProperty("java.home") + "/bin/java";
        ProcessBuilder pb = new ProcessBuilder(java, "-Xcheck:jni",
                "-Djava.library.path=" + System.getProperty("java.library.path"),
                "-cp", System.getProperty("java.class.path"), "TrelkBridgeTest", "hello");
        pb.redirectError(ProcessBuilder.Redirect.INHERIT);
        Process p = pb.start();
        ByteArrayOutputStream buf = new ByteArrayOutputStream();
        try (InputStream in = p.getInputStream()) {
            in.transferTo(buf);
        }
        eq(0, p.waitFor(), "printHello child exit status");
        String out = buf.toString(StandardCharsets.UTF_8);
        check(out.equals("Hello Trelk!"), "printHello prints exactly \"Hello Trelk!\": \"" + out + "\"");
    }

    public static void main(String[] args) throws Exception {
        if (args.length == 1 && args[0].equals("hello")) {
            Trelk.printHello();
            return;
        }
        long live = TrelkProbe.liveDescriptors();
        descriptorMethods();
        srcMethods();
        loadFromModel();
        mixPrecisionGemm();
        copyBack();
        badInput();
        loadRuntime();
        printHello();
        eq(live, TrelkProbe.liveDescriptors(), "every descriptor made was released");
        System.out.println(failures == 0 ? "TrelkBridgeTest: all passed" : "TrelkBridgeTest: " + failures + " failures");
        System.exit(failures == 0 ? 0 : 1);
    }
}
