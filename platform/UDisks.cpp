#include "UDisks.h"

#include <fcntl.h>
#include <systemd/sd-bus.h>

#include <cstring>
#include <memory>
#include <vector>

namespace tessarine {

namespace {
constexpr const char* kServico = "org.freedesktop.UDisks2";
constexpr const char* kGerente = "/org/freedesktop/UDisks2/Manager";
constexpr const char* kIfGerente = "org.freedesktop.UDisks2.Manager";
constexpr const char* kIfBloco = "org.freedesktop.UDisks2.Block";
// Questions are answered at once; a password prompt waits for the user.
constexpr uint64_t kEsperaConsulta = 10'000'000;
constexpr uint64_t kEsperaSenha = 10ULL * 60 * 1'000'000;

struct TFechaBarramento {
    void operator()(sd_bus* b) const { sd_bus_flush_close_unref(b); }
};
struct TLiberaMensagem {
    void operator()(sd_bus_message* m) const { sd_bus_message_unref(m); }
};
using TBarramento = std::unique_ptr<sd_bus, TFechaBarramento>;
using TMensagem = std::unique_ptr<sd_bus_message, TLiberaMensagem>;

struct TErroBus {
    sd_bus_error e = SD_BUS_ERROR_NULL;
    ~TErroBus() { sd_bus_error_free(&e); }
};

// The system bus, or null when there is none. Nothing asked on it may prompt the user.
TBarramento Conectar() {
    sd_bus* b = nullptr;
    if (sd_bus_open_system(&b) < 0) return nullptr;
    TBarramento bus(b);
    sd_bus_set_allow_interactive_authorization(b, 0);
    sd_bus_set_method_call_timeout(b, kEsperaConsulta);
    return bus;
}

// Reads an array of object paths ("ao"); false when the reply holds none.
bool LerObjetos(sd_bus_message* m, std::vector<std::string>& objetos) {
    if (sd_bus_message_enter_container(m, 'a', "o") < 0) return false;
    const char* o = nullptr;
    int r;
    while ((r = sd_bus_message_read(m, "o", &o)) > 0) objetos.emplace_back(o);
    return r == 0 && sd_bus_message_exit_container(m) >= 0;
}

// Whether the block device objeto carries a mounted file system.
bool TemMontagem(sd_bus* bus, const std::string& objeto) {
    TErroBus erro;
    sd_bus_message* m = nullptr;
    if (sd_bus_get_property(bus, kServico, objeto.c_str(), "org.freedesktop.UDisks2.Filesystem", "MountPoints",
                            &erro.e, &m, "aay") < 0)
        return false; // no file system on it
    TMensagem resposta(m);
    if (sd_bus_message_enter_container(m, 'a', "ay") < 0) return false;
    return sd_bus_message_at_end(m, 0) == 0;
}

// udisks2's object for the drive at caminho; false when it does not know the drive, or the drive
// or one of its partitions is mounted (the exclusive open would be refused).
bool ObjetoDoDrive(sd_bus* bus, const std::string& caminho, std::string& objeto) {
    TErroBus erro;
    sd_bus_message* m = nullptr;
    if (sd_bus_call_method(bus, kServico, kGerente, kIfGerente, "ResolveDevice", &erro.e, &m, "a{sv}a{sv}", 1,
                           "path", "s", caminho.c_str(), 0) < 0)
        return false;
    TMensagem resposta(m);
    std::vector<std::string> achados;
    if (!LerObjetos(m, achados) || achados.empty()) return false;
    objeto = achados.front();
    if (TemMontagem(bus, objeto)) return false;
    // Its partitions: the block devices whose partition table is this drive.
    TErroBus erroLista;
    sd_bus_message* l = nullptr;
    if (sd_bus_call_method(bus, kServico, kGerente, kIfGerente, "GetBlockDevices", &erroLista.e, &l, "a{sv}", 0) < 0)
        return false;
    TMensagem lista(l);
    std::vector<std::string> blocos;
    if (!LerObjetos(l, blocos)) return false;
    for (const std::string& b : blocos) {
        TErroBus erroTabela;
        sd_bus_message* t = nullptr;
        if (sd_bus_get_property(bus, kServico, b.c_str(), "org.freedesktop.UDisks2.Partition", "Table",
                                &erroTabela.e, &t, "o") < 0)
            continue; // not a partition
        TMensagem tabela(t);
        const char* dono = nullptr;
        if (sd_bus_message_read(t, "o", &dono) > 0 && objeto == dono && TemMontagem(bus, b)) return false;
    }
    return true;
}
} // namespace

bool TamanhoPorUDisks(const std::string& caminho, int64_t& tamanho) {
    TBarramento bus = Conectar();
    std::string objeto;
    if (!bus || !ObjetoDoDrive(bus.get(), caminho, objeto)) return false;
    TErroBus erro;
    uint64_t bytes = 0;
    if (sd_bus_get_property_trivial(bus.get(), kServico, objeto.c_str(), kIfBloco, "Size", &erro.e, 't', &bytes) < 0)
        return false;
    tamanho = static_cast<int64_t>(bytes);
    return true;
}

int AbrirPorUDisks(const std::string& caminho, bool exclusivo, std::string& erro) {
    TBarramento bus = Conectar();
    std::string objeto;
    if (!bus || !ObjetoDoDrive(bus.get(), caminho, objeto)) return -1;
    sd_bus_message* m = nullptr;
    if (sd_bus_message_new_method_call(bus.get(), &m, kServico, objeto.c_str(), kIfBloco, "OpenDevice") < 0)
        return -1;
    TMensagem pedido(m);
    const int32_t flags = exclusivo ? O_EXCL : 0;
    if (sd_bus_message_append(m, "sa{sv}", "rw", 1, "flags", "i", flags) < 0 ||
        sd_bus_message_set_allow_interactive_authorization(m, 1) < 0)
        return -1;
    TErroBus falha;
    sd_bus_message* r = nullptr;
    const int c = sd_bus_call(bus.get(), m, kEsperaSenha, &falha.e, &r);
    TMensagem resposta(r);
    if (c < 0) {
        // Refused by polkit, a dismissed prompt, or the drive busy.
        erro = falha.e.message ? falha.e.message : std::strerror(-c);
        return -1;
    }
    int fd = -1;
    if (sd_bus_message_read(r, "h", &fd) <= 0) {
        erro = "resposta do udisks2 sem descritor";
        return -1;
    }
    // The reply owns its descriptor.
    const int proprio = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
    if (proprio < 0) erro = std::strerror(errno);
    return proprio;
}

} // namespace tessarine
