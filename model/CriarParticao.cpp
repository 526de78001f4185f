// Partition creation: a new partition appended behind the last header of the chain.
#include <algorithm>

#include "ClassesTessarine.h"
#include "Datas.h"
#include "ImagemPFS.h"
#include "NomesPC.h"

namespace tessarine {

namespace {

// Partition sizes and pieces are counted in this step, which is 262144 sectors.
constexpr int64_t PASSO = 0x8000000; // 128 MiB
constexpr int64_t SETORES_PASSO = PASSO / TAMANHO_SETOR;
constexpr int64_t MIB = 1 << 20;
constexpr size_t MAX_PECAS = 64;

// The end of the chain as one guarded walk sees it.
struct TFimCadeia {
    bool Interrompido = false;
    TAPA_Header Mestre{};
    TAPA_Header Ultimo{};
    int64_t PosicaoUltimo = 0;
    int64_t SomaSetores = 0; // the sectors of the pieces walked that lie on the disk
    int64_t FimMaisDistante = 0; // sector behind the farthest piece walked
};

TFimCadeia PercorrerCadeia(THDD& hdd) {
    TFimCadeia f;
    TPasseioCadeia passeio(hdd);
    TAPA_Header h{};
    if (!passeio.Primeiro(h)) {
        f.Interrompido = true;
        return f;
    }
    f.Mestre = h;
    const int64_t setoresDisco = hdd.TamanhoDispositivo() / TAMANHO_SETOR;
    std::vector<TAPA_Header> principais;
    for (;;) {
        const uint32_t tamanho = h.Tamanho;
        f.Ultimo = h;
        f.PosicaoUltimo = passeio.Posicao();
        // A length that runs past the disk's end takes no room that the disk does not have.
        f.SomaSetores += std::clamp<int64_t>(setoresDisco - passeio.Posicao() / TAMANHO_SETOR, 0, tamanho);
        f.FimMaisDistante = std::max(f.FimMaisDistante, passeio.Posicao() / TAMANHO_SETOR + tamanho);
        const std::string nome = h.TextoNome();
        if (NomeDeParticao(nome)) principais.push_back(h);
        if (!passeio.Proximo(h)) break;
    }
    f.Interrompido = passeio.Interrompido();
    // A listed partition's table may name sub-partitions that the walk never reaches (a
    // damaged chain); the model reads and writes them all the same, so they count too. An entry
    // whose start holds no header of that partition's names nothing and is no obstacle. Its
    // header is read only when the entry would reach past what the walk met: a sound chain's
    // sub-partitions lie inside it.
    for (const TAPA_Header& m : principais) {
        for (uint32_t k = 0; k < std::min<uint32_t>(m.NumSubs & 0xFF, 64); ++k) {
            const uint32_t ini = m.Subs[k].Inicio;
            const int64_t fim =
                std::min(setoresDisco, static_cast<int64_t>(ini) + static_cast<uint32_t>(m.Subs[k].Tamanho));
            if (ini < setoresDisco && fim > f.FimMaisDistante && CabecalhoDeSubparticao(hdd, ini, m.Inicio))
                f.FimMaisDistante = fim;
        }
    }
    return f;
}

// Writes from the current position on, so it must directly follow the write it pads. 8190 sectors
// go out as 63 chunks of 64 KiB and one of 64512 bytes.
void EscreverZeros(THDD& hdd, int64_t setores) {
    static const std::vector<uint8_t> zeros(64 * 1024, 0);
    int64_t resto = setores * TAMANHO_SETOR;
    while (resto > 0) {
        uint32_t n = static_cast<uint32_t>(std::min<int64_t>(resto, static_cast<int64_t>(zeros.size())));
        hdd.Escrever(zeros, n);
        resto -= n;
    }
}

std::string TextoMB(int64_t bytes) { return FormatarNumero(static_cast<double>(bytes / MIB), 0) + " MB"; }

// The room behind the partitions in whole 128 MiB steps, never below zero.
int64_t Livre(int64_t tamanhoDisco, const TFimCadeia& f) {
    return std::max<int64_t>(0, (tamanhoDisco - f.SomaSetores * TAMANHO_SETOR) / PASSO * PASSO);
}

// The sector right behind the chain's last piece.
int64_t FimDaCadeia(const TFimCadeia& f) {
    return f.PosicaoUltimo / TAMANHO_SETOR + static_cast<uint32_t>(f.Ultimo.Tamanho);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// The console's own driver makes only such pieces, and merges free space on deletion by
// relying on them; other tools call a disk with any other piece broken.
int64_t THDD::MaiorPeca() const {
    if (Tamanho / 32 < PASSO) return 0; // under 4 GiB, or an image file
    const int64_t setores = Tamanho / TAMANHO_SETOR;
    int64_t peca = SETORES_PASSO;
    while (peca * 64 < setores) peca *= 2;
    return peca * TAMANHO_SETOR;
}

int64_t THDD::CalculaTamanhoMaximo(int64_t Inicio) const {
    if (Inicio < 0 || Inicio % SETORES_PASSO != 0) return 0;
    const int64_t maior = MaiorPeca();
    if (Inicio == 0) return maior;
    // A piece starts at a multiple of its own length.
    return std::min(maior, (Inicio & -Inicio) * TAMANHO_SETOR);
}

void THDD::LerUltimaParticao(int64_t& TamanhoMaximo, TAPA_Header& Ultimo) {
    TFimCadeia f = PercorrerCadeia(*this);
    Ultimo = f.Ultimo;
    TamanhoMaximo = CalculaTamanhoMaximo(FimDaCadeia(f));
}

int64_t THDD::EspacoLivre() {
    TFimCadeia f = PercorrerCadeia(*this);
    // A chain that could not be walked to its end offers no room anyone can trust.
    if (f.Interrompido) return 0;
    return Livre(Tamanho, f);
}

std::vector<int64_t> THDD::DividirTamanho(int64_t Tamanho, int64_t Inicio) const {
    std::vector<int64_t> pecas;
    int64_t resto = Tamanho;
    int64_t inicio = Inicio;
    while (resto > 0) {
        if (pecas.size() == MAX_PECAS) return {};
        const int64_t limite = std::min(resto, CalculaTamanhoMaximo(inicio));
        if (limite < PASSO) return {};
        int64_t peca = PASSO;
        while (peca * 2 <= limite) peca *= 2;
        pecas.push_back(peca / TAMANHO_SETOR);
        inicio += peca / TAMANHO_SETOR;
        resto -= peca;
    }
    return pecas;
}

void THDD::CriarParticao(const std::string& Nome, int64_t Tamanho) {
    if (Nome.empty()) return;
    const std::string nome = NomeNoCabecalho(Nome);
    const TPS2_Time t = AgoraPS2();
    const int64_t tamanhoDisco = this->Tamanho;
    LimparFalhas();
    auto recusar = [&](const std::string& motivo) {
        MostrarErro("A partição " + NomeEmMensagem(nome) + " não foi criada: " + motivo + " Nada foi gravado no disco.");
    };

    if (Tamanho <= 0 || Tamanho % PASSO != 0) {
        recusar("o tamanho pedido deve ser um múltiplo de 128 MB, de 128 MB para cima.");
        return;
    }
    if (MaiorPeca() == 0) {
        recusar(Imagem ? "partições só podem ser criadas num disco físico; num arquivo de imagem o tamanho do "
                         "disco não é conhecido."
                       : "o disco tem menos de 4 GB, pequeno demais para partições deste tipo.");
        return;
    }

    const TFimCadeia f = PercorrerCadeia(*this);
    if (f.Interrompido) {
        recusar("a cadeia de partições do disco está danificada (um cabeçalho não pôde ser lido, aponta para "
                "fora do disco ou para um cabeçalho já lido).");
        return;
    }
    if (NomeNaCadeia(*this, nome)) {
        recusar("já existe uma partição com esse nome.");
        return;
    }
    const TAPA_Header& velho = f.Ultimo;
    if (static_cast<int64_t>(static_cast<uint32_t>(velho.Inicio)) * TAMANHO_SETOR != f.PosicaoUltimo) {
        recusar("a cadeia de partições do disco está danificada (o último cabeçalho, no setor " +
                std::to_string(f.PosicaoUltimo / TAMANHO_SETOR) + ", diz começar no setor " +
                std::to_string(static_cast<uint32_t>(velho.Inicio)) + ").");
        return;
    }

    const int64_t inicio = FimDaCadeia(f);
    if (inicio * TAMANHO_SETOR < f.PosicaoUltimo + 1024) {
        recusar("o último cabeçalho da cadeia de partições diz ocupar " +
                std::to_string(static_cast<uint32_t>(velho.Tamanho)) +
                " setor(es), menos do que ele próprio ocupa; a nova partição ficaria sobre ele.");
        return;
    }
    if (inicio % SETORES_PASSO != 0) {
        recusar("a cadeia de partições termina no setor " + std::to_string(inicio) +
                ", que não é um múltiplo de 128 MB; as partes da nova partição não podem começar ali.");
        return;
    }
    const int64_t fim = inicio + Tamanho / TAMANHO_SETOR;
    if (f.FimMaisDistante > inicio) {
        recusar("a cadeia de partições do disco está danificada (há partições depois do último cabeçalho).");
        return;
    }
    if (Tamanho > Livre(tamanhoDisco, f) || fim * TAMANHO_SETOR > tamanhoDisco) {
        recusar("não há espaço livre suficiente no disco para " + TextoMB(Tamanho) + " (restam " +
                TextoMB(std::max<int64_t>(0, tamanhoDisco - inicio * TAMANHO_SETOR)) +
                " depois da última partição).");
        return;
    }
    if (fim > int64_t{1} << 32) {
        recusar("ela passaria do limite de 2 TB que os cabeçalhos de partição conseguem endereçar.");
        return;
    }
    const std::vector<int64_t> pecas = DividirTamanho(Tamanho, inicio);
    if (pecas.empty()) {
        recusar("seriam necessárias mais de 64 partes para " + TextoMB(Tamanho) + " a partir do setor " +
                std::to_string(inicio) + " (cada parte tem no máximo " + TextoMB(MaiorPeca()) +
                " e começa num múltiplo do seu próprio tamanho).");
        return;
    }

    // Headers: the main part, then its sub-partitions back to back.
    const size_t n = pecas.size() - 1;
    TAPA_Header principal{};
    principal.Magica = MAGICA_APA;
    principal.Anterior = velho.Inicio;
    std::copy(nome.begin(), nome.end(), principal.Nome);
    principal.Inicio = static_cast<uint32_t>(inicio);
    principal.Tamanho = static_cast<uint32_t>(pecas[0]);
    principal.Tipo = 0x0100;
    principal.Flags = 0;
    principal.NumSubs = static_cast<uint32_t>(n);
    principal.Criacao = t;
    principal.Constante = 0x0201;
    std::vector<TAPA_Header> subs(n);
    uint32_t proximoInicio = static_cast<uint32_t>(inicio + pecas[0]);
    for (size_t k = 1; k <= n; ++k) {
        TAPA_Header& s = subs[k - 1];
        s.Magica = MAGICA_APA;
        s.Inicio = proximoInicio;
        s.Tamanho = static_cast<uint32_t>(pecas[k]);
        s.Proximo = k < n ? s.Inicio + s.Tamanho : 0;
        s.Anterior = k == 1 ? principal.Inicio : subs[k - 2].Inicio;
        s.Tipo = 0x0100;
        s.Flags = FLAG_SUBPARTICAO;
        s.Criacao = t;
        s.Principal = principal.Inicio;
        s.Numero = static_cast<uint32_t>(k);
        s.Constante = 0x0201;
        ChecksumAPA(s);
        principal.Subs[k - 1].Inicio = s.Inicio;
        principal.Subs[k - 1].Tamanho = s.Tamanho;
        proximoInicio = s.Inicio + s.Tamanho;
    }
    principal.Proximo = n > 0 ? static_cast<uint32_t>(subs[0].Inicio) : 0;
    ChecksumAPA(principal);

    // Everything that the new headers lead to is written before the chain reaches them,
    // so a chain read at any moment ends at a complete header.
    Posicionar(inicio * TAMANHO_SETOR, FILE_BEGIN);
    Escrever(principal.Bytes(), 1024);
    EscreverZeros(*this, 8190);
    const std::vector<uint8_t> seq = SequenciaPrincipal(pecas[0] * TAMANHO_SETOR, static_cast<uint32_t>(n));
    Escrever(seq, static_cast<uint32_t>(seq.size()));
    for (const TAPA_Header& s : subs) {
        Posicionar(static_cast<int64_t>(static_cast<uint32_t>(s.Inicio)) * TAMANHO_SETOR, FILE_BEGIN);
        Escrever(s.Bytes(), 1024);
        EscreverZeros(*this, 14);
        const std::vector<uint8_t> b = BitmapSubNovo(s.Tamanho);
        Escrever(b, static_cast<uint32_t>(b.size()));
    }
    if (!Concluir()) {
        MostrarErro("Falha ao gravar a partição " + NomeEmMensagem(nome) + ": " + UltimaFalha() +
                    ". A cadeia de partições não foi alterada.");
        return;
    }

    // Linking: the old last header's Proximo, then the master header's Anterior, which
    // other tools read as the ring's last header.
    const uint32_t novoUltimo = n > 0 ? static_cast<uint32_t>(subs.back().Inicio) : principal.Inicio;
    TAPA_Header ligado = velho;
    ligado.Proximo = principal.Inicio;
    if (f.PosicaoUltimo == 0) ligado.Anterior = novoUltimo;
    ChecksumAPA(ligado);
    Posicionar(f.PosicaoUltimo, FILE_BEGIN);
    Escrever(ligado.Bytes(), 1024);
    if (!Concluir()) {
        MostrarErro("Falha ao ligar a partição " + NomeEmMensagem(nome) + " à cadeia de partições: " + UltimaFalha() + ".");
        return;
    }
    if (f.PosicaoUltimo != 0) {
        TAPA_Header mestre = f.Mestre;
        mestre.Anterior = novoUltimo;
        ChecksumAPA(mestre);
        Posicionar(0, FILE_BEGIN);
        Escrever(mestre.Bytes(), 1024);
        if (!Concluir())
            MostrarErro("A partição " + NomeEmMensagem(nome) + " foi criada, mas o cabeçalho principal do disco não pôde ser "
                        "atualizado: " + UltimaFalha() + ".");
    }
}

} // namespace tessarine
