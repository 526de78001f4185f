/*
 * Checks a PFS partition for consistency by reading it through THDD and forming zone positions on
 * its own. The superblock gives the bitmap bounds, the log and the root; the walk then goes from
 * the root inode through folder records to each reachable inode. Bitmaps are loaded and metadata
 * zones given owners before the walk, because each zone an inode claims is compared with both.
 * Problems are gathered as texts, so one bad inode does not end the check. The free functions at
 * the end expose the same bitmap geometry to tests.
 */
#include "Solidez.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <unordered_map>
#include <unordered_set>

namespace tessarine::teste {

namespace {

// Zone size in bytes; one bitmap bit stands for one zone, so one bitmap byte covers 65536 bytes of
// a part.
constexpr int64_t ZONA = 8192;
// In the main part the bitmap starts right behind the superblock, which sits in zone 0x200.
constexpr uint32_t ZONA_BITMAP_PRINCIPAL = 0x201;

std::string Hex(uint64_t v) {
    char b[32];
    std::snprintf(b, sizeof b, "0x%llX", static_cast<unsigned long long>(v));
    return b;
}

std::string Zona(uint8_t s, uint64_t z) { return "zone " + Hex(z) + " of part " + std::to_string(s); }

// Packs part and zone into one key, part in the upper 32 bits: part 1, zone 5 gives 0x100000005.
// Zones of equal number in different parts therefore stay distinct.
uint64_t Chave(uint8_t s, uint32_t z) { return (static_cast<uint64_t>(s) << 32) | z; }

// Reads the disk through THDD (pending writes go out first), positions formed here.
class TLeitor {
public:
    TLeitor(THDD& hdd, TParticao& p) : hdd_(hdd), p_(p) {}

    // Byte position where part s starts, or -1 for a part the partition does not have. Part 0 is
    // the main one, whose position is already in bytes; sub-partition starts are sectors, widened
    // through uint32_t so that a start from 0x80000000 up does not turn negative.
    int64_t Base(uint8_t s) const {
        if (s > p_.NumSubs) return -1;
        if (s == 0) return p_.Posicao;
        return static_cast<int64_t>(static_cast<uint32_t>(p_.Subs[s].Inicio)) * 512;
    }
    int64_t TamanhoParte(uint8_t s) const {
        if (s == 0) return p_.Tamanho;
        if (s > p_.NumSubs) return 0;
        return static_cast<int64_t>(static_cast<uint32_t>(p_.Subs[s].Tamanho)) * 512;
    }
    // n bytes at pos; false when the disk delivered fewer.
    bool Ler(int64_t pos, size_t n, std::vector<uint8_t>& out) {
        // Reads go out in whole sectors: 1000 bytes asked become 1024 read.
        size_t l = (n + 511) / 512 * 512;
        out.assign(l, 0);
        if (l == 0) return true;
        hdd_.Posicionar(pos, FILE_BEGIN);
        int64_t r = hdd_.Ler(out, static_cast<uint32_t>(l));
        // The buffer gets exactly n bytes even after a short read, so callers can copy a
        // fixed-size structure out of it before looking at the result.
        out.resize(n);
        // Measured against n, not the rounded length: a read that ends inside the padding still
        // counts as whole.
        return r >= static_cast<int64_t>(n);
    }
    bool LerSuperBloco(TPFS_SuperBlock& sb) {
        std::vector<uint8_t> v;
        bool ok = Ler(p_.Posicao + 0x200 * ZONA, 512, v);
        std::memcpy(&sb, v.data(), 512);
        return ok;
    }

private:
    THDD& hdd_;
    TParticao& p_;
};

// Where the bitmap of part s lies and how many of its bytes are in use.
struct TLocalBitmap {
    uint32_t Bloco;
    int64_t Util;
};

// The part's size sets the length: 128 MiB / 65536 gives 2048 bytes, or 16384 zones. In the main
// part the log or the root may start before the bitmap could reach that length, and the nearer one
// cuts it: a log at zone 0x202 leaves one zone, 8192 bytes. With a null superblock only the size
// counts.
TLocalBitmap LocalBitmap(TLeitor& leitor, const TPFS_SuperBlock* sb, uint8_t s) {
    int64_t l = leitor.TamanhoParte(s) / 65536;
    // A sub-partition keeps its header in zone 0 and its bitmap from zone 1.
    if (s != 0) return {1, l};
    if (sb) {
        for (const TPFS_BlockInfo& b : {sb->Log, sb->Raiz}) {
            uint32_t z = b.Bloco;
            if ((static_cast<uint16_t>(b.Sub) & 0xFF) == 0 && z > ZONA_BITMAP_PRINCIPAL)
                l = std::min<int64_t>(l, static_cast<int64_t>(z - ZONA_BITMAP_PRINCIPAL) * ZONA);
        }
    }
    return {ZONA_BITMAP_PRINCIPAL, l};
}

struct TParte {
    TLocalBitmap Local{};
    std::vector<uint8_t> Bits;
    bool Lido = false;
    // Bits count from the lowest up: zone 10 is bit 2 of byte 1. A zone beyond the loaded bytes
    // reads as free.
    bool Ocupada(uint64_t z) const { return z / 8 < Bits.size() && (Bits[z / 8] >> (z % 8) & 1); }
    bool Coberta(uint64_t z) const { return z < static_cast<uint64_t>(Local.Util) * 8; }
};

class TVerificador {
public:
    TVerificador(THDD& hdd, TParticao& p, TOpcoesSolidez o) : leitor_(hdd, p), p_(p), o_(o) {}

    // Without a readable superblock with the right magic there is no root to start from, so that
    // single problem is the whole result. The errors are moved out at the end, so an object serves
    // for one run.
    std::vector<std::string> Executar() {
        TPFS_SuperBlock sb{};
        if (!leitor_.LerSuperBloco(sb)) return {"superblock could not be read whole"};
        if (static_cast<uint32_t>(sb.Magica) != MAGICA_SUPERBLOCO) return {"superblock magic is wrong"};
        LerBitmaps(sb);
        ReservarMetadados(sb);
        Percorrer(sb.Raiz.Bloco, static_cast<uint8_t>(static_cast<uint16_t>(sb.Raiz.Sub) & 0xFF));
        return std::move(erros_);
    }

private:
    // An inode still to be visited, with the folder that named it, which its \"..\" record must
    // name in turn.
    struct TPendente {
        uint32_t Zona;
        uint8_t Sub;
        uint32_t PaiZona;
        uint8_t PaiSub;
        std::string Caminho;
        int Tipo; // kind bits of the record that named it, 0 for the root
    };

    // The first problems are enough: a hostile table could otherwise yield one per zone.
    static constexpr size_t kMaxErros = 100;
    bool Bastam() const { return erros_.size() >= kMaxErros; }
    void Erro(const std::string& t) {
        if (!Bastam()) erros_.push_back(t);
    }

    void LerBitmaps(const TPFS_SuperBlock& sb) {
        // One entry per part, indexed by part number, with the main part at 0.
        partes_.resize(static_cast<size_t>(p_.NumSubs) + 1);
        for (int i = 0; i <= p_.NumSubs; ++i) {
            uint8_t s = static_cast<uint8_t>(i);
            TParte& parte = partes_[s];
            parte.Local = LocalBitmap(leitor_, &sb, s);
            int64_t pos = leitor_.Base(s) + static_cast<int64_t>(parte.Local.Bloco) * ZONA;
            parte.Lido = leitor_.Ler(pos, static_cast<size_t>(parte.Local.Util), parte.Bits);
            if (!parte.Lido) Erro("bitmap of part " + std::to_string(s) + " could not be read whole");
        }
    }

    // Notes the owner of zones [z0, z0 + n) without looking at their bitmap bits. The end is
    // capped at 2^32 because the key holds 32 bits of zone number and would wrap onto low zones.
    void Reservar(uint8_t s, uint64_t z0, uint64_t n, const std::string& dono) {
        uint64_t fim = std::min<uint64_t>(z0 + n, 0x100000000ULL);
        for (uint64_t z = z0; z < fim && !Bastam(); ++z) {
            auto [it, novo] = donos_.emplace(Chave(s, static_cast<uint32_t>(z)), dono);
            if (!novo) Erro(Zona(s, z) + " is held by both " + it->second + " and " + dono);
        }
    }

    // Runs before the walk, so an inode that claims a metadata zone later collides with the owner
    // noted here.
    void ReservarMetadados(const TPFS_SuperBlock& sb) {
        Reservar(0, 0, 0x200, "the header area");
        Reservar(0, 0x200, 1, "the superblock");
        for (int i = 0; i <= p_.NumSubs; ++i) {
            uint8_t s = static_cast<uint8_t>(i);
            const TParte& parte = partes_[s];
            if (s != 0) Reservar(s, 0, 1, "the sub-partition header");
            // Rounded up to whole zones: 2048 bytes in use still take one zone, 8193 take two.
            Reservar(s, parte.Local.Bloco, static_cast<uint64_t>((parte.Local.Util + ZONA - 1) / ZONA),
                     "the bitmap");
        }
        uint8_t ls = static_cast<uint8_t>(static_cast<uint16_t>(sb.Log.Sub) & 0xFF);
        if (ls <= p_.NumSubs) Reservar(ls, sb.Log.Bloco, static_cast<uint16_t>(sb.Log.Quantidade), "the log");
        else Erro("the log names part " + std::to_string(ls));
    }

    // One zone of an inode: inside its bitmap, marked used, owned once.
    void Reivindicar(uint8_t s, uint64_t z, const std::string& dono) {
        // Callers must have checked s against NumSubs, since it indexes the parts directly.
        const TParte& parte = partes_[s];
        if (!parte.Coberta(z)) {
            Erro(Zona(s, z) + " of " + dono + " has no bit in the bitmap in use");
        } else if (!parte.Ocupada(z)) {
            Erro(Zona(s, z) + " of " + dono + " is marked free");
        }
        if (z > 0xFFFFFFFFULL) {
            Erro(Zona(s, z) + " of " + dono + " is past the zone numbers");
            return;
        }
        // The first owner stays in the map, so a later claim can name both holders.
        auto [it, novo] = donos_.emplace(Chave(s, static_cast<uint32_t>(z)), dono);
        if (!novo) Erro(Zona(s, z) + " belongs to both " + it->second + " and " + dono);
    }

    void Percorrer(uint32_t zonaRaiz, uint8_t subRaiz) {
        // An explicit stack keeps deep folder trees off the call stack. The root is entered as its
        // own parent, which is what its \"..\" must say.
        std::vector<TPendente> pilha{{zonaRaiz, subRaiz, zonaRaiz, subRaiz, "Root", 0}};
        while (!pilha.empty() && !Bastam()) {
            // Taken out by value, because Visitar pushes onto the same stack and may move its
            // storage.
            TPendente n = std::move(pilha.back());
            pilha.pop_back();
            Visitar(n, pilha);
        }
    }

    // Checks one inode and, for a folder, queues its children. A wrong magic or checksum is noted
    // and the visit goes on; it stops early where the inode cannot be located or read, or was
    // already seen.
    void Visitar(const TPendente& n, std::vector<TPendente>& pilha) {
        const std::string& c = n.Caminho;
        if (n.Sub > p_.NumSubs) {
            Erro(c + ": names part " + std::to_string(n.Sub) + ", beyond the sub-partitions");
            return;
        }
        // Marked before anything is read, which also ends the walk on cycles: a folder listing its
        // own ancestor as a child is reported once and not entered again.
        if (!visitados_.insert(Chave(n.Sub, n.Zona)).second) {
            Erro(c + ": its inode (" + Zona(n.Sub, n.Zona) + ") is reached twice");
            return;
        }
        std::vector<uint8_t> bruto;
        if (!leitor_.Ler(leitor_.Base(n.Sub) + static_cast<int64_t>(n.Zona) * ZONA, 1024, bruto)) {
            Erro(c + ": inode could not be read whole");
            return;
        }
        TPFS_Inode in{};
        std::memcpy(&in, bruto.data(), 1024);
        // The checksum is recomputed on a copy, leaving the stored value in the original for the
        // comparison.
        TPFS_Inode soma = in;
        ChecksumInode(soma);
        if (static_cast<uint32_t>(in.Magica) != MAGICA_INODE) Erro(c + ": inode magic is wrong");
        if (static_cast<uint32_t>(soma.Checksum) != static_cast<uint32_t>(in.Checksum))
            Erro(c + ": inode checksum is wrong");
        auto igual = [](const TPFS_BlockInfo& b, uint32_t z, uint16_t s, uint16_t q) {
            return b.Bloco == z && b.Sub == s && b.Quantidade == q;
        };
        if (!igual(in.Proprio, n.Zona, n.Sub, 1)) Erro(c + ": Proprio does not name the inode's own zone");
        if (!igual(in.Segmentos[0], n.Zona, n.Sub, 1)) Erro(c + ": extent 0 is not the inode's own zone");
        if (in.SubProprio != n.Sub) Erro(c + ": SubProprio is wrong");
        uint32_t numSeg = in.NumSegmentos;
        if (numSeg < 1 || numSeg > MAX_SEGMENTOS) {
            Erro(c + ": NumSegmentos is " + std::to_string(numSeg));
            // Keeps the later loops within the extent table when the stored count is out of range.
            numSeg = std::clamp<uint32_t>(numSeg, 1, MAX_SEGMENTOS);
        }
        bool arquivo = in.Atributo == ATRIBUTO_ARQUIVO;
        // Kind 2 belongs to files and 1 to whatever is not a file; the root has no record to
        // compare with.
        if (n.Tipo != 0 && n.Tipo != (arquivo ? 2 : 1))
            Erro(c + ": record kind " + std::to_string(n.Tipo) + " disagrees with the inode's attribute");
        int64_t tamanho = static_cast<int64_t>(static_cast<uint64_t>(in.Tamanho));
        if (tamanho < 0) Erro(c + ": negative size");

        Reivindicar(n.Sub, n.Zona, c);
        uint64_t zonasDados = 0;
        bool extentesValidos = true;
        // Starts at 1 because extent 0 is the inode's own zone, claimed just above; claiming it
        // again would report a false double owner.
        for (uint32_t i = 1; i < numSeg; ++i) {
            const TPFS_BlockInfo& e = in.Segmentos[i];
            // Compared at its full 16 bits before narrowing, otherwise 0x0101 would pass as part
            // 1.
            uint16_t sub16 = e.Sub;
            if (sub16 > p_.NumSubs) {
                Erro(c + ": extent " + std::to_string(i) + " names part " + std::to_string(sub16));
                extentesValidos = false;
                continue;
            }
            uint8_t s = static_cast<uint8_t>(sub16);
            // An extent past the bitmap in use is told once, not zone by zone.
            uint64_t fim = static_cast<uint64_t>(e.Bloco) + e.Quantidade;
            // With 16384 zones covered, an extent of 8 zones at 16380 gives one error and only
            // 16380 to 16383 are claimed. One that starts past the end claims nothing.
            uint64_t cobertas = static_cast<uint64_t>(partes_[s].Local.Util) * 8;
            if (fim > cobertas && fim > e.Bloco) {
                Erro(c + ": extent " + std::to_string(i) + " runs past the bitmap in use (" +
                     Zona(s, std::max<uint64_t>(e.Bloco, cobertas)) + ")");
                fim = std::max<uint64_t>(e.Bloco, cobertas);
            }
            for (uint64_t z = e.Bloco; z < fim && !Bastam(); ++z) Reivindicar(s, z, c);
            // Counts the full extent, also when its tail was cut off above, so the size check
            // below does not report the same extent a second time.
            zonasDados += e.Quantidade;
        }
        if (tamanho > 0 && zonasDados * ZONA < static_cast<uint64_t>(tamanho))
            Erro(c + ": its extents hold fewer bytes than its size");
        // Files end here. A folder with an extent in a nonexistent part is not read, since
        // LerDados narrows the part number and forms positions without checking it.
        if (arquivo || !extentesValidos || tamanho < 0) return;
        // Bounds the memory that reading the folder takes.
        if (tamanho > (64LL << 20)) {
            Erro(c + ": folder size " + std::to_string(tamanho) + " is not believable");
            return;
        }
        std::vector<uint8_t> dados;
        if (!LerDados(in, numSeg, tamanho, dados)) {
            Erro(c + ": folder data could not be read whole");
            return;
        }
        LerRegistros(n, dados, pilha);
    }

    // Joins the data extents in order, cutting the last to the remaining size: 10000 bytes over
    // two one-zone extents are read as 8192 and 1808. False also when the extents end before the
    // size is reached.
    bool LerDados(const TPFS_Inode& in, uint32_t numSeg, int64_t tamanho, std::vector<uint8_t>& dados) {
        dados.clear();
        for (uint32_t i = 1; i < numSeg && static_cast<int64_t>(dados.size()) < tamanho; ++i) {
            const TPFS_BlockInfo& e = in.Segmentos[i];
            int64_t falta = tamanho - static_cast<int64_t>(dados.size());
            int64_t n = std::min<int64_t>(falta, static_cast<int64_t>(e.Quantidade) * ZONA);
            std::vector<uint8_t> v;
            int64_t pos = leitor_.Base(static_cast<uint8_t>(static_cast<uint16_t>(e.Sub))) +
                          static_cast<int64_t>(static_cast<uint32_t>(e.Bloco)) * ZONA;
            if (!leitor_.Ler(pos, static_cast<size_t>(n), v)) return false;
            dados.insert(dados.end(), v.begin(), v.end());
        }
        return static_cast<int64_t>(dados.size()) == tamanho;
    }

    // Walks the records by their own lengths. Where a length cannot be believed the next record
    // cannot be found, so the loop stops there; children gathered until then are still visited.
    void LerRegistros(const TPendente& n, const std::vector<uint8_t>& d, std::vector<TPendente>& pilha) {
        const std::string& c = n.Caminho;
        size_t tam = d.size();
        if (o_.RegistrosEmSetores && tam % 512 != 0)
            Erro(c + ": folder size " + std::to_string(tam) + " is not a whole number of sectors");
        std::unordered_set<std::string> nomes;
        std::vector<TPendente> filhos;
        size_t off = 0;
        int idx = 0;
        while (off < tam) {
            std::string onde = c + ": record " + std::to_string(idx) + " at " + std::to_string(off);
            if (tam - off < 8) {
                Erro(onde + ": a tail of " + std::to_string(tam - off) + " bytes");
                break;
            }
            TPFS_Dentry h{};
            std::memcpy(&h, d.data() + off, 8);
            uint32_t inode = h.Inode;
            uint16_t tr = h.TamanhoRegistro;
            // The low 12 bits are the length and the high 4 the kind: 0x11F4 is kind 1, length
            // 500.
            size_t len = tr & 0xFFF;
            int tipo = tr >> 12;
            size_t nl = h.TamanhoNome;
            bool livre = inode == 0;
            // The minimum of 12 also guarantees that the loop moves forward. A zero inode marks a
            // free record, which may have no name.
            if (len < 8 + nl || len < 12 || len % 4 != 0 || (!livre && nl == 0)) {
                Erro(onde + ": length " + std::to_string(len) + " with a name of " + std::to_string(nl));
                break;
            }
            if (off + len > tam) {
                Erro(onde + ": length " + std::to_string(len) + " runs past the data");
                break;
            }
            // At offset 500 a length of 12 ends at byte 511 and fits; 16 would end at 515, in the
            // next sector.
            if (o_.RegistrosEmSetores && off / 512 != (off + len - 1) / 512)
                Erro(onde + ": length " + std::to_string(len) + " crosses a sector boundary");
            // Built with an explicit length, so a zero byte inside the name survives to be found.
            std::string nome(reinterpret_cast<const char*>(d.data() + off + 8), nl);
            if (nome.find('\0') != std::string::npos) Erro(onde + ": zero byte inside the name");
            // Free records may keep old bytes behind the name. The range is valid because both
            // length checks above have passed.
            if (!livre && std::any_of(d.begin() + static_cast<std::ptrdiff_t>(off + 8 + nl),
                                      d.begin() + static_cast<std::ptrdiff_t>(off + len),
                                      [](uint8_t b) { return b != 0; }))
                Erro(onde + ": bytes behind the name are not zero");
            if (idx == 0 && (nome != "." || inode != n.Zona || h.Sub != n.Sub || tipo != 1))
                Erro(onde + ": the first record is not \".\" naming the folder itself");
            else if (idx == 1 && (nome != ".." || inode != n.PaiZona || h.Sub != n.PaiSub || tipo != 1))
                Erro(onde + ": the second record is not \"..\" naming the parent");
            else if (idx >= 2 && !livre) {
                if (tipo != 1 && tipo != 2) Erro(onde + ": kind bits " + std::to_string(tipo));
                if (nome == "." || nome == "..") Erro(onde + ": a further \"" + nome + "\"");
                if (!nomes.insert(nome).second) Erro(onde + ": name \"" + nome + "\" appears twice");
                filhos.push_back({inode, h.Sub, n.Zona, n.Sub, c + "/" + nome, tipo});
            }
            off += len;
            ++idx;
        }
        if (idx < 2) Erro(c + ": fewer than two records");
        // Visited in record order.
        pilha.insert(pilha.end(), filhos.rbegin(), filhos.rend());
    }

    TLeitor leitor_;
    TParticao& p_;
    TOpcoesSolidez o_;
    // Filled by LerBitmaps, which the other steps rely on.
    std::vector<TParte> partes_;
    // First owner of each zone, metadata and inodes alike, keyed by Chave.
    std::unordered_map<uint64_t, std::string> donos_;
    std::unordered_set<uint64_t> visitados_;
    std::vector<std::string> erros_;
};

} // namespace

// An empty result means that no problem was found.
std::vector<std::string> VerificarSolidez(THDD& hdd, TParticao& p, TOpcoesSolidez opcoes) {
    return TVerificador(hdd, p, opcoes).Executar();
}

// Falls back to the length given by the part's size alone when the superblock is unreadable or has
// the wrong magic.
int64_t ComprimentoBitmapUtil(THDD& hdd, TParticao& p, uint8_t s) {
    TLeitor leitor(hdd, p);
    TPFS_SuperBlock sb{};
    bool temSb = leitor.LerSuperBloco(sb) && static_cast<uint32_t>(sb.Magica) == MAGICA_SUPERBLOCO;
    return LocalBitmap(leitor, temSb ? &sb : nullptr, s).Util;
}

std::vector<TBitmapBruto> BitmapsBrutos(THDD& hdd, TParticao& p) {
    TLeitor leitor(hdd, p);
    TPFS_SuperBlock sb{};
    bool temSb = leitor.LerSuperBloco(sb) && static_cast<uint32_t>(sb.Magica) == MAGICA_SUPERBLOCO;
    std::vector<TBitmapBruto> r(static_cast<size_t>(p.NumSubs) + 1);
    for (size_t s = 0; s < r.size(); ++s) {
        TLocalBitmap local = LocalBitmap(leitor, temSb ? &sb : nullptr, static_cast<uint8_t>(s));
        leitor.Ler(leitor.Base(static_cast<uint8_t>(s)) + static_cast<int64_t>(local.Bloco) * ZONA,
                   static_cast<size_t>(local.Util), r[s].Bits);
        // First zone behind the bitmap: 0x202 in a main part with 2048 bytes in use, 2 in a
        // sub-partition of that size.
        r[s].Reservadas = local.Bloco + static_cast<uint64_t>((local.Util + ZONA - 1) / ZONA);
    }
    return r;
}

// One set per part, in part order. Bit 1 of byte 64 gives zone 64 * 8 + 1 = 0x201.
std::vector<std::set<uint32_t>> ZonasOcupadas(THDD& hdd, TParticao& p) {
    const auto brutos = BitmapsBrutos(hdd, p);
    std::vector<std::set<uint32_t>> r(brutos.size());
    for (size_t s = 0; s < r.size(); ++s) {
        const auto& bits = brutos[s].Bits;
        for (size_t k = 0; k < bits.size(); ++k)
            for (int b = 0; b < 8; ++b)
                if (bits[k] >> b & 1) r[s].insert(static_cast<uint32_t>(k * 8 + static_cast<size_t>(b)));
    }
    return r;
}

} // namespace tessarine::teste
