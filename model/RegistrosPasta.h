// A folder's records as the disk holds them: parsed sector by sector for reading and for
// editing alike, and laid or edited in place for a change.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tessarine {

// Folder data past this size come only from a damaged inode: they are neither read nor changed.
constexpr int64_t MAX_DADOS_PASTA = int64_t{64} << 20;

// Length of a record that is not the last of its sector: head and name, to a multiple of 4.
constexpr size_t ComprimentoDe(size_t tamanhoNome) { return (8 + tamanhoNome + 3) / 4 * 4; }

// One record of a folder's data.
struct TRegistro {
    size_t Inicio = 0;
    size_t Comprimento = 0; // cut to the data's end for a record that runs past it
    uint32_t Inode = 0;     // 0: a free record
    uint8_t Sub = 0;
    uint16_t Tipo = 0;     // the kind bits
    std::string_view Nome; // up to its first zero byte, in the data parsed
    // Its recorded length runs past the data: it is listed, and its sector is never rewritten.
    bool Ultrapassa = false;
};

struct TAnaliseRegistros {
    std::vector<TRegistro> Registros;
    // Why the parse may have missed a record (the record that runs past the data is the last
    // one parsed); "" when every record on the disk was seen.
    std::string Defeito;
    bool Ultrapassa() const { return !Registros.empty() && Registros.back().Ultrapassa; }
};

// The records back to back; each one's length leads to the next, also past a record of 255
// bytes or more. What follows the last one (zero bytes, a short tail) belongs to none.
TAnaliseRegistros AnalisarRegistros(std::span<const uint8_t> dados);

// One record of a whole folder image.
struct TItem {
    uint32_t Inode;
    uint8_t Sub;
    std::string Nome;
    bool Arquivo;
};

// Lays the records sector by sector: a record never crosses a 512-byte boundary (the console
// reads folders sector by sector), the record before a sector's end runs to it, and the last
// record ends at the end of its own sector. Sectors behind it, up to the folder's old size,
// each hold one free record, as the console's own driver leaves emptied sectors: the size
// never shrinks, and no record can outgrow its 12-bit length.
std::vector<uint8_t> Dispor(const std::vector<TItem>& itens, uint64_t tamanhoAtual);

// A folder's data edited in place: a change touches only the sectors of the records it
// changes, so that every other record keeps its bytes and its place. The data edited must hold
// no record that runs past them.
class TEdicao {
public:
    explicit TEdicao(std::vector<uint8_t> dados) : Dados(std::move(dados)) {}

    std::vector<uint8_t> Dados;

    // The records' ends at the end of whole sectors: a folder whose data size is not a whole
    // number of sectors, or whose last record stops short of it, gets its last record run on.
    // `r`: these data's records, as parsed before any edit. Returns why not, or "".
    std::string Arrumar(const std::vector<TRegistro>& r);
    // A new record into the first sector whose last record has room for it behind its own
    // name, running to that sector's end; else into a new sector at the end. Returns its index
    // among the entries (the records that are not free).
    size_t Adicionar(uint32_t inode, uint8_t sub, const std::string& nome, bool arquivo);
    // Record k of the data leaves: its length goes to the record before it in its sector, or
    // it becomes a free record of its own length.
    void Excluir(size_t k);
    // Record k, entry `indice`, takes a new name: in place when it fits the record's length,
    // else the record leaves and comes back as a new one. Returns its entry index now.
    size_t Renomear(size_t k, size_t indice, const std::string& nome, bool arquivo);

private:
    void PorComprimento(size_t pos, size_t c, uint16_t tipo);
    void Reescrever(const TRegistro& x, size_t c);
    void Por(size_t pos, size_t c, uint32_t inode, uint8_t sub, const std::string& nome, bool arquivo);
};

} // namespace tessarine
