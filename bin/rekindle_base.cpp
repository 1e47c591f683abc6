// rekindle_base: restarts, starts, stops, reloads, checks or reports the
// status of one service; installed under many names.
#include <cstdio>

int main(int, char**) {
    std::fputs("rekindle_base: not built yet\n", stderr);
    return 255;
}
