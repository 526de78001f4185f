#include "Fixtures.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>

#include <fcntl.h>
#include <unistd.h>

namespace tessarine::teste {

namespace fs = std::filesystem;

TPastaTemp::TPastaTemp() {
    const char* base = std::getenv("TMPDIR");
    std::string modelo = std::string(base && *base ? base : "/tmp") + "/tessarine-XXXXXX";
    std::vector<char> buf(modelo.begin(), modelo.end());
    buf.push_back('\0');
    if (!mkdtemp(buf.data())) throw std::runtime_error("mkdtemp failed");
    caminho_ = buf.data();
}

TPastaTemp::~TPastaTemp() {
    std::error_code ec;
    fs::remove_all(caminho_, ec);
}

void EscreverArquivoPC(const std::string& caminho, std::span<const uint8_t> bytes) {
    std::ofstream f(caminho, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!f) throw std::runtime_error("cannot write " + caminho);
}

std::vector<uint8_t> LerArquivoPC(const std::string& caminho) {
    std::ifstream f(caminho, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

bool ExisteArquivoPC(const std::string& caminho) { return fs::exists(caminho); }

std::vector<uint8_t> BytesAleatorios(size_t n, uint32_t semente) {
    std::mt19937 g(semente);
    std::vector<uint8_t> v(n);
    for (auto& b : v) b = static_cast<uint8_t>(g());
    return v;
}

// ---------------------------------------------------------------------------------------------
static void CriarEsparso(const std::string& caminho, int64_t bytes) {
    int fd = ::open(caminho.c_str(), O_CREAT | O_TRUNC | O_RDWR, 0644);
    if (fd < 0 || ::ftruncate(fd, bytes) != 0) throw std::runtime_error("cannot create " + caminho);
    ::close(fd);
}

TImagem::TImagem(int64_t bytes, const std::string& nome) : pasta_(std::make_unique<TPastaTemp>()), tamanho_(bytes) {
    caminho_ = pasta_->Arquivo(nome);
    CriarEsparso(caminho_, bytes);
}

TImagem::TImagem(const std::string& caminho, int64_t bytes) : caminho_(caminho), tamanho_(bytes) {
    CriarEsparso(caminho_, bytes);
}

TImagem::~TImagem() = default;

void TImagem::Escrever(int64_t pos, std::span<const uint8_t> bytes) {
    int fd = ::open(caminho_.c_str(), O_RDWR);
    if (fd < 0) throw std::runtime_error("cannot open " + caminho_);
    ssize_t r = ::pwrite(fd, bytes.data(), bytes.size(), pos);
    ::close(fd);
    if (r != static_cast<ssize_t>(bytes.size())) throw std::runtime_error("short fixture write");
}

std::vector<uint8_t> TImagem::Ler(int64_t pos, size_t n) const {
    std::vector<uint8_t> v(n);
    int fd = ::open(caminho_.c_str(), O_RDONLY);
    if (fd < 0) throw std::runtime_error("cannot open " + caminho_);
    ssize_t r = ::pread(fd, v.data(), n, pos);
    ::close(fd);
    if (r < 0) r = 0;
    v.resize(static_cast<size_t>(r));
    return v;
}

TAPA_Header TImagem::LerHeader(uint32_t setor) const {
    TAPA_Header h{};
    auto v = Ler(static_cast<int64_t>(setor) * 512, 1024);
    std::memcpy(&h, v.data(), std::min<size_t>(v.size(), 1024));
    return h;
}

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
    std::memcpy(h.Nome, nome.data(), std::min<size_t>(nome.size(), 32));
    h.Inicio = inicio;
    h.Tamanho = tamanho;
    h.Tipo = 0x0100;
    h.Constante = 0x0201;
    return h;
}

void GravarHeader(TImagem& img, uint32_t setor, TAPA_Header h, bool checksumCerto) {
    ChecksumAPA(h);
    if (!checksumCerto) h.Checksum = static_cast<uint32_t>(h.Checksum) ^ 0xDEADBEEF;
    img.Escrever(static_cast<int64_t>(setor) * 512, h.Bytes());
}

TCadeia& TCadeia::Mestre(uint32_t setores) {
    SetoresMestre = setores;
    return *this;
}

TCadeia& TCadeia::Particao(const std::string& nome, uint32_t setores, std::vector<uint32_t> subs) {
    Pecas.push_back(TPeca{nome, setores, std::move(subs), 0, {}});
    return *this;
}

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
        uint32_t proximo = j + 1 < hs.size() ? hs[j + 1].inicio : 0;
        uint32_t anterior = j == 0 ? hs.back().inicio : hs[j - 1].inicio;
        std::string nome = hs[j].peca < 0 ? "__mbr" : (hs[j].sub == 0 ? Pecas[static_cast<size_t>(hs[j].peca)].Nome : "");
        TAPA_Header h = NovoHeader(nome, hs[j].inicio, hs[j].tamanho, proximo, anterior);
        if (hs[j].peca >= 0) {
            const TPeca& p = Pecas[static_cast<size_t>(hs[j].peca)];
            if (hs[j].sub == 0) {
                h.NumSubs = static_cast<uint32_t>(p.Subs.size());
                for (size_t k = 0; k < p.Subs.size() && k < 64; ++k) {
                    h.Subs[k].Inicio = p.InicioSubs[k];
                    h.Subs[k].Tamanho = p.Subs[k];
                }
            } else {
                h.Flags = 1;
                h.Principal = p.Inicio;
                h.Numero = static_cast<uint32_t>(hs[j].sub);
            }
        }
        GravarHeader(img, hs[j].inicio, h);
    }
}

void LancarPFS(TImagem& img, const TCadeia::TPeca& peca) {
    int64_t base = static_cast<int64_t>(peca.Inicio) * 512;
    auto z = [&](uint32_t zona) { return base + static_cast<int64_t>(zona) * 8192; };
    img.Escrever(z(0x200), ModeloSuperBlocos);
    img.Escrever(z(0x201), ModeloBitmap);
    img.Escrever(z(0x202), ModeloLog);
    img.Escrever(z(0x212), ModeloInodeRaiz);
    img.Escrever(z(0x213), ModeloPastaRaiz);
    for (size_t k = 0; k < peca.Subs.size(); ++k) {
        uint8_t b[512] = {0x03};
        img.Escrever(static_cast<int64_t>(peca.InicioSubs[k]) * 512 + 8192, b);
    }
}

void LancarPFS(TImagem& img, const TCadeia& cadeia) {
    for (const auto& p : cadeia.Pecas) LancarPFS(img, p);
}

std::vector<std::string> ParticoesListadas(const std::string& caminho) {
    THDD h;
    std::vector<std::string> nomes;
    if (!h.Abrir(caminho)) return nomes;
    for (int32_t i = 0; i < h.NumeroParticoes(); ++i) nomes.push_back(h.Particao(i)->Nome);
    return nomes;
}

// ---------------------------------------------------------------------------------------------
TRegistroErros::TRegistroErros() {
    DefinirRelatorErro([this](const std::string& t) { Textos.push_back(t); });
}
TRegistroErros::~TRegistroErros() { DefinirRelatorErro(nullptr); }

TSeparadoresFixos::TSeparadoresFixos(const std::string& milhar, const std::string& decimal, const std::string& data,
                                     const std::string& hora) {
    DefinirSeparadores(TSeparadores{milhar, decimal, data, hora});
}
TSeparadoresFixos::~TSeparadoresFixos() { RestaurarSeparadores(); }

TPastaDrives::TPastaDrives() { DefinirPastaDrivesTeste(pasta_.Caminho()); }
TPastaDrives::~TPastaDrives() { DefinirPastaDrivesTeste(""); }

std::string TPastaDrives::Caminho(int d) const { return CaminhoDrive(d); }

std::string TPastaDrives::Adicionar(int d, int64_t bytes) {
    std::string c = CaminhoDrive(d);
    CriarEsparso(c, bytes);
    return c;
}

// ---------------------------------------------------------------------------------------------
namespace {
class TEmbrulho final : public TDispositivo {
public:
    TEmbrulho(std::unique_ptr<TDispositivo> d, TDispositivoTeste& t) : d_(std::move(d)), t_(t) {}
    int64_t LerEm(int64_t pos, std::span<uint8_t> buf) override {
        if (t_.FalharLeituras) return -1;
        if (t_.FimLeitura >= 0) {
            if (pos >= t_.FimLeitura) return 0;
            if (pos + static_cast<int64_t>(buf.size()) > t_.FimLeitura)
                buf = buf.first(static_cast<size_t>(t_.FimLeitura - pos));
        }
        return d_->LerEm(pos, buf);
    }
    int64_t EscreverEm(int64_t pos, std::span<const uint8_t> buf) override {
        const int64_t k = static_cast<int64_t>(t_.Escritas.size());
        t_.Escritas.push_back({pos, static_cast<int64_t>(buf.size())});
        if (t_.FalharEscritas) return -1;
        if (t_.CortarEm >= 0 && k >= t_.CortarEm) return static_cast<int64_t>(buf.size());
        if (t_.FalharEm >= 0 && (k == t_.FalharEm || (t_.FalharDali && k > t_.FalharEm))) return -1;
        if (t_.GuardarAntigos) {
            std::vector<uint8_t> antigo(buf.size(), 0);
            int64_t r = d_->LerEm(pos, antigo);
            antigo.resize(static_cast<size_t>(std::max<int64_t>(r, 0)));
            t_.Antigos.push_back({pos, std::move(antigo)});
        }
        return d_->EscreverEm(pos, buf);
    }
    int64_t TamanhoBytes() override { return d_->TamanhoBytes(); }
    bool Descarregar() override {
        ++t_.Descargas;
        if (t_.FalharDescarga) return false;
        // A cut before write k also stops the flush that would follow write k - 1.
        const bool cortado = t_.CortarEm >= 0 && static_cast<int64_t>(t_.Escritas.size()) >= t_.CortarEm;
        if (!cortado) t_.DesdeDescarga = t_.Antigos.size();
        return d_->Descarregar();
    }
    std::string UltimoErro() const override {
        return t_.FalharLeituras || t_.FalharEscritas || t_.FalharDescarga || t_.FalharEm >= 0 ? "Input/output error"
                                                                                               : d_->UltimoErro();
    }

private:
    std::unique_ptr<TDispositivo> d_;
    TDispositivoTeste& t_;
};
} // namespace

TDispositivoTeste::TDispositivoTeste() {
    DefinirEmbrulhoDispositivo(
        [this](std::unique_ptr<TDispositivo> d) -> std::unique_ptr<TDispositivo> {
            return std::make_unique<TEmbrulho>(std::move(d), *this);
        });
}
TDispositivoTeste::~TDispositivoTeste() { DefinirEmbrulhoDispositivo(nullptr); }

int64_t TDispositivoTeste::BytesEscritosEntre(int64_t ini, int64_t fim) const {
    int64_t soma = 0;
    for (const auto& e : Escritas) {
        int64_t a = std::max(ini, e.Pos), b = std::min(fim, e.Pos + e.Tamanho);
        if (b > a) soma += b - a;
    }
    return soma;
}

bool TDispositivoTeste::EscreveuForaDe(const std::vector<std::pair<int64_t, int64_t>>& permitidos) const {
    for (const auto& e : Escritas) {
        // Walk the write's bytes across the allowed ranges.
        int64_t p = e.Pos, fim = e.Pos + e.Tamanho;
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
