// The device layer's shared part: drive paths and the test seams over each system's opener.
#include "Dispositivo.h"

#include "CosturasTeste.h"
#include "DispositivoSistema.h"

namespace tessarine {

namespace detalhe {
// Built on the first call, so it is ready even for code that runs before main.
TCosturasTeste& CosturasTesteMutaveis() {
    static TCosturasTeste costuras;
    return costuras;
}
} // namespace detalhe

const TCosturasTeste& CosturasTeste() { return detalhe::CosturasTesteMutaveis(); }

namespace {
bool ComecaCom(const std::string& s, const std::string& prefixo) {
    return s.size() >= prefixo.size() && s.compare(0, prefixo.size(), prefixo) == 0;
}
} // namespace

std::string CaminhoDrive(int d) {
    const std::string& pasta = CosturasTeste().PastaDrives;
    // With the folder /tmp/d, drive 2 becomes /tmp/d/PhysicalDrive2.
    if (!pasta.empty()) return pasta + "/PhysicalDrive" + std::to_string(d);
    return sistema::CaminhoDoDrive(d);
}

bool EhCaminhoDispositivo(const std::string& caminho) {
    const std::string& pasta = CosturasTeste().PastaDrives;
    if (!pasta.empty() && ComecaCom(caminho, pasta + "/PhysicalDrive")) return true;
    // Real device paths are still recognised while a test folder is set.
    return ComecaCom(caminho, sistema::PREFIXO_DISPOSITIVO);
}

std::unique_ptr<TDispositivo> AbrirDispositivo(const std::string& caminho, std::string& erro, bool porUDisks) {
    std::unique_ptr<TDispositivo> d = sistema::AbrirDispositivo(caminho, erro, porUDisks);
    // A failed open is not wrapped; otherwise the wrapper takes ownership, and what it returns is
    // what the caller gets.
    if (d && CosturasTeste().Embrulho) d = CosturasTeste().Embrulho(std::move(d));
    return d;
}

// Tries a direct open first and closes the device again on return; only if that fails is the
// service asked. The open's error text is dropped.
bool SondarDrive(const std::string& caminho, int64_t& tamanho) {
    std::string erro;
    if (auto d = AbrirDispositivo(caminho, erro, false)) {
        tamanho = d->TamanhoBytes();
        return true;
    }
    return sistema::SondarPorServico(caminho, tamanho);
}

} // namespace tessarine
