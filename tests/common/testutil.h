// Shared helpers of the native tests.
#ifndef ZARN_TESTUTIL_H
#define ZARN_TESTUTIL_H
#endif
