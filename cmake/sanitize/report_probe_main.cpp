// Runs one fault of report_probe_lib.cpp, named by the first argument
// ("free" or "overflow"); compiled as the test programs are.
#include <climits>
#include <cstdio>
#include <cstring>

int probeDamageAfterFree(int hull);
int probeAddHull(int hull, int repair);

__attribute__((noinline)) int probeRun(const char* fault, int hull) {
    if (std::strcmp(fault, "free") == 0) return probeDamageAfterFree(hull);  // reported here: calls the read
    return probeAddHull(hull, INT_MAX);  // reported here: calls the sum
}

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: qel_sanitizer_probe free|overflow\n");
        return 2;
    }
    std::printf("%d\n", probeRun(argv[1], argc));
    return 0;
}
