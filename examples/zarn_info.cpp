// zarn-info: report of the library's view of this machine.
#include <cstdio>
int main() { std::puts("zarn-info"); return 0; }
