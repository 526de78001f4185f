/*
 * Passes error texts to the installed reporter, or prints them to standard error when none is set.
 */
#include "CaixaErro.h"

#include <cstdio>

namespace tessarine {

namespace {
TRelatorErro gRelator;
}

void MostrarErro(const std::string& texto) {
    if (gRelator) {
        gRelator(texto);
        return;
    }
    std::fprintf(stderr, "ERRO: %s\n", texto.c_str());
}

void DefinirRelatorErro(TRelatorErro relator) { gRelator = std::move(relator); }

} // namespace tessarine
