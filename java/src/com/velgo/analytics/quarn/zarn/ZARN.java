package com.velgo.analytics.quarn.zarn;

/** Native math layer: vector math, BLAS and runtime controls. */
public final class ZARN {
    private ZARN() {}
}
