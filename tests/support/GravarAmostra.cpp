// tessarine_amostra <image path>: writes the sample disk image.
#include <cstdio>
#include <string>

#include "Amostra.h"

// Takes exactly one argument, the image path, and leaves the writing to GravarAmostra; exits 0 on
// success, 1 when that fails, 2 on wrong usage.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: tessarine_amostra <image path>\n");
        return 2;
    }
    std::string erro;
    if (!tessarine::teste::GravarAmostra(argv[1], erro)) {
        std::fprintf(stderr, "tessarine_amostra: cannot write %s: %s\n", argv[1], erro.c_str());
        return 1;
    }
    return 0;
}
