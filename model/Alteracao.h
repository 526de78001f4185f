// Inside the model: the steps that the folder operations (Escrita.cpp) share, the folder's
// growth (Alocacao.cpp) and the commit of a change with its messages (Alteracao.cpp).
#pragma once

#include <string>
#include <vector>

#include "ClassesTessarine.h"
#include "RegistrosPasta.h"

namespace tessarine {

// The folder as the disk holds it, read at the start of a change.
struct TEstado {
    TPFS_Inode Inode{};
    std::vector<uint8_t> Dados;
    std::vector<TRegistro> Analise;    // the records of Dados
    std::vector<size_t> Registros;     // index in them of each listed entry
    std::vector<TPFS_BlockInfo> EmUso; // zones known in use: nothing the change takes as new
};

enum class TDesfecho {
    Feito,     // the new state, as asked
    Antigo,    // the old state: nothing changed
    NovoFalho, // the new state (or the next mount makes it so), but a step failed
};

// A name from the disk, quoted for a message.
std::string NomeEntreAspas(const std::string& bytesDoDisco);

// Every extent of an inode, its own zone included, as zones taken.
std::vector<TPFS_BlockInfo> ZonasDoInode(const TPFS_Inode& inode);
// Finds `falta` more zones for the folder whose inode is `in` (n extents): the run right behind
// its last extent, else one run large enough, else several runs, each a new extent. `tomadas`
// are zones this change already takes; `ganhas` gets the zones found.
bool AcharCrescimento(TParticao& p, TPFS_Inode& in, uint32_t& n, uint64_t falta,
                      const std::vector<TPFS_BlockInfo>& tomadas, std::vector<TPFS_BlockInfo>& ganhas);

// A zone of `novas` that the change would take as new and is known in use, as the refusal.
std::string ConferirNovas(TParticao& p, const std::vector<TPFS_BlockInfo>& novas, const std::vector<TPFS_BlockInfo>& emUso);
// Reads the folder's inode and data; with `conferir`, its records must be the folder's entries.
// Returns why not, or "".
std::string LerEstado(TPasta& pasta, TEstado& est, bool conferir);
// The opening steps of a change of the folder's entries: the folder read as the disk holds it
// (its records the listed ones), and the zones of a new inode, if any, checked against what is
// known in use. `novo` was allocated since the last clearing of failures. Returns why not, or "".
std::string Iniciar(TPasta& pasta, TEstado& est, const TPFS_Inode* novo = nullptr);
// Puts the folder's new data into the transaction. Returns the reason for a refusal, or "".
std::string Aplicar(TPasta& pasta, TTransacao& T, const TEstado& est, const std::vector<uint8_t>& nova,
                    const std::vector<TPFS_BlockInfo>& tomadas);
// The inode's zones set or cleared in every bitmap, in the transaction.
bool MarcarNaTransacao(TParticao& p, const TPFS_Inode& inode, bool ocupar, TTransacao& T);
// A new entry's inode, its bitmap marks and its record in the folder, into the transaction.
std::string PrepararNovaEntrada(TPasta& pasta, TTransacao& T, const TEstado& est, const TPFS_Inode& inode,
                                const TEntrada& e, size_t& indice);
// The refusal for a change larger than the log.
std::string ExcedeOLog(const TTransacao& T);
// Commits the change and tells the user what a failure left.
TDesfecho Confirmar(TTransacao& T, const std::string& prefixo);

} // namespace tessarine
