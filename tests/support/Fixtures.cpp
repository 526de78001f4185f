/*
 * Makes the throwaway folders and sparse disk images that the tests run on, and the hooks through
 * which they watch the program or make it fail. A TCadeia is filled by Mestre and Particao, Fim
 * gives the size for the TImagem, Gravar lays the header chain, and LancarPFS then puts a
 * ready-made PFS in the partitions. Gravar has to come before LancarPFS, because it is what works
 * out the start sectors. The remaining objects act on program-wide state (error reporter,
 * separators, drive folder, device wrapper) and hold it for their own lifetime, so a test creates
 * them before the THDD they are meant to affect.
 */
#include "Fixtures.h"

#include "ArquivoPC.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <unordered_set>

#ifdef _WIN32
#include <windows.h>
#include <winioctl.h>

#include "TextoWin.h"
#else
#include <unistd.h>
#endif

namespace tessarine::teste {

namespace fs = std::filesystem;

// Windows lets no second writer into an open image, and the fixtures write under open THDDs.
const TCosturaTeste<bool> gFixturesEscrevem(&TCosturasTeste::EscritaPartilhada, true);

// Goes through u8string because a path made from a plain std::string is read in the system's
// narrow code page on Windows, which would garble names outside ASCII.
fs::path CaminhoDe(const std::string& utf8) { return fs::path(std::u8string(utf8.begin(), utf8.end())); }

std::string NomeUtf8(const fs::path& caminho) {
    std::u8string u8 = caminho.u8string();
    return std::string(u8.begin(), u8.end());
}

#ifdef _WIN32
std::string TextoSemArquivo() { return TextoErroWin(ERROR_FILE_NOT_FOUND); }
std::string TextoSemCaminho() { return TextoErroWin(ERROR_PATH_NOT_FOUND); }
std::string TextoEhPasta() { return TextoErroWin(ERROR_ACCESS_DENIED); }
#else
std::string TextoSemArquivo() { return std::strerror(ENOENT); }
std::string TextoSemCaminho() { return std::strerror(ENOENT); }
// Opening a folder as a file gives a different error on each system: access denied on Windows,
// EISDIR here.
std::string TextoEhPasta() { return std::strerror(EISDIR); }
#endif

TPastaTemp::TPastaTemp() {
#ifdef _WIN32
    std::random_device acaso;
    std::error_code ec;
    const fs::path base = fs::temp_directory_path(ec);
    for (int i = 0; i < 100 && caminho_.empty(); ++i) {
        fs::path p = base / ("tessarine-" + std::to_string(acaso()));
        // create_directory returns false when the name is already taken, so the loop just draws
        // another number; only a hundred misses in a row end in the exception.
        if (fs::create_directory(p, ec)) caminho_ = NomeUtf8(p);
    }
    if (caminho_.empty()) throw std::runtime_error("no temporary folder");
#else
    const char* base = std::getenv("TMPDIR");
    std::string modelo = std::string(base && *base ? base : "/tmp") + "/tessarine-XXXXXX";
    // mkdtemp writes the final name over the X's, so it needs a writable buffer with its own
    // terminating zero.
    std::vector<char> buf(modelo.begin(), modelo.end());
    buf.push_back('\0');
    if (!mkdtemp(buf.data())) throw std::runtime_error("mkdtemp failed");
    caminho_ = buf.data();
#endif
}

TPastaTemp::~TPastaTemp() {
    // Removals still pending are waited for first, so that they do not run against remove_all. The
    // error_code overload keeps a failed clean-up from throwing out of a destructor.
    EsperarRemocoesPendentes();
    std::error_code ec;
    fs::remove_all(CaminhoDe(caminho_), ec);
}

void EscreverArquivoPC(const std::string& caminho, std::span<const uint8_t> bytes) {
    std::ofstream f(CaminhoDe(caminho), std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Also catches a file that did not open: writing to a failed stream leaves it failed.
    if (!f) throw std::runtime_error("cannot write " + caminho);
}

// A file that cannot be opened gives an empty vector, just as an empty file does; use
// ExisteArquivoPC where the difference matters.
std::vector<uint8_t> LerArquivoPC(const std::string& caminho) {
    std::ifstream f(CaminhoDe(caminho), std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

bool ExisteArquivoPC(const std::string& caminho) { return fs::exists(CaminhoDe(caminho)); }

std::vector<std::string> ArquivosEm(const TPastaTemp& pasta) {
    EsperarRemocoesPendentes();
    std::vector<std::string> r;
    for (const auto& f : fs::directory_iterator(CaminhoDe(pasta.Caminho()))) r.push_back(NomeUtf8(f.path().filename()));
    // The directory iterator promises no order, so the names are sorted to let tests compare whole
    // lists.
    std::sort(r.begin(), r.end());
    return r;
}

// The standard fixes the output of mt19937, so a seed gives the same bytes on every platform, and
// a shorter run is a prefix of a longer one with the same seed.
std::vector<uint8_t> BytesAleatorios(size_t n, uint32_t semente) {
    std::mt19937 g(semente);
    std::vector<uint8_t> v(n);
    for (auto& b : v) b = static_cast<uint8_t>(g());
    return v;
}

// ---------------------------------------------------------------------------------------------
void CriarEsparso(const std::string& caminho, int64_t bytes) {
#ifdef _WIN32
    // The run-time library's resize stops at 2 GiB here.
    HANDLE h = CreateFileW(CaminhoDe(caminho).c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                           nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot create " + caminho);
    DWORD ret = 0;
    // The result is not looked at: without sparse support the file still gets its length, it
    // merely takes up the space.
    DeviceIoControl(h, FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &ret, nullptr);
    LARGE_INTEGER fim{};
    fim.QuadPart = bytes;
    // Moving the pointer alone does not lengthen the file; SetEndOfFile sets the length at the
    // pointer.
    bool ok = SetFilePointerEx(h, fim, nullptr, FILE_BEGIN) && SetEndOfFile(h);
    CloseHandle(h);
    if (!ok) throw std::runtime_error("cannot create " + caminho);
#else
    // The inner block creates the file, or empties an old one, and closes it, because resize_file
    // needs an existing file. The bytes it then adds read as zero.
    std::error_code ec;
    { std::ofstream f(CaminhoDe(caminho), std::ios::binary | std::ios::trunc); }
    fs::resize_file(CaminhoDe(caminho), static_cast<uintmax_t>(bytes), ec);
    if (ec) throw std::runtime_error("cannot create " + caminho);
#endif
}

TImagem::TImagem(int64_t bytes, const std::string& nome) : pasta_(std::make_unique<TPastaTemp>()), tamanho_(bytes) {
    caminho_ = pasta_->Arquivo(nome);
    CriarEsparso(caminho_, bytes);
}

// No temporary folder here: the file belongs to the caller and stays after the object is gone.
// Whatever was at that path is emptied.
TImagem::TImagem(const std::string& caminho, int64_t bytes) : caminho_(caminho), tamanho_(bytes) {
    CriarEsparso(caminho_, bytes);
}

TImagem::~TImagem() = default;

void TImagem::Escrever(int64_t pos, std::span<const uint8_t> bytes) {
    // in together with out opens without truncating, so only the given range changes. The file is
    // opened anew for each call and flushed before the check, so a THDD open on the same image can
    // read the bytes on return.
    std::fstream f(CaminhoDe(caminho_), std::ios::binary | std::ios::in | std::ios::out);
    if (!f) throw std::runtime_error("cannot open " + caminho_);
    f.seekp(pos);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    f.flush();
    if (!f) throw std::runtime_error("short fixture write");
}

std::vector<uint8_t> TImagem::Ler(int64_t pos, size_t n) const {
    std::vector<uint8_t> v(n);
    std::ifstream f(CaminhoDe(caminho_), std::ios::binary);
    if (!f) throw std::runtime_error("cannot open " + caminho_);
    f.seekg(pos);
    f.read(reinterpret_cast<char*>(v.data()), static_cast<std::streamsize>(n));
    // A read that meets the end of the file sets the fail state, and the vector shrinks to what
    // came: 512 bytes asked for 100 before the end give 100, and a position past the end gives
    // none.
    v.resize(f ? n : static_cast<size_t>(std::max<std::streamsize>(f.gcount(), 0)));
    return v;
}

TAPA_Header TImagem::LerHeader(uint32_t setor) const {
    TAPA_Header h{};
    // Widened before multiplying: in 32 bits the product would wrap from sector 8388608 (4 GiB)
    // on. If the image ends early, the rest of the header stays zero.
    auto v = Ler(static_cast<int64_t>(setor) * 512, 1024);
    std::memcpy(&h, v.data(), std::min<size_t>(v.size(), 1024));
    return h;
}

// Unlike LerHeader, this takes a position in bytes, not a sector.
TPFS_Inode TImagem::LerInode(int64_t pos) const {
    TPFS_Inode i{};
    auto v = Ler(pos, 1024);
    std::memcpy(&i, v.data(), std::min<size_t>(v.size(), 1024));
    return i;
}

// ---------------------------------------------------------------------------------------------
TAPA_Header NovoHeader(const std::string& nome, uint32_t inicio, uint32_t tamanho, uint32_t proximo,
                       uint32_t anterior) {
    TAPA_Header h{};
    h.Magica = MAGICA_APA;
    h.Proximo = proximo;
    h.Anterior = anterior;
    // Names are cut at 32 bytes; a shorter one is followed by zeros, one of exactly 32 has no
    // terminator. The checksum is still zero here, GravarHeader fills it in.
    std::memcpy(h.Nome, nome.data(), std::min<size_t>(nome.size(), 32));
    h.Inicio = inicio;
    h.Tamanho = tamanho;
    h.Tipo = 0x0100;
    h.Constante = 0x0201;
    return h;
}

TAPA_Header NovoHeaderSub(uint32_t inicio, uint32_t tamanho, uint32_t principal, uint32_t numero) {
    // With next 0 and the main partition as previous, the links fit a part that directly follows
    // its main one and ends the chain; any other place needs other links.
    TAPA_Header h = NovoHeader("", inicio, tamanho, 0, principal);
    h.Flags = FLAG_SUBPARTICAO;
    h.Principal = principal;
    h.Numero = numero;
    return h;
}

void GravarHeader(TImagem& img, uint32_t setor, TAPA_Header h, bool checksumCerto) {
    // Computed last, over the finished header. `h` is a copy, so the caller's header keeps its old
    // checksum.
    ChecksumAPA(h);
    // XOR with a non-zero constant can never give back the right value, so the header is sure to
    // be wrong.
    if (!checksumCerto) h.Checksum = static_cast<uint32_t>(h.Checksum) ^ 0xDEADBEEF;
    img.Escrever(static_cast<int64_t>(setor) * 512, h.Bytes());
}

TCadeia& TCadeia::Mestre(uint32_t setores) {
    SetoresMestre = setores;
    return *this;
}

TCadeia& TCadeia::Particao(const std::string& nome, uint32_t setores, std::vector<uint32_t> subs) {
    // The starts stay 0 and empty until Gravar assigns them; the order of these calls is the order
    // on the disk.
    Pecas.push_back(TPeca{nome, setores, std::move(subs), 0, {}});
    return *this;
}

// The first sector behind the last piece. It needs only the lengths, so it can size the image
// before Gravar runs: a master of 262144 sectors and a partition of 262144 with one sub of 262144
// give 786432.
uint32_t TCadeia::Fim() const {
    uint32_t fim = SetoresMestre;
    for (const auto& p : Pecas) {
        fim += p.Setores;
        for (uint32_t s : p.Subs) fim += s;
    }
    return fim;
}

void TCadeia::Gravar(TImagem& img) {
    // Every header in chain order: (start, length, owner index or -1, sub number).
    struct THd { uint32_t inicio, tamanho; int peca; int sub; };
    std::vector<THd> hs{{0, SetoresMestre, -1, 0}};
    // A first pass fixes every start, since a header names its successor and a main header lists
    // its subs, all lying further on. Clearing InicioSubs lets Gravar run again without doubling
    // the list.
    uint32_t pos = SetoresMestre;
    for (size_t i = 0; i < Pecas.size(); ++i) {
        Pecas[i].Inicio = pos;
        Pecas[i].InicioSubs.clear();
        hs.push_back({pos, Pecas[i].Setores, static_cast<int>(i), 0});
        pos += Pecas[i].Setores;
        for (size_t k = 0; k < Pecas[i].Subs.size(); ++k) {
            Pecas[i].InicioSubs.push_back(pos);
            hs.push_back({pos, Pecas[i].Subs[k], static_cast<int>(i), static_cast<int>(k + 1)});
            pos += Pecas[i].Subs[k];
        }
    }
    for (size_t j = 0; j < hs.size(); ++j) {
        // The last header has next 0, and the master's previous points at the last one. Headers at
        // 0, 262144 and 524288 get next 262144, 524288, 0 and previous 524288, 0, 262144. A master
        // alone points at itself, with 0 in both.
        uint32_t proximo = j + 1 < hs.size() ? hs[j + 1].inicio : 0;
        uint32_t anterior = j == 0 ? hs.back().inicio : hs[j - 1].inicio;
        std::string nome = hs[j].peca < 0 ? "__mbr" : (hs[j].sub == 0 ? Pecas[static_cast<size_t>(hs[j].peca)].Nome : "");
        TAPA_Header h = NovoHeader(nome, hs[j].inicio, hs[j].tamanho, proximo, anterior);
        if (hs[j].peca >= 0) {
            const TPeca& p = Pecas[static_cast<size_t>(hs[j].peca)];
            if (hs[j].sub == 0) {
                h.NumSubs = static_cast<uint32_t>(p.Subs.size());
                // The table takes the first 64 subs; each sub also gets a header of its own in the
                // chain.
                for (size_t k = 0; k < p.Subs.size() && k < 64; ++k) {
                    h.Subs[k].Inicio = p.InicioSubs[k];
                    h.Subs[k].Tamanho = p.Subs[k];
                }
            } else {
                h.Flags = FLAG_SUBPARTICAO;
                h.Principal = p.Inicio;
                h.Numero = static_cast<uint32_t>(hs[j].sub);
            }
        }
        GravarHeader(img, hs[j].inicio, h);
    }
}

void LancarPFS(TImagem& img, const TCadeia::TPeca& peca) {
    int64_t base = static_cast<int64_t>(peca.Inicio) * 512;
    // Zones are 8192 bytes counted from the partition's start, so zone 0x200 lies 4 MiB in. The
    // same blocks are laid whatever the partition's length.
    auto z = [&](uint32_t zona) { return base + static_cast<int64_t>(zona) * 8192; };
    img.Escrever(z(0x200), ModeloSuperBlocos);
    img.Escrever(z(0x201), ModeloBitmap);
    img.Escrever(z(0x202), ModeloLog);
    img.Escrever(z(0x212), ModeloInodeRaiz);
    img.Escrever(z(0x213), ModeloPastaRaiz);
    for (size_t k = 0; k < peca.Subs.size(); ++k) {
        // A sub-partition keeps its bitmap in zone 1. Bits 0 and 1 mark as used the zone of the
        // header and that of the bitmap itself; everything after reads as free because a new image
        // is zero there.
        uint8_t b[512] = {0x03};
        img.Escrever(static_cast<int64_t>(peca.InicioSubs[k]) * 512 + 8192, b);
    }
}

void LancarPFS(TImagem& img, const TCadeia& cadeia) {
    for (const auto& p : cadeia.Pecas) LancarPFS(img, p);
}

bool AbrirParaInspecao(THDD& hdd, const std::string& caminho) {
    // The seam object lives only for this call, while `hdd` stays open for the caller.
    TCosturaTeste<bool> inspecao(&TCosturasTeste::Inspecao, true);
    return hdd.Abrir(caminho);
}

std::vector<std::string> ParticoesListadas(const std::string& caminho) {
    THDD h;
    std::vector<std::string> nomes;
    // An image that does not open gives the same empty list as one without partitions.
    if (!AbrirParaInspecao(h, caminho)) return nomes;
    for (int32_t i = 0; i < h.NumeroParticoes(); ++i) nomes.push_back(h.Particao(i)->Nome);
    return nomes;
}

// ---------------------------------------------------------------------------------------------
TRegistroErros::TRegistroErros() {
    DefinirRelatorErro([this](const std::string& t) { Textos.push_back(t); });
}
// Clears the reporter, which holds `this`, rather than bringing back an earlier one; so keep one
// recorder at a time.
TRegistroErros::~TRegistroErros() { DefinirRelatorErro(nullptr); }

TSeparadoresFixos::TSeparadoresFixos(const std::string& milhar, const std::string& decimal, const std::string& data,
                                     const std::string& hora) {
    DefinirSeparadores(TSeparadores{milhar, decimal, data, hora});
}
TSeparadoresFixos::~TSeparadoresFixos() { RestaurarSeparadores(); }

// The seam takes its value from pasta_, which therefore has to be constructed first.
TPastaDrives::TPastaDrives() : costura_(&TCosturasTeste::PastaDrives, pasta_.Caminho()) {}
TPastaDrives::~TPastaDrives() = default;

// Only names the path; no file exists there until Adicionar makes one.
std::string TPastaDrives::Caminho(int d) const { return CaminhoDrive(d); }

std::string TPastaDrives::Adicionar(int d, int64_t bytes) {
    std::string c = CaminhoDrive(d);
    CriarEsparso(c, bytes);
    return c;
}

// ---------------------------------------------------------------------------------------------
namespace {
// The recorders alive: a disk object may outlive the recorder that wrapped its device (its
// destructor still flushes), and then passes straight through.
std::unordered_set<const TDispositivoTeste*>& Vivos() {
    static std::unordered_set<const TDispositivoTeste*> v;
    return v;
}

// Stands between a disk object and its real device, logging each call and injecting the failures
// the recorder asks for. t_ may dangle, so it is reached only through Teste(), which looks the
// address up among the living on every call.
class TEmbrulho final : public TDispositivo {
public:
    TEmbrulho(std::unique_ptr<TDispositivo> d, TDispositivoTeste& t) : d_(std::move(d)), t_(&t) {}
    int64_t LerEm(int64_t pos, std::span<uint8_t> buf) override {
        TDispositivoTeste* t = Teste();
        // Logged before any failure is decided and with the length asked for, so failed and
        // shortened reads show up too.
        if (t) t->Leituras.push_back({pos, static_cast<int64_t>(buf.size()), buf.data()});
        if (t && t->FalharLeituras) return -1;
        // Plays a device that ends early; a negative value means no limit. With FimLeitura 1000, a
        // read of 200 bytes at 900 is cut to 100, and one at 1000 returns 0.
        if (t && t->FimLeitura >= 0) {
            if (pos >= t->FimLeitura) return 0;
            if (pos + static_cast<int64_t>(buf.size()) > t->FimLeitura)
                buf = buf.first(static_cast<size_t>(t->FimLeitura - pos));
        }
        return d_->LerEm(pos, buf);
    }
    int64_t EscreverEm(int64_t pos, std::span<const uint8_t> buf) override {
        TDispositivoTeste* t = Teste();
        if (!t) return d_->EscreverEm(pos, buf);
        // The index of this write in the log, from 0; CortarEm and FalharEm are compared with it.
        const int64_t k = static_cast<int64_t>(t->Escritas.size());
        t->Escritas.push_back({pos, static_cast<int64_t>(buf.size()), buf.data()});
        if (t->FalharEscritas) return -1;
        // Plays a power cut: the write reports full success but never reaches the device. With
        // CortarEm 3, writes 0 to 2 land and all later ones are lost.
        if (t->CortarEm >= 0 && k >= t->CortarEm) return static_cast<int64_t>(buf.size());
        if (t->FalharEm >= 0 && (k == t->FalharEm || (t->FalharDali && k > t->FalharEm))) return -1;
        if (t->GuardarAntigos) {
            std::vector<uint8_t> antigo(buf.size(), 0);
            // The old bytes must be taken before the write, and straight from the device, so this
            // read is neither logged nor made to fail. Past the end of the device fewer bytes come
            // back, and the saved piece is just as short.
            int64_t r = d_->LerEm(pos, antigo);
            antigo.resize(static_cast<size_t>(std::max<int64_t>(r, 0)));
            t->Antigos.push_back({pos, std::move(antigo)});
        }
        return d_->EscreverEm(pos, buf);
    }
    int64_t TamanhoBytes() override { return d_->TamanhoBytes(); }
    bool Descarregar() override {
        TDispositivoTeste* t = Teste();
        if (t) {
            ++t->Descargas;
            t->EscritasAntesDaDescarga.push_back(t->Escritas.size());
            if (t->FalharDescarga) return false;
            // A cut before write k also stops the flush that would follow write k - 1.
            const bool cortado = t->CortarEm >= 0 && static_cast<int64_t>(t->Escritas.size()) >= t->CortarEm;
            // Marks the place in Antigos where the writes after this flush begin; the entries from
            // there on are those not yet covered by a flush.
            if (!cortado) t->DesdeDescarga = t->Antigos.size();
        }
        return d_->Descarregar();
    }
    std::string UltimoErro() const override {
        // The fixed text is given as soon as a failure is armed, even before it strikes. A cut is
        // not among them, since it reports success.
        const TDispositivoTeste* t = Teste();
        return t && (t->FalharLeituras || t->FalharEscritas || t->FalharDescarga || t->FalharEm >= 0)
                   ? "Input/output error"
                   : d_->UltimoErro();
    }

private:
    TDispositivoTeste* Teste() const { return Vivos().count(t_) != 0 ? t_ : nullptr; }
    std::unique_ptr<TDispositivo> d_;
    TDispositivoTeste* t_;
};
} // namespace

// Both the lambda and the set of the living hold `this`, so the recorder must stay at one address.
TDispositivoTeste::TDispositivoTeste()
    : costura_(&TCosturasTeste::Embrulho, [this](std::unique_ptr<TDispositivo> d) -> std::unique_ptr<TDispositivo> {
          return std::make_unique<TEmbrulho>(std::move(d), *this);
      }) {
    Vivos().insert(this);
}
TDispositivoTeste::~TDispositivoTeste() { Vivos().erase(this); }

int64_t TDispositivoTeste::BytesEscritosEntre(int64_t ini, int64_t fim) const {
    int64_t soma = 0;
    for (const auto& e : Escritas) {
        // Overlap of the write with [ini, fim): for 100 to 200, a write of 100 bytes at 150 adds
        // 50. Bytes written twice count twice, and failed or cut writes count as well, being in
        // the log.
        int64_t a = std::max(ini, e.Pos), b = std::min(fim, e.Pos + e.Tamanho);
        if (b > a) soma += b - a;
    }
    return soma;
}

bool TDispositivoTeste::EscreveuForaDe(const std::vector<std::pair<int64_t, int64_t>>& permitidos) const {
    for (const auto& e : Escritas) {
        // Walk the write's bytes across the allowed ranges.
        int64_t p = e.Pos, fim = e.Pos + e.Tamanho;
        // Each round jumps to the end of a range holding `p` or returns, so the loop ends, and the
        // ranges may come in any order. With [0, 512) and [512, 1024), a write of 512 bytes at 256
        // goes to 512, then 1024, and is covered; with the first alone it stops at 512 and counts
        // as outside.
        while (p < fim) {
            bool coberto = false;
            for (const auto& [a, b] : permitidos) {
                if (p >= a && p < b) {
                    p = b;
                    coberto = true;
                    break;
                }
            }
            if (!coberto) return true;
        }
    }
    return false;
}

} // namespace tessarine::teste
