import com.velgo.analytics.quarn.zarn.ZARN;

/** A user's Java program against the installed jar and library. */
public class UseZarn {
    public static void main(String[] args) {
        float[] a = {1, 2, 3, 4}, b = {5, 6, 7, 8}, c = new float[4];
        ZARN.vsgemm('N', 'N', 2, 2, 2, 1f, a, 0, 2, b, 0, 2, 0f, c, 0, 2);
        float[] want = {23, 34, 31, 46};
        for (int i = 0; i < 4; ++i)
            if (c[i] != want[i]) { System.out.println("vsgemm: c[" + i + "] = " + c[i]); System.exit(1); }
        float[] x = {0f, 1f}, y = new float[2];
        ZARN.vsExp(2, x, 0, y, 0);
        if (y[0] != 1f || Math.abs(y[1] - (float) Math.E) > 1e-6f) { System.out.println("vsExp: " + y[1]); System.exit(1); }
        System.out.println("installed zarn from Java OK");
    }
}
