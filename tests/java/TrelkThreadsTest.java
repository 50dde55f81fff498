import com.velgo.analytics.quarn.trelk.Trelk;

import java.util.ArrayList;
import java.util.List;
import java.util.concurrent.CountDownLatch;
import java.util.concurrent.atomic.AtomicInteger;

/**
 * Many Java threads drive the Trelk bridge at once, each with its own
 * descriptors and arrays, and each checks through the runtime's per-thread
 * record that its calls carried its own arguments.
 */
public final class TrelkThreadsTest {
    private static final int THREADS = 16;
    private static final int ROUNDS = 500;

    private static final AtomicInteger failures = new AtomicInteger();

    private static void check(boolean ok, String what) {
        if (!ok && failures.incrementAndGet() <= 20) System.out.println("FAIL: " + what);
    }

    private static void run(int t) {
        for (int r = 0; r < ROUNDS; r++) {
            String who = "thread " + t + " round " + r;
            int tag = t * 100000 + r;
            TrelkProbe.reset();
            long kd = Trelk.ConvKernelDescInit(tag, 2, 3, tag + 1);
            long dd = Trelk.FCDataDescInit(tag, -tag);
            check(kd != 0 && dd != 0, who + ": descriptors");
            check(TrelkProbe.desc(TrelkProbe.CONV_KERNEL_DESC_INIT) == kd
                  && TrelkProbe.desc(TrelkProbe.FC_DATA_DESC_INIT) == dd, who + ": own descriptor records");

            float[] src = new float[16];
            for (int i = 0; i < src.length; i++) src[i] = tag + i;
            int off = r % src.length;
            float f = (float) tag / 7f;
            Trelk.ConvKernelInit(kd, src, off, tag, -tag, t, r, f, -tag);
            long[] l = TrelkProbe.longs(TrelkProbe.CONV_KERNEL_INIT);
            check(l.length == 4 && l[0] == tag && l[1] == -tag && l[2] == t && l[3] == r, who + ": integers");
            check(TrelkProbe.int32(TrelkProbe.CONV_KERNEL_INIT) == -tag, who + ": 32-bit integer");
            check(TrelkProbe.floatBits(TrelkProbe.CONV_KERNEL_INIT) == Float.floatToRawIntBits(f), who + ": float");
            check(TrelkProbe.firstWords(TrelkProbe.CONV_KERNEL_INIT)[0] == Float.floatToRawIntBits(tag + off),
                  who + ": offset address");
            Trelk.FCDataInit(dd, src, 0, t, r, f, tag);

            float[] out = new float[4];
            float[] y = new float[] {tag, tag + 1};
            float[] z = new float[] {-tag, -tag - 1};
            Trelk.MixPrecisionGEMM(t, kd, dd, out, r % 4, y, 1, z, 0, 1, 2, 3, 4, f);
            long[] g = TrelkProbe.longs(TrelkProbe.MIX_PRECISION_GEMM);
            check(g[2] == tag + 1 && g[3] == 0 && g[5] == 3 && g[7] == tag && g[12] == tag + 1 && g[13] == 0,
                  who + ": descriptor words of this thread's descriptors");
            check(TrelkProbe.int32(TrelkProbe.MIX_PRECISION_GEMM) == t, who + ": mode");
            int[] w = TrelkProbe.firstWords(TrelkProbe.MIX_PRECISION_GEMM);
            check(w[1] == Float.floatToRawIntBits(tag + 1) && w[2] == Float.floatToRawIntBits(-tag),
                  who + ": y and z addresses");
            check(out[r % 4] == f, who + ": result");
            check(TrelkProbe.floatBits(TrelkProbe.MIX_PRECISION_GEMM) == Float.floatToRawIntBits(f), who + ": float");

            String lib = (r & 1) == 0 ? "libm.so.6" : "/nonexistent/thread" + t + "/lib.so";
            int st = Trelk.loadRuntime(lib);
            check(st == ((r & 1) == 0 ? 0 : -1) && TrelkProbe.result(TrelkProbe.MANUAL_RUNTIME_LOAD_LIB) == st
                  && new String(TrelkProbe.path(TrelkProbe.MANUAL_RUNTIME_LOAD_LIB)).equals(lib),
                  who + ": loadRuntime of this thread's path");

            Trelk.FreeMemory(kd);
            check(TrelkProbe.desc(TrelkProbe.FREE_QUANTIZED_TENSOR) == kd, who + ": free kernel");
            Trelk.FreeMemory(dd);
            check(TrelkProbe.desc(TrelkProbe.FREE_QUANTIZED_TENSOR) == dd, who + ": free data");
            check(TrelkProbe.count(TrelkProbe.FREE_QUANTIZED_TENSOR) == 2, who + ": two frees on this thread");
        }
    }

    public static void main(String[] args) throws Exception {
        long live = TrelkProbe.liveDescriptors();
        CountDownLatch start = new CountDownLatch(1);
        List<Thread> threads = new ArrayList<>();
        for (int t = 0; t < THREADS; t++) {
            final int id = t;
            Thread th = new Thread(() -> {
                try {
                    start.await();
                    run(id);
                } catch (Throwable e) {
                    check(false, "thread " + id + " threw " + e);
                }
            });
            threads.add(th);
            th.start();
        }
        start.countDown();
        for (Thread th : threads) th.join();
        check(TrelkProbe.liveDescriptors() == live, "every descriptor released");
        int n = failures.get();
        System.out.println(n == 0 ? "TrelkThreadsTest: all passed" : "TrelkThreadsTest: " + n + " failures");
        System.exit(n == 0 ? 0 : 1);
    }
}
