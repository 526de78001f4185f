// Test-only: every way a test changes how the device layer opens devices, in one place.
// The program never sets them: AbrirDispositivo, CaminhoDrive and EhCaminhoDispositivo read
// them through CosturasTeste(), which in the program holds only the defaults below.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>

#include "Dispositivo.h"

namespace tessarine {

using TEmbrulhoDispositivo = std::function<std::unique_ptr<TDispositivo>(std::unique_ptr<TDispositivo>)>;

struct TCosturasTeste {
    // Drive paths point at files "PhysicalDrive<d>" in this folder (empty: real drives).
    // A regular file's size there stands for the drive's size.
    std::string PastaDrives;
    // A device opens for a look beside the program's own opener: it takes and honours no
    // lock, and on Windows it asks for read access alone and lets writers in.
    bool Inspecao = false;
    // An image opened on Windows lets other writers in as well, so that a test's fixtures can
    // change the image under an open THDD. Tests of the one-opener rule clear it.
    bool EscritaPartilhada = false;
    // Every opened device passes through this wrapper (empty: none).
    TEmbrulhoDispositivo Embrulho;
};

// The seams in force.
const TCosturasTeste& CosturasTeste();

namespace detalhe {
TCosturasTeste& CosturasTesteMutaveis();
} // namespace detalhe

// While alive, one seam holds a test's value; the one before comes back at its end.
//   TCosturaTeste<bool> inspecao(&TCosturasTeste::Inspecao, true);
template <class T>
class TCosturaTeste {
public:
    TCosturaTeste(T TCosturasTeste::*campo, std::type_identity_t<T> valor)
        : campo_(campo), antes_(std::exchange(detalhe::CosturasTesteMutaveis().*campo, std::move(valor))) {}
    ~TCosturaTeste() { detalhe::CosturasTesteMutaveis().*campo_ = std::move(antes_); }
    TCosturaTeste(const TCosturaTeste&) = delete;
    TCosturaTeste& operator=(const TCosturaTeste&) = delete;

private:
    T TCosturasTeste::*campo_;
    T antes_;
};

} // namespace tessarine
