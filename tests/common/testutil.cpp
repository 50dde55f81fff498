// Shared helpers of the native tests.
#include "testutil.h"
