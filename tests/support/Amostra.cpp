#include "Amostra.h"

#include <cstdio>
#include <exception>
#include <filesystem>

#include "Fixtures.h"

namespace tessarine::teste {

bool GravarAmostra(const std::string& caminho, std::string& erro) {
    // Written beside the target and renamed at the end, so that a broken run leaves no
    // half-made image to be opened later.
    const std::string temporario = caminho + ".parcial";
    try {
        TCadeia cadeia;
        cadeia.Mestre().Particao("+DATA", SETORES_128MIB).Particao("+GAMES", 2 * SETORES_128MIB);
        {
            TImagem img(temporario, static_cast<int64_t>(cadeia.Fim()) * 512);
            cadeia.Gravar(img);
            LancarPFS(img, cadeia);
        }
        std::filesystem::rename(temporario, caminho);
        return true;
    } catch (const std::exception& e) {
        erro = e.what();
        std::error_code ec;
        std::filesystem::remove(temporario, ec);
        return false;
    }
}

} // namespace tessarine::teste
