#!/usr/bin/env python3
"""Coefficients of Q in ln(1 + r) = r - r^2/2 + r^3 Q(r) for |r| <= A, for the
logarithm and log1p kernels (vor/ln/ln_method.h).

  fit_ln_poly.py                      single HA: A = 1/3, degree 8, float
  fit_ln_poly.py --double A DEG       double, |r| <= A, Q of degree DEG

Near-minimax in the relative error of ln(1 + r): weighted least squares on
Chebyshev nodes with Lawson's reweighting; the coefficients are rounded to
the target precision one at a time, the later ones refitted after each
rounding.  Prints the coefficients (lowest degree first) and the largest
error of the rounded polynomial (exact arithmetic) in ulps of the result.
Needs mpmath."""
import struct, sys, mpmath as mp
mp.mp.prec = 128
if len(sys.argv) > 1 and sys.argv[1] == '--double':
    A = mp.mpf(sys.argv[2]); DEG = int(sys.argv[3]); MANT = 52
    def rnd(x): return float(x)
else:
    A = mp.mpf(1)/3; DEG = 8; MANT = 23
    def rnd(x): return struct.unpack('f', struct.pack('f', float(x)))[0]
N = 200
nodes = [A*mp.cos(mp.pi*(i+0.5)/N) for i in range(N)]
def qx(r): return (mp.log(1+r) - r + r*r/2)/r**3
Q = [qx(r) for r in nodes]
W = [r**3/mp.log(1+r) for r in nodes]   # relative-error weight
def fit(fixed, lw):
    k = len(fixed)
    rows=[]; rhs=[]
    for r, q, w, l in zip(nodes, Q, W, lw):
        s = mp.sqrt(l)
        rest = q - sum(c*r**i for i, c in enumerate(fixed))
        rows.append([s*w*r**i for i in range(k, DEG+1)]); rhs.append(s*w*rest)
    M = mp.matrix(rows); b = mp.matrix(rhs)
    return mp.lu_solve(M.T*M, M.T*b)
def lawson(fixed, it=20):
    lw = [mp.mpf(1)/N]*N
    for _ in range(it):
        sol = fit(fixed, lw)
        k = len(fixed)
        errs = []
        for r, q, w in zip(nodes, Q, W):
            v = sum(c*r**i for i, c in enumerate(fixed)) + sum(sol[i]*r**(k+i) for i in range(DEG+1-k))
            errs.append(abs(w*(v-q)))
        tot = sum(l*e for l, e in zip(lw, errs))
        lw = [l*e/tot for l, e in zip(lw, errs)]
    return sol
coeffs=[]
while len(coeffs) <= DEG:
    coeffs.append(rnd(lawson(coeffs)[0]))
worst=0
for i in range(-6000,6001):
    r = A*i/6000
    if r == 0: continue
    q=0
    for c in reversed(coeffs): q=q*r+c
    ex=mp.log(1+r); ulp=mp.mpf(2)**(mp.floor(mp.log(abs(ex),2))-MANT)
    worst=max(worst, abs(r-r*r/2+r**3*q-ex)/ulp)
for i, c in enumerate(coeffs):
    print("q%d = %s" % (i, float.hex(c)))
print("max error %.4f ulp" % worst)
