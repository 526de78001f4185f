// A private system bus for a test: its own dbus-daemon, and on it, when asked, the udisks2
// stand-in (udisks2.py, a python-dbusmock template). DBUS_SYSTEM_BUS_ADDRESS points at it
// while the object lives.
#pragma once

#include <cstdint>
#include <string>
#include <sys/types.h>
#include <vector>

#include "Fixtures.h"

namespace tessarine::teste {

struct TDriveUDisks {
    std::string Caminho; // what ResolveDevice answers for
    std::string Nome;    // the object's last path element (sdd)
    int64_t Tamanho;     // Block.Size
    std::string Imagem;  // the file OpenDevice hands out
    bool Recusa = false; // OpenDevice refuses as polkit does
    std::string Montado; // "disco", "particao", "livre" (an unmounted partition) or empty
};

class TBarramentoTeste {
public:
    // semDaemon: the address names a socket nobody listens on.
    explicit TBarramentoTeste(bool semDaemon = false);
    ~TBarramentoTeste();
    TBarramentoTeste(const TBarramentoTeste&) = delete;
    TBarramentoTeste& operator=(const TBarramentoTeste&) = delete;

    // What this machine lacks to run the bus (dbus-daemon, python3-dbusmock); empty: it runs.
    const std::string& Falta() const { return falta_; }
    // The daemon came up (always false without it).
    bool Pronto() const { return daemon_ > 0; }
    // Serves udisks2 with these drives; false when the stand-in did not come up.
    bool ServirUDisks(const std::vector<TDriveUDisks>& drives);
    // The OpenDevice calls received, one "<mode> <flags>" each.
    std::vector<std::string> Aberturas() const;

private:
    TPastaTemp pasta_;
    std::string falta_;
    std::string python_;
    std::string anterior_;
    bool tinhaAnterior_ = false;
    pid_t daemon_ = -1;
    pid_t servico_ = -1;
};

} // namespace tessarine::teste
