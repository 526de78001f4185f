// The PS2 disk model: the disk, its APA partitions and the PFS inside each one.
// No window code here: failures go to the error box hook, progress to the callback.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <unordered_set>
#include <vector>

#include "BufferAlinhado.h"
#include "CaixaErro.h"
#include "Dispositivo.h"
#include "PFS_TYPE.h"
#include "ps2hdd_h.h"
#include "TextosRegionais.h"

namespace tessarine {

class THDD;
class TParticao;
class TPasta;
class TEntrada;
class TFPS_Bitmap;
class TTransacao;

// Progress callback; the sender is always null.
using TEventoProgresso = std::function<void(void* Sender)>;

// The run-time's general exception.
class Exception : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

constexpr uint16_t FILE_BEGIN = 0;

// Exact texts of the model's messages.
inline constexpr const char* MSG_FALHA_ACESSO = "Falha no acesso ao dispositivo !";
inline constexpr const char* MSG_NAO_PS2 = "O HDD selecionado não parece ser um HDD de PS2!";
inline constexpr const char* MSG_JA_ABERTO = "Dispositivo já está aberto !";

// ---------------------------------------------------------------------------------------------
// One walk of the APA chain, guarded: it stops at a header already visited, at a position
// past the end of the disk, at a read that comes short, and after as many headers as the
// disk can hold. Every walk of the chain goes through it.
class TPasseioCadeia {
public:
    explicit TPasseioCadeia(THDD& hdd);
    // Reads the first header (at offset 0, with a seek unless `semPosicionar`).
    bool Primeiro(TAPA_Header& h, bool semPosicionar = false);
    // Follows h.Proximo; false when the chain ends (Proximo 0) or the guard stops it.
    bool Proximo(TAPA_Header& h);
    // Byte position of the header last read.
    int64_t Posicao() const { return posicao_; }
    // True when the walk was stopped by the guard rather than by a zero Proximo.
    bool Interrompido() const { return interrompido_; }
    // Where the header that stopped the walk would have been when it lay past the disk's end; -1 otherwise.
    int64_t AlemDoFim() const { return alemDoFim_; }

private:
    bool LerEm(int64_t pos, TAPA_Header& h, bool semPosicionar);
    THDD& hdd_;
    int64_t posicao_ = 0;
    int64_t limite_ = 0;
    std::unordered_set<uint32_t> vistos_;
    bool interrompido_ = false;
    int64_t alemDoFim_ = -1;
};

// Whether the header at sector `inicioSub` is a sub-partition header of the partition whose
// main header records `inicioPrincipal` as its start: the APA magic, the sub-partition flag and
// that start as its Principal. A table entry that leads anywhere else names nothing, as the
// console's driver reads it.
bool CabecalhoDeSubparticao(THDD& hdd, uint32_t inicioSub, uint32_t inicioPrincipal);

// The bytes a partition name takes in a header's 32-byte field: with its "+", cut to the field.
std::string NomeNoCabecalho(const std::string& nome);
// Whether a header's name is a partition's that the list shows: "__boot", or one that begins
// with "+".
bool NomeDeParticao(const std::string& nome);
// Whether a header of the chain holds exactly these name bytes, leaving out the partition whose
// main header lies at byte `exceto` and its sub-partitions. The console finds a partition by its
// name: a second one of the same name could not be reached.
bool NomeNaCadeia(THDD& hdd, const std::string& nome, int64_t exceto = -1);

// ---------------------------------------------------------------------------------------------
class THDD {
public:
    THDD();
    ~THDD();
    THDD(const THDD&) = delete;
    THDD& operator=(const THDD&) = delete;

    bool Abrir(const std::string& caminho);
    void Fechar();
    int64_t Posicionar(int64_t offset, uint16_t origem = FILE_BEGIN);
    // Raises n to the next multiple of 512; the buffer must hold the raised length.
    int64_t Ler(std::span<uint8_t> buffer, uint32_t n);
    int64_t Escrever(std::span<const uint8_t> buffer, uint32_t n);
    void AdicionarParticao(std::unique_ptr<TParticao> p);
    int32_t NumeroParticoes() const;
    TParticao* Particao(int32_t indice) const; // std::out_of_range outside 0..count-1
    static void ListarDiscos(std::vector<std::string>& lista);

    bool LerParticoes();

    // Partition creation.
    void CriarParticao(const std::string& Nome, int64_t Tamanho);
    // The largest piece in bytes: 128 MiB x 2^k, the smallest such number of sectors not below
    // a sixty-fourth of the disk's; 0 for a disk under 4 GiB and for an image file.
    int64_t MaiorPeca() const;
    // The largest piece in bytes that may begin at sector `Inicio`: no more than MaiorPeca, and
    // a length that divides `Inicio`; 0 where `Inicio` is no multiple of 128 MiB.
    int64_t CalculaTamanhoMaximo(int64_t Inicio) const;
    void LerUltimaParticao(int64_t& TamanhoMaximo, TAPA_Header& Ultimo);
    int64_t EspacoLivre();
    // The split of a request into piece lengths in sectors (main part first), laid back to back
    // from sector `Inicio`, each the largest that CalculaTamanhoMaximo allows at its start and
    // the rest of the request holds. Empty when at most 64 such pieces cannot hold the request.
    std::vector<int64_t> DividirTamanho(int64_t Tamanho, int64_t Inicio) const;

    // Ends a model operation that wrote: gathered writes go out and the device is flushed (not
    // when nothing was written since the last flush).
    // False when any read, write or flush failed since the last call to LimparFalhas.
    bool Concluir();
    // Sends the gathered writes to the device, without a flush. False on any failure so far.
    bool Despachar();
    // Flushes the device has been asked for (the benchmark counts them).
    uint64_t Descargas() const { return descargas_; }
    bool Aberto() const { return Handle != nullptr; }
    // Size of the opened drive or image file in bytes (the chain guard's bound).
    int64_t TamanhoDispositivo() const;
    // Failures seen by Ler, Escrever and Concluir.
    bool HouveFalha() const { return falhou_; }
    const std::string& UltimaFalha() const { return ultimaFalha_; }
    void LimparFalhas();
    // Records a failure that a model operation detected itself.
    void RegistrarFalha(const std::string& texto);

    std::unique_ptr<TDispositivo> Handle;
    bool Imagem = false;
    std::vector<std::unique_ptr<TParticao>> Particoes;
    int64_t Tamanho = 0;

private:
    bool EsvaziarPendentes();
    bool EscreverNoDispositivo(int64_t pos, std::span<const uint8_t> bytes);
    // Flushes the device when something was written since the last flush: a disk that was
    // only read is never flushed.
    void DescarregarSeEscreveu();

    int64_t posicao_ = 0;
    // Consecutive writes are gathered here and issued as one.
    TBufferAlinhado pendente_;
    int64_t inicioPendente_ = 0;
    bool falhou_ = false;
    std::string ultimaFalha_;
    uint64_t descargas_ = 0;
    bool escreveuDesdeDescarga_ = false;

    // Read-ahead for sequential reads (copying out reads a file zone by zone): it serves only
    // the reads that follow each other without a seek, and any seek, write or new operation
    // drops it, so that what a read returns always comes from the disk during that stream.
    bool LerAdiante(std::span<uint8_t> destino);
    void EsquecerAdiante();
    TBufferAlinhado adiante_;
    int64_t inicioAdiante_ = 0;
    size_t janelaAdiante_ = 0;
    int64_t fimUltimaLeitura_ = -1;
};

// ---------------------------------------------------------------------------------------------
class TFPS_Bitmap {
public:
    TFPS_Bitmap(TParticao* particao, uint32_t bloco, uint8_t sub);

    // MS gets the whole sectors that hold the bitmap's usable bytes. Bytes the disk did not
    // deliver read as 0xFF (used). False when not every sector came from the disk.
    bool Carregar(std::vector<uint8_t>& MS);
    // A buffer laid by Carregar, as the transaction's new content of the bitmap's own sectors:
    // only the sectors that change join it. False (a failure recorded, nothing joins) for a
    // buffer of another length or a bitmap that names no place.
    bool Gravar(const std::vector<uint8_t>& MS, TTransacao& T);
    // Sets or clears the inode's zones as part of the transaction: only the bitmap's sectors
    // that change join it. False (a failure recorded, nothing joins) when the bitmap could not
    // be read whole.
    bool Marcar(const TPFS_Inode& Inode, bool Ocupar, TTransacao& T);
    // Sets or clears in MS the bits of the inode's extents that lie in this part.
    void AplicarInode(std::vector<uint8_t>& MS, const TPFS_Inode& Inode, bool Ocupar) const;
    void ListarLivres(std::vector<TPFS_BlockInfo>& Lista);
    int32_t ContarOcupados();

    // Length L in bytes, from the part's size.
    int64_t Comprimento() const;

    // A bitmap longer than the room left before other metadata (the log or the root inode
    // laid right behind it) is used only up to that zone: the zones whose bits would lie
    // further are never free. A zone at or before Bloco is ignored; the lowest one given wins.
    void LimitarA(uint32_t primeiraZonaAlheia);
    // LimitarA with the log's and the root inode's zones where they lie in this bitmap's part.
    void LimitarPeloSuperBloco(const TPFS_SuperBlock& sb);
    // The bytes in use: L, or less after LimitarA.
    int64_t ComprimentoUtil() const;
    // Zones 0 to this count - 1, the header area and the bitmap's own zones, are never free.
    uint64_t ZonasReservadas() const;

    TParticao* Particao;
    uint8_t Sub;
    uint32_t Bloco;
    int64_t Limite = -1; // byte limit set by LimitarA; -1: none
    // Zones below this are metadata that LimitarPeloSuperBloco found behind the bitmap (the
    // log, the root inode): never listed free, whatever their bits say.
    uint64_t MetadadosAte = 0;

private:
    // The sectors of MS that differ from `antes` join the transaction.
    bool JuntarMudancas(const std::vector<uint8_t>& MS, const std::vector<uint8_t>& antes, TTransacao& T);
};

// ---------------------------------------------------------------------------------------------
// A mounted partition's log area and where its next change goes; every metadata change of the
// partition goes through it (TTransacao).
struct TEstadoLog {
    // The log area, from the superblock, checked by Montar: inside its part, behind the header
    // area. Without it no change is written.
    TPFS_BlockInfo Area{};
    bool Valido = false;
    // Byte position of the log area; -1 without a valid one.
    int64_t Posicao = -1;
    // Set by Montar when the log holds a committed change that it does not apply (an entry out
    // of place): the header stays as it is, for the console's driver, and no change is written.
    bool Retido = false;
    // Slots of the last change whose reset header may still sit unflushed in the drive: the next
    // change writes elsewhere, or flushes first. The next change starts at ProximoSlot.
    uint32_t SlotsProtegidosIni = 0, SlotsProtegidosFim = 0, ProximoSlot = 0;
    // Slots of 1 KiB the area holds for one change.
    size_t Slots() const;
};

// ---------------------------------------------------------------------------------------------
// One change of a mounted partition's metadata, journaled in the partition's log area as the
// console's driver does: the new content of every 1 KiB block it changes, keyed by part and
// sector, is gathered here (nothing is written meanwhile), then Confirmar writes it to the
// log, commits it with the log's header, writes it in place and resets the header. A cut
// before the commit leaves the old state; after it, the next mount completes the change.
class TTransacao {
public:
    explicit TTransacao(TParticao& p);

    // Bytes [Deslocamento, + size) of part Sub (from its start) as the change leaves them.
    // False when the disk did not deliver them or the place names nothing.
    bool Ler(uint8_t Sub, uint64_t Deslocamento, std::span<uint8_t> Destino);
    // New content for those bytes; the blocks they touch join the change (read first when
    // touched only in part). False when a block could not be read or lies out of place.
    bool Alterar(uint8_t Sub, uint64_t Deslocamento, std::span<const uint8_t> Bytes);

    size_t NumeroBlocos() const { return blocos_.size(); }
    // Blocks the log area holds in one change.
    size_t Capacidade() const;
    bool Cabe() const { return NumeroBlocos() <= Capacidade(); }

    enum class TResultado {
        Feita,     // on the disk in place, log reset
        Nada,      // failed before the commit: the disk keeps its old state
        Incerta,   // the commit may or may not have landed, and the disk stopped answering
        Pendente,  // committed, but not all in place: the next mount completes it
        SemLimpar, // in place, but the log's header could not be reset
    };
    // Writes everything that was gathered after whatever the caller already wrote (a new
    // file's data), in the log's order. `Falha` gets the device's text on failure.
    TResultado Confirmar(std::string& Falha);

private:
    bool LerBloco(uint8_t sub, uint64_t setor, std::array<uint8_t, 1024>& b);
    TParticao& p_;
    std::map<std::pair<uint8_t, uint64_t>, std::array<uint8_t, 1024>> blocos_; // (part, even sector)
};

// ---------------------------------------------------------------------------------------------
class TEntrada {
public:
    explicit TEntrada(TParticao* particao);

    // Appends the entry's data (at most its size) to the stream; false when the disk or the
    // extents gave less than the size.
    bool LerConteudo(std::vector<uint8_t>& stream);
    std::string TextoTamanho() const;
    bool CopiarPara(const std::string& Destino, TEventoProgresso OnProgresso);

    TParticao* Particao;
    uint8_t Sub = 0;
    uint32_t Inode = 0;
    std::string Nome; // the record's bytes, unconverted
    uint8_t Arquivo = 0;
    int64_t Tamanho = 0;
    TDateTime DataCriacao = 0;
    TDateTime DataModificacao = 0;
    // The data extents its inode named when the folder was read, kept only from an inode that
    // is its own: zones a change of the folder knows in use.
    std::vector<TPFS_BlockInfo> Extensoes;
};

// ---------------------------------------------------------------------------------------------
class TPasta {
public:
    TPasta(TParticao* particao, uint32_t inode, const std::string& nome, uint8_t sub);

    void AdicionarEntrada(std::unique_ptr<TEntrada> e);
    int32_t NumeroEntradas() const;
    TEntrada* Entrada(int32_t indice) const; // std::out_of_range outside 0..count-1

    void Gravar();
    bool AdicionarArquivo(const std::string& Caminho, TEventoProgresso OnProgresso);
    // The largest PC file AdicionarArquivo takes: the disk's sizes are read as signed 32 bits.
    static constexpr int64_t TamanhoMaximoArquivo() { return 2147483647; }
    bool NovaPasta(const std::string& Nome);
    bool Excluir(TEntrada* E);
    bool Renomear(TEntrada* E, const std::string& NovoNome);

    uint8_t Sub;
    uint32_t Inode;
    TParticao* Particao;
    std::string Nome;
    std::vector<std::unique_ptr<TEntrada>> Entradas;

    // Set by LerPasta: every record on the disk is in Entradas. A folder not read whole
    // (data short, a record that cannot be parsed or names no sub-partition) is never
    // rewritten, so that no record is lost; Defeito says why.
    bool LidaInteira = false;
    std::string Defeito;
};

// ---------------------------------------------------------------------------------------------
class TParticao {
public:
    TParticao(THDD* hdd, int64_t posicao, const std::string& nome, int64_t tamanho);
    ~TParticao();

    // False when nothing was written: an empty name, the partition's own name, a refusal.
    bool Renomear(const std::string& NovoNome);

    // -1 for a sub-partition index above NumSubs, one whose start holds no sub-partition header
    // of this partition's, or one that lies over another piece of the chain: it names nothing
    // in this partition.
    int64_t PosicaoBloco(uint32_t bloco, uint8_t sub) const;
    // Byte position on the disk where part `sub` begins (0 the main part), as the table records
    // it, whether or not it names a part: PosicaoBloco checks that.
    int64_t InicioParte(uint8_t sub) const;
    bool SubValida(uint32_t sub) const { return sub <= NumSubs && Utilizavel[sub] != 0; }
    // The zones of part `sub` that lie on the disk and inside its own piece of the chain:
    // nothing past them is this part's, to read or to write. 0 for an index that names nothing.
    uint64_t ZonasUtilizaveis(uint8_t sub) const;
    // Whether the zones of extent e that hold its first `bytes` bytes lie within them.
    bool ExtensaoDentro(const TPFS_BlockInfo& e, int64_t bytes) const;
    // Bytes the disk did not deliver (or an index or a zone that names nothing) read as zero.
    void LerInode(uint32_t bloco, TPFS_Inode& inode, uint8_t sub);
    // Sets the inode's checksum and puts it into the transaction at the zone its Proprio names.
    // Refuses (records a failure, nothing joins) an inode whose own zone is 0 or names nothing.
    bool GravarInode(TPFS_Inode& inode, TTransacao& T);

    int64_t TamanhoTotal() const;
    int64_t EspacoLivre();
    std::string TextoTamanhoTotal() const;
    std::string TextoEspacoLivre();

    void Montar();
    void LerPasta(TPasta* pasta);

    bool AlocarBlocos(TPFS_Inode& Inode);

    void Formatar();
    // The message with which formatting would refuse this partition, or "" when it would go
    // ahead. Reads the chain; writes nothing.
    std::string ImpedimentoFormatacao();

    // Byte size of the main part (s = 0) or of sub-partition s.
    int64_t TamanhoSub(uint8_t sub) const;

    THDD* HDD;
    int64_t Posicao;
    std::unique_ptr<TPasta> Raiz;
    std::string Nome;
    int64_t Tamanho;
    std::array<std::unique_ptr<TFPS_Bitmap>, 65> Bitmaps;
    uint8_t NumSubs = 0;
    std::array<TAPA_Sub, 65> Subs{}; // indexes 1 to 64; entry 0 unused
    // The main header's own Inicio field, which its sub-partitions' headers must name.
    uint32_t Inicio = 0;

    // Set by the chain walk: the bytes of each part (0 the main part) that lie before the next
    // piece of the chain and the disk's end; 0 for a sub-partition that begins inside another
    // piece or whose start holds no header of this partition's (a damaged table); -1 where the
    // walk did not look. Nothing is used past them.
    std::array<int64_t, 65> Utilizavel;

    // Set by Montar: whether a PFS was found, and if not, why.
    bool Montada = false;
    std::string ErroMontagem;

    // Bytes of part s that may be used: its size, cut at the next piece of the chain and at
    // the disk's end; 0 where s names nothing.
    int64_t BytesUteis(uint8_t sub) const;
    // Checks the log area that the superblock names and, when its header holds a valid pending
    // change whose every entry lies in place, applies it and resets the header. False (with
    // the reason) only when a pending change could not be applied.
    bool ReproduzirLog(const TPFS_SuperBlock& sb, std::string& Erro);

    // The log's state, set by Montar.
    TEstadoLog Diario;
    // Set when a change was left in an unknown or pending state: no further change is written
    // until the disk is mounted again.
    std::string Bloqueio;
};

} // namespace tessarine
