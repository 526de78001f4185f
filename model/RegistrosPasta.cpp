// The folder-record codec: one parse for reading and editing, and the layouts a change writes.
#include "RegistrosPasta.h"

#include <algorithm>
#include <cstring>

#include "PFS_TYPE.h"

namespace tessarine {

namespace {

// Gives the size raised to a multiple of 512: 0 stays 0, 1 becomes 512, 512 stays 512.
size_t ArredondarAoSetor(size_t n) { return static_cast<size_t>(ArredondarSetor(n)); }
// First sector boundary strictly behind pos: 0 and 511 give 512, but 512 gives 1024, since a
// record starting there belongs to the next sector.
size_t FimDoSetor(size_t pos) { return (pos / TAMANHO_SETOR + 1) * TAMANHO_SETOR; }

} // namespace

// The names in the result are views into `d`, not copies: they hold only while those bytes stay in
// place and unchanged.
TAnaliseRegistros AnalisarRegistros(std::span<const uint8_t> d) {
    TAnaliseRegistros a;
    const size_t fim = d.size();
    size_t off = 0;
    // Strictly less: a head needs at least one byte behind it to count as a record.
    while (off + 8 < fim) {
        TPFS_Dentry h;
        std::memcpy(&h, d.data() + off, sizeof h);
        const size_t c = static_cast<uint16_t>(h.TamanhoRegistro) & 0xFFF;
        if (c < 8) {
            // No record is that short; unless only zero bytes follow, records may be lost here.
            if (std::any_of(d.begin() + static_cast<std::ptrdiff_t>(off), d.end(), [](uint8_t b) { return b != 0; }))
                a.Defeito = "um registro de comprimento " + std::to_string(c) + " no byte " + std::to_string(off) +
                            " interrompe a lista";
            return a;
        }
        TRegistro x;
        x.Inicio = off;
        x.Ultrapassa = off + c > fim;
        // The cut keeps the name search below inside the data when the recorded length lies.
        x.Comprimento = std::min(c, fim - off);
        x.Inode = h.Inode;
        x.Sub = h.Sub;
        x.Tipo = static_cast<uint16_t>(static_cast<uint16_t>(h.TamanhoRegistro) & 0xF000);
        const size_t espaco = x.Comprimento - 8;
        // Below 255 bytes the record's own length bounds the name and the length byte is ignored;
        // from 255 on that byte bounds it as well.
        const size_t n = c >= 255 ? std::min<size_t>(h.TamanhoNome, espaco) : espaco;
        const char* nome = reinterpret_cast<const char*>(d.data() + off + 8);
        // A name may fill its record with no zero byte behind it: 4 bytes in a record of 12 leave
        // none, and then all n bytes are the name.
        const void* zero = std::memchr(nome, 0, n);
        x.Nome = std::string_view(nome, zero ? static_cast<size_t>(static_cast<const char*>(zero) - nome) : n);
        a.Registros.push_back(x);
        if (x.Ultrapassa) {
            a.Defeito = "o registro no byte " + std::to_string(off) + " ultrapassa o fim dos dados da pasta";
            return a;
        }
        off += c;
    }
    // A head that ends the data is no record.
    if (off + 8 == fim && fim >= 8) {
        TPFS_Dentry h;
        std::memcpy(&h, d.data() + off, sizeof h);
        if (h.Inode != 0) a.Defeito = "os dados da pasta terminam com um registro incompleto";
    }
    return a;
}

// Works in two passes: first every start and length, because a record's length can still grow when
// the next one is placed, then the bytes. `itens` must not be empty, as the last item is used
// without a check.
std::vector<uint8_t> Dispor(const std::vector<TItem>& itens, uint64_t tamanhoAtual) {
    const size_t n = itens.size();
    std::vector<uint64_t> inicio(n), comprimento(n);
    uint64_t off = 0;
    for (size_t i = 0; i < n; ++i) {
        uint64_t c = ComprimentoDe(itens[i].Nome.size());
        uint64_t noSetor = off % TAMANHO_SETOR;
        // With off at 496 and a record of 20 bytes, 516 passes 512: the record before grows by 16
        // and this one starts at 512.
        if (i > 0 && noSetor + c > TAMANHO_SETOR) {
            comprimento[i - 1] += TAMANHO_SETOR - noSetor;
            off += TAMANHO_SETOR - noSetor;
        }
        inicio[i] = off;
        comprimento[i] = c;
        off += c;
    }
    // A last record starting at 24 ends at 512, so its length becomes 488.
    uint64_t fimUltimo = (inicio[n - 1] / TAMANHO_SETOR + 1) * TAMANHO_SETOR;
    comprimento[n - 1] = fimUltimo - inicio[n - 1];
    // An old size of 1000 counts as 1024; with the last record ending at 512, one free sector
    // follows.
    uint64_t tamanho = std::max(ArredondarSetor(tamanhoAtual), fimUltimo);

    std::vector<uint8_t> imagem(static_cast<size_t>(tamanho), 0);
    auto cabeca = [&](uint64_t pos, uint32_t inode, uint8_t sub, size_t tamanhoNome, uint16_t registro) {
        TPFS_Dentry h{};
        h.Inode = inode;
        h.Sub = sub;
        h.TamanhoNome = static_cast<uint8_t>(tamanhoNome);
        h.TamanhoRegistro = registro;
        std::memcpy(imagem.data() + pos, &h, sizeof h);
    };
    for (size_t i = 0; i < n; ++i) {
        const TItem& it = itens[i];
        uint16_t tipo = it.Arquivo ? TIPO_DENTRY_ARQUIVO : TIPO_DENTRY_PASTA;
        // Lengths stay within the low 12 bits, so the kind bits can be joined by a plain or.
        cabeca(inicio[i], it.Inode, it.Sub, it.Nome.size(), static_cast<uint16_t>(comprimento[i] | tipo));
        std::memcpy(imagem.data() + inicio[i] + 8, it.Nome.data(), it.Nome.size());
    }
    for (uint64_t s = fimUltimo; s < tamanho; s += TAMANHO_SETOR) cabeca(s, 0, 0, 0, TAMANHO_SETOR);
    return imagem;
}

// ---------------------------------------------------------------------------------------------
std::string TEdicao::Arrumar(const std::vector<TRegistro>& r) {
    // With 40 bytes of data and a last record of 12 bytes at 12, the target is 512 and the
    // record's new length is 500.
    const size_t fimDados = ArredondarAoSetor(Dados.size());
    if (r.empty()) return "a pasta não tem registros.";
    const TRegistro& u = r.back();
    if (u.Inicio + u.Comprimento == Dados.size() && Dados.size() == fimDados) return "";
    const size_t c = fimDados - u.Inicio;
    // The length field has 12 bits, so 4095 is the most it can tell. The check comes before the
    // resize, so a refusal leaves the data untouched.
    if (c > 0xFFF) return "o último registro da pasta não pode ser estendido até o fim do seu setor.";
    Dados.resize(fimDados, 0);
    // Bytes between the record's old end and the old data end belonged to no record; now they fall
    // inside this one and must not look like part of its name.
    std::fill(Dados.begin() + static_cast<std::ptrdiff_t>(u.Inicio + u.Comprimento), Dados.end(), 0);
    PorComprimento(u.Inicio, c, u.Tipo);
    return "";
}

namespace {

// What a record keeps when a new one goes behind it: its head and name; nothing for a free
// record that begins its sector.
size_t Necessario(const TRegistro& x) {
    // A free record further into its sector keeps 12 bytes, so the chain from the record before it
    // still meets a head there.
    if (x.Inode == 0) return x.Inicio % TAMANHO_SETOR == 0 ? 0 : 12;
    return ComprimentoDe(x.Nome.size());
}

} // namespace

// Takes the first fitting place in disk order. It does not look for an equal name, and expects
// whole sectors, as Arrumar leaves them.
size_t TEdicao::Adicionar(uint32_t inode, uint8_t sub, const std::string& nome, bool arquivo) {
    const size_t c = ComprimentoDe(nome.size());
    const auto r = AnalisarRegistros(Dados).Registros;
    size_t entradas = 0;
    for (size_t i = 0; i < r.size(); ++i) {
        const TRegistro& x = r[i];
        if (x.Inode != 0) ++entradas;
        // Only the record that ends its sector, and only where the next one starts the next.
        if (x.Inicio + x.Comprimento != FimDoSetor(x.Inicio)) continue;
        // A record of 500 bytes at 12 with a 2-byte name keeps 12; a new 8-byte name needs 16, and
        // 488 are left, so it goes to 24 with length 488.
        const size_t fica = Necessario(x);
        if (x.Comprimento - fica < c) continue;
        if (fica == 0) {
            Por(x.Inicio, x.Comprimento, inode, sub, nome, arquivo);
            return entradas - (x.Inode != 0 ? 1 : 0);
        }
        // The old record is shortened first, so that its length leads exactly to the head written
        // next.
        Reescrever(x, fica);
        Por(x.Inicio + fica, x.Comprimento - fica, inode, sub, nome, arquivo);
        return entradas;
    }
    // The new record starts on a sector boundary only because the data already end on one; it
    // takes all 512 bytes.
    const size_t ini = Dados.size();
    Dados.resize(ini + TAMANHO_SETOR, 0);
    Por(ini, TAMANHO_SETOR, inode, sub, nome, arquivo);
    return entradas;
}

// `k` counts free records too, unlike the entry index Adicionar returns, and must be below the
// number of records.
void TEdicao::Excluir(size_t k) {
    const auto r = AnalisarRegistros(Dados).Registros;
    const TRegistro& x = r[k];
    // Merging stays within one sector: lengths 12 and 488 become 500. Across a boundary the next
    // sector would no longer begin with a record.
    if (k > 0 && r[k - 1].Inicio / TAMANHO_SETOR == x.Inicio / TAMANHO_SETOR &&
        r[k - 1].Comprimento + x.Comprimento <= 0xFFF) {
        std::fill_n(Dados.begin() + static_cast<std::ptrdiff_t>(x.Inicio), x.Comprimento, 0);
        PorComprimento(r[k - 1].Inicio, r[k - 1].Comprimento + x.Comprimento, r[k - 1].Tipo);
        return;
    }
    // Clearing sets the inode to 0, which marks the record free, but also wipes its length; that
    // must be written back or the parse would stop here.
    std::fill_n(Dados.begin() + static_cast<std::ptrdiff_t>(x.Inicio), x.Comprimento, 0);
    PorComprimento(x.Inicio, x.Comprimento, x.Tipo);
}

// `arquivo` matters only when the record moves; a rename in place keeps the kind bits it had.
size_t TEdicao::Renomear(size_t k, size_t indice, const std::string& nome, bool arquivo) {
    const auto r = AnalisarRegistros(Dados).Registros;
    const TRegistro x = r[k];
    if (ComprimentoDe(nome.size()) <= x.Comprimento) {
        // Bytes 0 to 4, the inode and sub, stay. The rest is cleared so that no tail of a longer
        // old name survives behind a shorter one.
        std::fill_n(Dados.begin() + static_cast<std::ptrdiff_t>(x.Inicio + 5), x.Comprimento - 5, 0);
        Dados[x.Inicio + 5] = static_cast<uint8_t>(nome.size());
        PorComprimento(x.Inicio, x.Comprimento, x.Tipo);
        std::memcpy(Dados.data() + x.Inicio + 8, nome.data(), nome.size());
        return indice;
    }
    // Adicionar parses the data again after the removal, so the space just freed can be chosen
    // too.
    Excluir(k);
    return Adicionar(x.Inode, x.Sub, nome, arquivo);
}

// Stores the length low byte first: 500 (0x1F4) with no kind bits gives F4 01. `tipo` may only use
// the top four bits.
void TEdicao::PorComprimento(size_t pos, size_t c, uint16_t tipo) {
    const uint16_t v = static_cast<uint16_t>((c & 0xFFF) | tipo);
    Dados[pos + 6] = static_cast<uint8_t>(v);
    Dados[pos + 7] = static_cast<uint8_t>(v >> 8);
}

// A record cut to `c` bytes, its name laid again (zero bytes behind it).
void TEdicao::Reescrever(const TRegistro& x, size_t c) {
    const std::string nome(x.Nome); // it lies in the bytes cleared here
    // The whole old length is cleared, not just `c`, so the part given up holds no old bytes.
    std::fill_n(Dados.begin() + static_cast<std::ptrdiff_t>(x.Inicio + 5), x.Comprimento - 5, 0);
    Dados[x.Inicio + 5] = static_cast<uint8_t>(nome.size());
    PorComprimento(x.Inicio, c, x.Tipo);
    std::memcpy(Dados.data() + x.Inicio + 8, nome.data(), nome.size());
}

// The `c` bytes from pos must lie inside the data and hold the head and the name; `c` must fit 12
// bits or it would spill into the kind.
void TEdicao::Por(size_t pos, size_t c, uint32_t inode, uint8_t sub, const std::string& nome, bool arquivo) {
    std::fill_n(Dados.begin() + static_cast<std::ptrdiff_t>(pos), c, 0);
    TPFS_Dentry h{};
    h.Inode = inode;
    h.Sub = sub;
    h.TamanhoNome = static_cast<uint8_t>(nome.size());
    h.TamanhoRegistro = static_cast<uint16_t>(c | (arquivo ? TIPO_DENTRY_ARQUIVO : TIPO_DENTRY_PASTA));
    std::memcpy(Dados.data() + pos, &h, sizeof h);
    std::memcpy(Dados.data() + pos + 8, nome.data(), nome.size());
}

} // namespace tessarine
