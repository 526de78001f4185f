// Test-support: sparse disk images, APA chains, fresh PFS layouts, device seams.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <ostream>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "ClassesTessarine.h"
#include "CosturasTeste.h"

namespace tessarine::teste {

// A fresh temporary folder, removed with everything in it.
class TPastaTemp {
public:
    TPastaTemp();
    ~TPastaTemp();
    TPastaTemp(const TPastaTemp&) = delete;
    TPastaTemp& operator=(const TPastaTemp&) = delete;
    const std::string& Caminho() const { return caminho_; }
    std::string Arquivo(const std::string& nome) const { return caminho_ + "/" + nome; }

private:
    std::string caminho_;
};

// A UTF-8 path as the file system library takes it, and a file system path back in UTF-8
// (the same bytes on Linux; UTF-16 underneath on Windows).
std::filesystem::path CaminhoDe(const std::string& utf8);
std::string NomeUtf8(const std::filesystem::path& caminho);

// The system's own texts: no such file, no such folder on the way, a folder where a file
// should be.
std::string TextoSemArquivo();
std::string TextoSemCaminho();
std::string TextoEhPasta();

// Writes a PC file with these bytes.
void EscreverArquivoPC(const std::string& caminho, std::span<const uint8_t> bytes);
std::vector<uint8_t> LerArquivoPC(const std::string& caminho);
bool ExisteArquivoPC(const std::string& caminho);
// The names in a folder, sorted, once the old files put aside are removed.
std::vector<std::string> ArquivosEm(const TPastaTemp& pasta);
// Deterministic pseudo-random bytes.
std::vector<uint8_t> BytesAleatorios(size_t n, uint32_t semente);

// A sparse file of that size (a new one, or one emptied first).
void CriarEsparso(const std::string& caminho, int64_t bytes);

// A sparse image file of a given size in its own temporary folder.
class TImagem {
public:
    explicit TImagem(int64_t bytes, const std::string& nome = "disco.bin");
    // An image made at a path of the caller's (the folder must exist); not removed.
    TImagem(const std::string& caminho, int64_t bytes);
    ~TImagem();
    TImagem(const TImagem&) = delete;
    TImagem& operator=(const TImagem&) = delete;

    const std::string& Caminho() const { return caminho_; }
    int64_t Tamanho() const { return tamanho_; }
    void Escrever(int64_t pos, std::span<const uint8_t> bytes);
    std::vector<uint8_t> Ler(int64_t pos, size_t n) const;
    TAPA_Header LerHeader(uint32_t setor) const;
    TPFS_Inode LerInode(int64_t pos) const;

private:
    std::unique_ptr<TPastaTemp> pasta_;
    std::string caminho_;
    int64_t tamanho_;
};

constexpr uint32_t SETORES_128MIB = 262144;

// A header as the system makes them: magic, name, start, length, chain links, constant.
TAPA_Header NovoHeader(const std::string& nome, uint32_t inicio, uint32_t tamanho, uint32_t proximo,
                       uint32_t anterior);
// A sub-partition's own header as the system makes them: the sub-partition flag, the main
// header's start as its Principal, its number in the table; linked to no other header.
TAPA_Header NovoHeaderSub(uint32_t inicio, uint32_t tamanho, uint32_t principal, uint32_t numero);
// Writes the header at its sector; with checksumCerto false, the checksum is made wrong.
void GravarHeader(TImagem& img, uint32_t setor, TAPA_Header h, bool checksumCerto = true);

// An APA chain laid back to back from sector 0: master header, then partitions, each
// main header followed by its sub-partition headers.
class TCadeia {
public:
    struct TPeca {
        std::string Nome;
        uint32_t Setores;
        std::vector<uint32_t> Subs; // sub-partition lengths in sectors
        uint32_t Inicio = 0;        // filled by Gravar
        std::vector<uint32_t> InicioSubs;
    };
    TCadeia& Mestre(uint32_t setores = SETORES_128MIB);
    TCadeia& Particao(const std::string& nome, uint32_t setores, std::vector<uint32_t> subs = {});
    // Writes every header; the master header's Anterior names the last header.
    void Gravar(TImagem& img);
    // Sector right behind the last piece.
    uint32_t Fim() const;
    std::vector<TPeca> Pecas;
    uint32_t SetoresMestre = SETORES_128MIB;
};

// Lays a fresh PFS over a partition of the chain with the fixed images (for tests that
// need a mountable partition without going through the model's own formatting).
void LancarPFS(TImagem& img, const TCadeia::TPeca& peca);
// All partitions of the chain.
void LancarPFS(TImagem& img, const TCadeia& cadeia);

// An extent as a plain value, comparable and printable in test failures.
struct TExtentTeste {
    uint32_t Bloco;
    uint16_t Sub;
    uint16_t Quantidade;
    bool operator==(const TExtentTeste&) const = default;
};
inline TExtentTeste ExtentTeste(const TPFS_BlockInfo& b) { return {b.Bloco, b.Sub, b.Quantidade}; }
inline void PrintTo(const TExtentTeste& e, std::ostream* os) {
    *os << "(" << e.Bloco << "," << e.Sub << "," << e.Quantidade << ")";
}

// While alive, images open as the program opens them, with no room for the fixtures' writes.
class TAcessoDoPrograma {
    TCosturaTeste<bool> costura_{&TCosturasTeste::EscritaPartilhada, false};
};

// Opens the disk for a look while another THDD (the window's, a test's) holds it open.
bool AbrirParaInspecao(THDD& hdd, const std::string& caminho);

// The names of the partitions a fresh opening of the disk lists (none when it does not open).
std::vector<std::string> ParticoesListadas(const std::string& caminho);

// Records every error box text while alive.
class TRegistroErros {
public:
    TRegistroErros();
    ~TRegistroErros();
    std::vector<std::string> Textos;
};

// Fixes the number and date separators while alive.
class TSeparadoresFixos {
public:
    TSeparadoresFixos(const std::string& milhar, const std::string& decimal, const std::string& data = "/",
                      const std::string& hora = ":");
    ~TSeparadoresFixos();
};

// Drive digits served from regular files in a temporary folder while alive.
class TPastaDrives {
public:
    TPastaDrives();
    ~TPastaDrives();
    // A sparse file standing for drive d of this many bytes; returns its path.
    std::string Adicionar(int d, int64_t bytes);
    std::string Caminho(int d) const;

private:
    TPastaTemp pasta_;
    TCosturaTeste<std::string> costura_;
};

// One write that reached the device, and the one read the device was asked for.
struct TEscrita {
    int64_t Pos;
    int64_t Tamanho;
    const uint8_t* Dados = nullptr; // the caller's buffer
};
struct TLeituraDispositivo {
    int64_t Pos;
    int64_t Tamanho;
    const uint8_t* Dados;
};

// Fault and record device under every device opened while alive.
class TDispositivoTeste {
public:
    TDispositivoTeste();
    ~TDispositivoTeste();
    // Every write that reached a device.
    std::vector<TEscrita> Escritas;
    std::vector<TLeituraDispositivo> Leituras;
    uint64_t Descargas = 0;
    // For each flush, how many writes had reached the device before it: the order of both.
    std::vector<size_t> EscritasAntesDaDescarga;
    // Faults on demand.
    bool FalharLeituras = false;
    bool FalharEscritas = false;
    bool FalharDescarga = false;
    // Reads of bytes at or past this position come back short (-1: none).
    int64_t FimLeitura = -1;
    // Cut points, counted in Escritas: from write CortarEm on, every write is dropped as by a
    // power loss (and reported as done, as the program would never learn of it), and flushes
    // no longer count, also one that follows write CortarEm - 1; write FalharEm fails as an
    // I/O error, and with FalharDali every later one too (-1: none).
    int64_t CortarEm = -1;
    int64_t FalharEm = -1;
    bool FalharDali = false;
    // With GuardarAntigos, the old bytes under every write that reached the medium, in order,
    // so that a test can undo them; DesdeDescarga indexes the first one no flush has covered.
    struct TAntigo {
        int64_t Pos;
        std::vector<uint8_t> Bytes;
    };
    bool GuardarAntigos = false;
    std::vector<TAntigo> Antigos;
    size_t DesdeDescarga = 0;
    // Sum of the written bytes of [ini, fim).
    int64_t BytesEscritosEntre(int64_t ini, int64_t fim) const;
    bool EscreveuForaDe(const std::vector<std::pair<int64_t, int64_t>>& permitidos) const;

private:
    TCosturaTeste<TEmbrulhoDispositivo> costura_;
};

} // namespace tessarine::teste
