/*
 * vor_funcs.h - the list of public vector functions, one line each, by
 * shape: X(Name, UPPER, lower).  The entry points (six spellings in two
 * precisions), the Java bridge and the tests are generated from it.
 *
 * A new function gets its entry points, Java methods and test cases from
 * its line here, added once its kernel tables are complete (the steps are in
 * vor/common/kernel_defs.h).
 */
#ifndef ZARN_VOR_FUNCS_H
#define ZARN_VOR_FUNCS_H

/* One input, one output: f(n, a, y). */
#define ZARN_VOR_FUNCS_1I(X)                                                                                           \
    X(Abs, ABS, abs)                                                                                                   \
    X(Sqrt, SQRT, sqrt)                                                                                                \
    X(Exp, EXP, exp)                                                                                                   \
    X(Ln, LN, ln)                                                                                                      \
    X(Tanh, TANH, tanh)                                                                                                \
    X(Log1p, LOG1P, log1p)

/* Two inputs, one output: f(n, a, b, y). */
#define ZARN_VOR_FUNCS_2I(X)                                                                                           \
    X(Add, ADD, add)                                                                                                   \
    X(Sub, SUB, sub)                                                                                                   \
    X(Mul, MUL, mul)                                                                                                   \
    X(Div, DIV, div)

/* Input and scalar exponent: f(n, a, b, y), b by value (by pointer in the
 * underscore spellings); the kernel takes (n, a, y, b). */
#define ZARN_VOR_FUNCS_POWX(X) X(Powx, POWX, powx)

#endif /* ZARN_VOR_FUNCS_H */
