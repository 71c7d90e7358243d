#include <cstdio>

int main() {
    std::fprintf(stderr, "quillmoor-harvest: the headless harvest is not ready yet.\n");
    return 1;
}
