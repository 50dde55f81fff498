import com.velgo.analytics.quarn.zarn.ZARN;

import java.io.BufferedReader;
import java.io.IOException;
import java.io.InputStreamReader;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.NoSuchFileException;
import java.nio.file.AccessDeniedException;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.util.ArrayList;
import java.util.List;
import java.util.Random;
import java.util.zip.GZIPInputStream;

/**
 * Trains a small classifier of 8x8 handwritten digits twice, once through
 * the ZARN class (matrix products, tanh, exp, axpy, scal in libjzarn) and
 * once in plain Java loops, with the same seed, data order and arithmetic
 * order of the updates, and prints loss, test accuracy and time of both per
 * epoch, then the speed-up.
 *
 * Network: 64 inputs (pixels scaled to [0, 1]) -> 128 tanh -> 10 softmax,
 * cross-entropy loss, mini-batch SGD with momentum.
 *
 * Data: a gzip-compressed CSV file, one image per line: 64 pixel values and
 * the digit (0 to 9) as the last column.  Bad input ends the program with a
 * message naming the file (and line) and exit status 2.
 *
 *   java -Djava.library.path=LIB -cp zarn.jar:zarn-digits.jar DigitsNet [options] digits.csv.gz
 *   options: --epochs N (default 30)  --min-accuracy PERCENT (default 95)
 *            --threads N (libjzarn's threads; default 1, as the plain Java
 *            version has one: the matrices of a batch are small)
 */
public final class DigitsNet {
    static final int IN = 64, HID = 128, OUT = 10, BATCH = 64;
    static final float LEARNING_RATE = 0.1f, MOMENTUM = 0.9f;
    static final long SEED = 20261217L;

    /** Bad input: message printed, exit status 2. */
    static final class BadInput extends Exception {
        BadInput(String message) { super(message); }
    }

    /** The images as a column-major 64 x n matrix (one image per column) and their labels. */
    static final class Data {
        final float[] x;
        final int[] label;
        final int n;
        Data(float[] x, int[] label) { this.x = x; this.label = label; this.n = label.length; }
    }

    // ------------------------------------------------------------ reading

    static Data read(String file) throws BadInput {
        Path path = Paths.get(file);
        List<float[]> rows = new ArrayList<>();
        List<Integer> labels = new ArrayList<>();
        try (BufferedReader in = new BufferedReader(new InputStreamReader(
                new GZIPInputStream(Files.newInputStream(path)), StandardCharsets.US_ASCII))) {
            String line;
            int lineNo = 0;
            while ((line = in.readLine()) != null) {
                ++lineNo;
                if (line.isBlank()) continue;
                String[] cols = line.split(",", -1);
                if (cols.length != IN + 1)
                    throw new BadInput(file + ":" + lineNo + ": " + cols.length + " columns, expected " + (IN + 1)
                                       + " (64 pixels and the digit)");
                float[] row = new float[IN];
                for (int i = 0; i < IN; ++i) {
                    double v = number(cols[i], file, lineNo, i + 1);
                    if (v < 0 || v > 16)
                        throw new BadInput(file + ":" + lineNo + ": column " + (i + 1) + ": pixel value " + cols[i].trim()
                                           + " outside 0 to 16");
                    row[i] = (float) (v / 16.0);
                }
                double d = number(cols[IN], file, lineNo, IN + 1);
                if (d != Math.rint(d) || d < 0 || d > 9)
                    throw new BadInput(file + ":" + lineNo + ": column " + (IN + 1) + ": digit " + cols[IN].trim()
                                       + " is not one of 0 to 9");
                rows.add(row);
                labels.add((int) d);
            }
        } catch (NoSuchFileException e) {
            throw new BadInput(file + ": no such file");
        } catch (AccessDeniedException e) {
            throw new BadInput(file + ": permission denied");
        } catch (IOException e) {
            throw new BadInput(file + ": cannot be read as gzip-compressed CSV: " + e.getMessage());
        }
        if (rows.size() < 20) throw new BadInput(file + ": " + rows.size() + " images, at least 20 needed");
        float[] x = new float[rows.size() * IN];
        int[] label = new int[rows.size()];
        for (int s = 0; s < rows.size(); ++s) {
            System.arraycopy(rows.get(s), 0, x, s * IN, IN);
            label[s] = labels.get(s);
        }
        return new Data(x, label);
    }

    static double number(String text, String file, int lineNo, int col) throws BadInput {
        String t = text.trim();
        try {
            double v = Double.parseDouble(t);
            if (!Double.isFinite(v)) throw new NumberFormatException();
            return v;
        } catch (NumberFormatException e) {
            throw new BadInput(file + ":" + lineNo + ": column " + col + ": '" + t + "' is not a number");
        }
    }

    /** Shuffles with the fixed seed and splits off about 1/6 of the images (297 of 1,797) for testing. */
    static Data[] split(Data all) {
        int[] order = new int[all.n];
        for (int i = 0; i < all.n; ++i) order[i] = i;
        Random r = new Random(SEED);
        for (int i = all.n - 1; i > 0; --i) {
            int j = r.nextInt(i + 1), t = order[i];
            order[i] = order[j];
            order[j] = t;
        }
        int train = (int) Math.round(all.n * 1500.0 / 1797.0);
        return new Data[] {subset(all, order, 0, train), subset(all, order, train, all.n)};
    }

    static Data subset(Data all, int[] order, int from, int to) {
        float[] x = new float[(to - from) * IN];
        int[] label = new int[to - from];
        for (int s = from; s < to; ++s) {
            System.arraycopy(all.x, order[s] * IN, x, (s - from) * IN, IN);
            label[s - from] = all.label[order[s]];
        }
        return new Data(x, label);
    }

    // ------------------------------------------------------------ the network

    /** Weights (column-major), biases and their momentum. */
    static final class Params {
        final float[] w1 = new float[HID * IN], b1 = new float[HID], w2 = new float[OUT * HID], b2 = new float[OUT];
        final float[] vw1 = new float[HID * IN], vb1 = new float[HID], vw2 = new float[OUT * HID], vb2 = new float[OUT];
        Params(long seed) {
            Random r = new Random(seed);
            float a1 = (float) Math.sqrt(6.0 / (IN + HID)), a2 = (float) Math.sqrt(6.0 / (HID + OUT));
            for (int i = 0; i < w1.length; ++i) w1[i] = (2 * r.nextFloat() - 1) * a1;
            for (int i = 0; i < w2.length; ++i) w2[i] = (2 * r.nextFloat() - 1) * a2;
        }
    }

    /** One implementation of the passes: forward gives the loss sum and the
     *  number of correct predictions of a batch; backward updates. */
    interface Net {
        String name();
        /** Forward pass over images [from, from+b) of d; fills the hidden and output activations. */
        double forward(Data d, int from, int b, int[] correct);
        /** Backward pass and update after a forward pass of the same batch. */
        void backward(Data d, int from, int b);
    }

    /** Work arrays for batches of up to cap images. */
    static class Work {
        final float[] z1, h, p, dz2, dh, dz1, t1, t2, ones, gw1, gb1, gw2, gb2;
        Work(int cap) {
            z1 = new float[HID * cap]; h = new float[HID * cap]; p = new float[OUT * cap];
            dz2 = new float[OUT * cap]; dh = new float[HID * cap]; dz1 = new float[HID * cap];
            t1 = new float[HID * cap]; t2 = new float[HID * cap]; ones = new float[cap];
            java.util.Arrays.fill(ones, 1f);
            gw1 = new float[HID * IN]; gb1 = new float[HID]; gw2 = new float[OUT * HID]; gb2 = new float[OUT];
        }
    }

    /** Softmax of each column of the OUT x b logits in p (exponentials already
     *  taken of logits less their column maximum), loss and correct count. */
    static double softmaxLoss(float[] p, int[] label, int from, int b, int[] correct) {
        double loss = 0;
        for (int s = 0; s < b; ++s) {
            float sum = 0;
            for (int o = 0; o < OUT; ++o) sum += p[s * OUT + o];
            int best = 0;
            for (int o = 0; o < OUT; ++o) {
                p[s * OUT + o] /= sum;
                if (p[s * OUT + o] > p[s * OUT + best]) best = o;
            }
            int y = label[from + s];
            loss -= Math.log(Math.max(p[s * OUT + y], 1e-30f));
            if (best == y) ++correct[0];
        }
        return loss;
    }

    /** Subtracts each column's maximum from the OUT x b logits. */
    static void shiftByMax(float[] z, int b) {
        for (int s = 0; s < b; ++s) {
            float m = z[s * OUT];
            for (int o = 1; o < OUT; ++o) m = Math.max(m, z[s * OUT + o]);
            for (int o = 0; o < OUT; ++o) z[s * OUT + o] -= m;
        }
    }

    /** dZ2 = (P - Y) / b. */
    static void outputGradient(float[] p, float[] dz2, int[] label, int from, int b) {
        float inv = 1f / b;
        for (int s = 0; s < b; ++s)
            for (int o = 0; o < OUT; ++o)
                dz2[s * OUT + o] = (p[s * OUT + o] - (label[from + s] == o ? 1f : 0f)) * inv;
    }

    /** Through libjzarn: every product, activation and update is one ZARN call. */
    static final class ZarnNet implements Net {
        final Params q;
        final Work w;
        ZarnNet(Params q, int cap) { this.q = q; this.w = new Work(cap); }
        public String name() { return "zarn"; }

        public double forward(Data d, int from, int b, int[] correct) {
            // Z1 = W1 X + b1 (the bias as the rank-1 product b1 * ones^T), H = tanh(Z1)
            java.util.Arrays.fill(w.z1, 0, HID * b, 0f);
            ZARN.vsger(HID, b, 1f, q.b1, 0, 1, w.ones, 0, 1, w.z1, 0, HID);
            ZARN.vsgemm('N', 'N', HID, b, IN, 1f, q.w1, 0, HID, d.x, from * IN, IN, 1f, w.z1, 0, HID);
            ZARN.vsTanh(HID * b, w.z1, 0, w.h, 0);
            // Z2 = W2 H + b2, P = softmax(Z2)
            java.util.Arrays.fill(w.p, 0, OUT * b, 0f);
            ZARN.vsger(OUT, b, 1f, q.b2, 0, 1, w.ones, 0, 1, w.p, 0, OUT);
            ZARN.vsgemm('N', 'N', OUT, b, HID, 1f, q.w2, 0, OUT, w.h, 0, HID, 1f, w.p, 0, OUT);
            shiftByMax(w.p, b);
            ZARN.vsExp(OUT * b, w.p, 0, w.p, 0);
            return softmaxLoss(w.p, d.label, from, b, correct);
        }

        public void backward(Data d, int from, int b) {
            outputGradient(w.p, w.dz2, d.label, from, b);
            // dW2 = dZ2 H^T, db2 = dZ2 ones, dH = W2^T dZ2
            ZARN.vsgemm('N', 'T', OUT, HID, b, 1f, w.dz2, 0, OUT, w.h, 0, HID, 0f, w.gw2, 0, OUT);
            ZARN.vsgemv('N', OUT, b, 1f, w.dz2, 0, OUT, w.ones, 0, 1, 0f, w.gb2, 0, 1);
            ZARN.vsgemm('T', 'N', HID, b, OUT, 1f, q.w2, 0, OUT, w.dz2, 0, OUT, 0f, w.dh, 0, HID);
            // dZ1 = dH - dH * H * H
            int n = HID * b;
            ZARN.vsMul(n, w.h, 0, w.h, 0, w.t1, 0);
            ZARN.vsMul(n, w.dh, 0, w.t1, 0, w.t2, 0);
            ZARN.vsSub(n, w.dh, 0, w.t2, 0, w.dz1, 0);
            // dW1 = dZ1 X^T, db1 = dZ1 ones
            ZARN.vsgemm('N', 'T', HID, IN, b, 1f, w.dz1, 0, HID, d.x, from * IN, IN, 0f, w.gw1, 0, HID);
            ZARN.vsgemv('N', HID, b, 1f, w.dz1, 0, HID, w.ones, 0, 1, 0f, w.gb1, 0, 1);
            // v = momentum v - rate g; p = p + v
            step(q.w1, q.vw1, w.gw1);
            step(q.b1, q.vb1, w.gb1);
            step(q.w2, q.vw2, w.gw2);
            step(q.b2, q.vb2, w.gb2);
        }

        static void step(float[] p, float[] v, float[] g) {
            ZARN.vsscal(p.length, MOMENTUM, v, 0, 1);
            ZARN.vsaxpy(p.length, -LEARNING_RATE, g, 0, 1, v, 0, 1);
            ZARN.vsaxpy(p.length, 1f, v, 0, 1, p, 0, 1);
        }
    }

    /** The same passes in plain Java loops. */
    static final class JavaNet implements Net {
        final Params q;
        final Work w;
        JavaNet(Params q, int cap) { this.q = q; this.w = new Work(cap); }
        public String name() { return "java"; }

        /** C (m x n) = beta C + A B with A m x k, B k x n, all column-major; ta/tb: transposed storage. */
        static void gemm(boolean ta, boolean tb, int m, int n, int k, float[] a, int aOff, int lda, float[] b,
                         int bOff, int ldb, float beta, float[] c, int ldc) {
            for (int j = 0; j < n; ++j) {
                for (int i = 0; i < m; ++i) c[j * ldc + i] = beta == 0f ? 0f : beta * c[j * ldc + i];
                for (int l = 0; l < k; ++l) {
                    float blj = tb ? b[bOff + l * ldb + j] : b[bOff + j * ldb + l];
                    if (!ta) {
                        for (int i = 0; i < m; ++i) c[j * ldc + i] += a[aOff + l * lda + i] * blj;
                    } else {
                        for (int i = 0; i < m; ++i) c[j * ldc + i] += a[aOff + i * lda + l] * blj;
                    }
                }
            }
        }

        public double forward(Data d, int from, int b, int[] correct) {
            for (int s = 0; s < b; ++s) System.arraycopy(q.b1, 0, w.z1, s * HID, HID);
            gemm(false, false, HID, b, IN, q.w1, 0, HID, d.x, from * IN, IN, 1f, w.z1, HID);
            for (int i = 0; i < HID * b; ++i) w.h[i] = (float) Math.tanh(w.z1[i]);
            for (int s = 0; s < b; ++s) System.arraycopy(q.b2, 0, w.p, s * OUT, OUT);
            gemm(false, false, OUT, b, HID, q.w2, 0, OUT, w.h, 0, HID, 1f, w.p, OUT);
            shiftByMax(w.p, b);
            for (int i = 0; i < OUT * b; ++i) w.p[i] = (float) Math.exp(w.p[i]);
            return softmaxLoss(w.p, d.label, from, b, correct);
        }

        public void backward(Data d, int from, int b) {
            outputGradient(w.p, w.dz2, d.label, from, b);
            gemm(false, true, OUT, HID, b, w.dz2, 0, OUT, w.h, 0, HID, 0f, w.gw2, OUT);
            rowSums(w.dz2, OUT, b, w.gb2);
            gemm(true, false, HID, b, OUT, q.w2, 0, OUT, w.dz2, 0, OUT, 0f, w.dh, HID);
            for (int i = 0; i < HID * b; ++i) w.dz1[i] = w.dh[i] - w.dh[i] * (w.h[i] * w.h[i]);
            gemm(false, true, HID, IN, b, w.dz1, 0, HID, d.x, from * IN, IN, 0f, w.gw1, HID);
            rowSums(w.dz1, HID, b, w.gb1);
            step(q.w1, q.vw1, w.gw1);
            step(q.b1, q.vb1, w.gb1);
            step(q.w2, q.vw2, w.gw2);
            step(q.b2, q.vb2, w.gb2);
        }

        static void rowSums(float[] a, int m, int n, float[] out) {
            java.util.Arrays.fill(out, 0f);
            for (int j = 0; j < n; ++j)
                for (int i = 0; i < m; ++i) out[i] += a[j * m + i];
        }

        static void step(float[] p, float[] v, float[] g) {
            for (int i = 0; i < p.length; ++i) {
                v[i] = MOMENTUM * v[i] - LEARNING_RATE * g[i];
                p[i] += v[i];
            }
        }
    }

    // ------------------------------------------------------------ training

    /** One epoch of training; returns the mean training loss. */
    static double trainEpoch(Net net, Data train) {
        double loss = 0;
        int[] correct = {0};
        for (int from = 0; from < train.n; from += BATCH) {
            int b = Math.min(BATCH, train.n - from);
            loss += net.forward(train, from, b, correct);
            net.backward(train, from, b);
        }
        return loss / train.n;
    }

    /** Test accuracy in per cent. */
    static double accuracy(Net net, Data test) {
        int[] correct = {0};
        for (int from = 0; from < test.n; from += BATCH) net.forward(test, from, Math.min(BATCH, test.n - from), correct);
        return 100.0 * correct[0] / test.n;
    }

    public static void main(String[] args) {
        int epochs = 30, threads = 1;
        double minAccuracy = 95.0;
        String file = null;
        try {
            for (int i = 0; i < args.length; ++i) {
                if (args[i].equals("--epochs") && i + 1 < args.length) epochs = Integer.parseInt(args[++i]);
                else if (args[i].equals("--min-accuracy") && i + 1 < args.length) minAccuracy = Double.parseDouble(args[++i]);
                else if (args[i].equals("--threads") && i + 1 < args.length) threads = Integer.parseInt(args[++i]);
                else if (args[i].startsWith("--") || file != null) throw new IllegalArgumentException(args[i]);
                else file = args[i];
            }
            if (file == null || epochs < 1 || threads < 1) throw new IllegalArgumentException("");
        } catch (IllegalArgumentException e) {
            System.err.println("usage: DigitsNet [--epochs N] [--min-accuracy PERCENT] [--threads N] digits.csv.gz");
            System.exit(2);
        }
        Data[] parts;
        try {
            parts = split(read(file));
        } catch (BadInput e) {
            System.err.println("DigitsNet: " + e.getMessage());
            System.exit(2);
            return;
        }
        Data train = parts[0], test = parts[1];
        System.out.printf("digits: %d training and %d test images of 8x8 pixels, 10 classes (%s)%n", train.n, test.n, file);
        System.out.printf("network 64 -> %d tanh -> 10 softmax, cross-entropy, SGD batch %d, rate %.2f, momentum %.1f, seed %d%n",
                          HID, BATCH, LEARNING_RATE, MOMENTUM, SEED);
        ZARN.setNumThreads(threads);
        System.out.printf("libjzarn threads: %d; plain Java: 1%n", threads);
        int cap = BATCH;
        Net[] nets = {new ZarnNet(new Params(SEED), cap), new JavaNet(new Params(SEED), cap)};
        long[] total = new long[2];
        double[] acc = new double[2];
        System.out.printf("%5s  %10s %8s %9s  %10s %8s %9s%n", "epoch", "zarn loss", "test %", "ms", "java loss",
                          "test %", "ms");
        for (int e = 1; e <= epochs; ++e) {
            double[] loss = new double[2];
            long[] ns = new long[2];
            // The two alternate epoch by epoch, so that both see the same load.
            for (int k = 0; k < 2; ++k) {
                long t0 = System.nanoTime();
                loss[k] = trainEpoch(nets[k], train);
                ns[k] = System.nanoTime() - t0;
                total[k] += ns[k];
                acc[k] = accuracy(nets[k], test);
            }
            System.out.printf("%5d  %10.4f %8.2f %9.1f  %10.4f %8.2f %9.1f%n", e, loss[0], acc[0], ns[0] / 1e6, loss[1],
                              acc[1], ns[1] / 1e6);
        }
        System.out.printf("training time: zarn %.1f ms, java %.1f ms: speed-up %.2fx%n", total[0] / 1e6, total[1] / 1e6,
                          (double) total[1] / total[0]);
        boolean ok = acc[0] >= minAccuracy && acc[1] >= minAccuracy && Math.abs(acc[0] - acc[1]) <= 1.0;
        System.out.printf("test accuracy: zarn %.2f %%, java %.2f %% (at least %.1f %% each, within 1 point of each other): %s%n",
                          acc[0], acc[1], minAccuracy, ok ? "OK" : "FAIL");
        System.exit(ok ? 0 : 1);
    }
}
