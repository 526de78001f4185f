// Test support for the main window on real images: fixture disks filled through the model,
// the window driven through its own handlers, and what the window shows compared with what
// a fresh read of the image holds.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <QString>
#include <QStringList>
#include <QTreeWidget>
#include <QtTest>

#include "ApoioJanelas.h"
#include "CosturasTeste.h"
#include "Fixtures.h"
#include "NomesPC.h"
#include "Solidez.h"
#include "formPrincipal.h"

namespace tessarine::teste {

// Counts the opening and closing of every device opened while alive, and its reads and writes.
class TContadorDispositivos {
public:
    TContadorDispositivos()
        : costura_(&TCosturasTeste::Embrulho, [this](std::unique_ptr<TDispositivo> d) {
              return std::unique_ptr<TDispositivo>(new TEmbrulho(std::move(d), this));
          }) {}
    int Abertos = 0;
    int Fechados = 0;
    int Leituras = 0;
    int Escritas = 0;
    // From this count of reads on, every read raises an error (-1: never).
    int LancarAPartirDe = -1;

private:
    class TEmbrulho : public TDispositivo {
    public:
        TEmbrulho(std::unique_ptr<TDispositivo> d, TContadorDispositivos* c) : d_(std::move(d)), c_(c) {
            ++c_->Abertos;
        }
        ~TEmbrulho() override { ++c_->Fechados; }
        int64_t LerEm(int64_t pos, std::span<uint8_t> buf) override {
            if (c_->LancarAPartirDe >= 0 && c_->Leituras >= c_->LancarAPartirDe)
                throw std::runtime_error("falha simulada do dispositivo");
            ++c_->Leituras;
            return d_->LerEm(pos, buf);
        }
        int64_t EscreverEm(int64_t pos, std::span<const uint8_t> buf) override {
            ++c_->Escritas;
            return d_->EscreverEm(pos, buf);
        }
        int64_t TamanhoBytes() override { return d_->TamanhoBytes(); }
        bool Descarregar() override { return d_->Descarregar(); }
        std::string UltimoErro() const override { return d_->UltimoErro(); }

    private:
        std::unique_ptr<TDispositivo> d_;
        TContadorDispositivos* c_;
    };
    TCosturaTeste<TEmbrulhoDispositivo> costura_;
};

// A folder object of `pai`'s sub-folder `nome`, read from the disk.
inline std::unique_ptr<TPasta> SubPasta(TPasta& pai, const std::string& nome) {
    for (const auto& e : pai.Entradas)
        if (e->Arquivo == 0 && e->Nome == nome) {
            auto p = std::make_unique<TPasta>(pai.Particao, e->Inode, e->Nome, e->Sub);
            pai.Particao->LerPasta(p.get());
            return p;
        }
    return nullptr;
}

// A disk image with partitions of 128 MiB; those named in `semPFS` get no file system.
// Contents are added through the model, as the program itself would add them.
class TDiscoJanela {
public:
    explicit TDiscoJanela(const std::vector<std::string>& particoes, const std::vector<std::string>& semPFS = {}) {
        cadeia.Mestre();
        for (const std::string& n : particoes) cadeia.Particao(n, SETORES_128MIB);
        img = std::make_unique<TImagem>(static_cast<int64_t>(cadeia.Fim()) * 512);
        cadeia.Gravar(*img);
        for (const auto& peca : cadeia.Pecas)
            if (std::find(semPFS.begin(), semPFS.end(), peca.Nome) == semPFS.end()) LancarPFS(*img, peca);
        if (!hdd.Abrir(img->Caminho())) throw std::runtime_error("cannot open the fixture");
        for (int32_t i = 0; i < hdd.NumeroParticoes(); ++i) hdd.Particao(i)->Montar();
    }
    ~TDiscoJanela() { hdd.Fechar(); }

    TPasta& Raiz(int particao) { return *hdd.Particao(particao)->Raiz; }
    // The folder at `caminho` (names from the root) of a partition, read now.
    TPasta& Pasta(int particao, const std::vector<std::string>& caminho) {
        TPasta* p = &Raiz(particao);
        for (const std::string& n : caminho) {
            pastas_.push_back(SubPasta(*p, n));
            if (!pastas_.back()) throw std::runtime_error("no folder " + n);
            p = pastas_.back().get();
        }
        return *p;
    }
    void NovaPasta(TPasta& pai, const std::string& nome) {
        if (!pai.NovaPasta(nome)) throw std::runtime_error("fixture folder refused");
    }
    void Arquivo(TPasta& pasta, const std::string& nome, const std::vector<uint8_t>& bytes) {
        const std::string caminho = pc.Arquivo(Cp1252ParaUtf8(nome));
        EscreverArquivoPC(caminho, bytes);
        if (!pasta.AdicionarArquivo(caminho, nullptr)) throw std::runtime_error("fixture file refused");
    }
    // Done filling: the image is left for the window alone.
    const std::string& Pronto() {
        hdd.Fechar();
        return img->Caminho();
    }

    TCadeia cadeia;
    std::unique_ptr<TImagem> img;
    THDD hdd;
    TPastaTemp pc;

private:
    std::vector<std::unique_ptr<TPasta>> pastas_;
};

// The usual disk: "+DADOS" with nested folders and files, "+VAZIA" with an empty root,
// "+CRU" with no file system.
//   +DADOS: A/ B/ r1.txt (100 bytes) r2.bin (20000)
//     A: A1/ a.txt (3000)      A1: A2/ a1.bin (9000)      A2: fundo.txt (10)      B: (empty)
inline std::unique_ptr<TDiscoJanela> DiscoAninhado() {
    auto d = std::make_unique<TDiscoJanela>(std::vector<std::string>{"+DADOS", "+VAZIA", "+CRU"},
                                            std::vector<std::string>{"+CRU"});
    TPasta& raiz = d->Raiz(0);
    d->NovaPasta(raiz, "A");
    d->NovaPasta(raiz, "B");
    d->Arquivo(raiz, "r1.txt", BytesAleatorios(100, 1));
    d->Arquivo(raiz, "r2.bin", BytesAleatorios(20000, 2));
    TPasta& a = d->Pasta(0, {"A"});
    d->NovaPasta(a, "A1");
    d->Arquivo(a, "a.txt", BytesAleatorios(3000, 3));
    TPasta& a1 = d->Pasta(0, {"A", "A1"});
    d->NovaPasta(a1, "A2");
    d->Arquivo(a1, "a1.bin", BytesAleatorios(9000, 4));
    TPasta& a2 = d->Pasta(0, {"A", "A1", "A2"});
    d->Arquivo(a2, "fundo.txt", BytesAleatorios(10, 5));
    return d;
}

// ---------------------------------------------------------------------------------------------
// Driving the window.

// Mounts an image through "Open file...    " with the dialog answered.
inline void MontarImagem(TfrmPrincipal& j, TDialogosGravados& d, const std::string& caminho) {
    j.cmbDiscos->setCurrentIndex(j.cmbDiscos->count() - 1);
    d.Arquivos.push_back(QStringList{QString::fromStdString(caminho)});
    j.actMontarHD->trigger();
}

// The node at a path of captions: a partition by its name, then folders by their captions.
inline QTreeWidgetItem* No(TfrmPrincipal& j, const QStringList& caminho) {
    QTreeWidgetItem* no = nullptr;
    for (int i = 0; i < j.treeParticao->topLevelItemCount(); ++i) {
        QTreeWidgetItem* t = j.treeParticao->topLevelItem(i);
        TParticao* p = TfrmPrincipal::ParticaoDoNo(t);
        if (p && QString::fromStdString(Cp1252ParaUtf8(p->Nome)) == caminho.value(0)) no = t;
    }
    for (qsizetype k = 1; no && k < caminho.size(); ++k) {
        QTreeWidgetItem* filho = nullptr;
        for (int i = 0; i < no->childCount(); ++i)
            if (no->child(i)->text(0) == caminho[k]) filho = no->child(i);
        no = filho;
    }
    return no;
}

// Selects a node as a click would.
inline QTreeWidgetItem* Selecionar(TfrmPrincipal& j, const QStringList& caminho) {
    QTreeWidgetItem* no = No(j, caminho);
    if (no) j.treeParticao->setCurrentItem(no);
    return no;
}

inline QStringList Filhos(QTreeWidgetItem* no) {
    QStringList r;
    for (int i = 0; no && i < no->childCount(); ++i) r << no->child(i)->text(0);
    return r;
}

// The list's rows: each row's columns joined with " | ".
inline QStringList Linhas(TfrmPrincipal& j, bool soNomes = true) {
    QStringList r;
    for (int i = 0; i < j.lstArquivos->topLevelItemCount(); ++i) {
        QTreeWidgetItem* l = j.lstArquivos->topLevelItem(i);
        r << (soNomes ? l->text(0)
                      : QStringList{l->text(0), l->text(1), l->text(2), l->text(3)}.join(" | "));
    }
    return r;
}

inline void SelecionarLinhas(TfrmPrincipal& j, const QStringList& nomes) {
    j.lstArquivos->clearSelection();
    for (int i = 0; i < j.lstArquivos->topLevelItemCount(); ++i) {
        QTreeWidgetItem* l = j.lstArquivos->topLevelItem(i);
        l->setSelected(nomes.contains(l->text(0)));
    }
}

// ---------------------------------------------------------------------------------------------
// What the disk holds, read afresh by the model.

struct TConteudo {
    QStringList Arquivos; // name | size text | created | modified
    QStringList Pastas;
};

inline QString Nome(const std::string& bytes) { return QString::fromStdString(Cp1252ParaUtf8(bytes)); }

// The folder at the path of captions (a partition's name first), read from the image by a
// disk object of its own.
inline TConteudo LerDoDisco(const std::string& imagem, const QStringList& caminho) {
    TConteudo c;
    THDD hdd;
    if (!AbrirParaInspecao(hdd, imagem)) return c;
    TParticao* p = nullptr;
    for (int32_t i = 0; i < hdd.NumeroParticoes(); ++i)
        if (Nome(hdd.Particao(i)->Nome) == caminho.value(0)) p = hdd.Particao(i);
    if (!p) return c;
    p->Montar();
    if (!p->Raiz) return c;
    std::vector<std::unique_ptr<TPasta>> cadeia;
    TPasta* f = p->Raiz.get();
    for (qsizetype k = 1; k < caminho.size(); ++k) {
        std::unique_ptr<TPasta> sub;
        for (const auto& e : f->Entradas)
            if (e->Arquivo == 0 && Nome(e->Nome) == caminho[k]) sub = SubPasta(*f, e->Nome);
        if (!sub) return c;
        cadeia.push_back(std::move(sub));
        f = cadeia.back().get();
    }
    for (int32_t j = 2; j < f->NumeroEntradas(); ++j) {
        const TEntrada* e = f->Entrada(j);
        if (e->Arquivo == 1)
            c.Arquivos << QStringList{Nome(e->Nome), QString::fromStdString(e->TextoTamanho()),
                                      QString::fromStdString(FormatarDataHora(e->DataCriacao)),
                                      QString::fromStdString(FormatarDataHora(e->DataModificacao))}
                              .join(" | ");
        else
            c.Pastas << Nome(e->Nome);
    }
    hdd.Fechar();
    return c;
}

// Every partition of the image with a file system is sound.
inline QStringList Defeitos(const std::string& imagem) {
    QStringList r;
    THDD hdd;
    if (!AbrirParaInspecao(hdd, imagem)) return {"the image does not open"};
    for (int32_t i = 0; i < hdd.NumeroParticoes(); ++i) {
        TParticao* p = hdd.Particao(i);
        p->Montar();
        if (!p->Montada) continue;
        for (const std::string& d : VerificarSolidez(hdd, *p)) r << Nome(p->Nome) + ": " + QString::fromStdString(d);
    }
    hdd.Fechar();
    return r;
}

// The selected node's folder as the window shows it is what the disk holds: the rows are its
// files, in order, with their texts; the node's children (once built) are its folders.
inline void ConferirComODisco(TfrmPrincipal& j, const std::string& imagem) {
    QStringList caminho;
    for (QTreeWidgetItem* no = j.NoSelecionado(); no; no = no->parent()) {
        TParticao* p = TfrmPrincipal::ParticaoDoNo(no);
        caminho.prepend(p ? Nome(p->Nome) : no->text(0));
    }
    QVERIFY(!caminho.isEmpty());
    const TConteudo c = LerDoDisco(imagem, caminho);
    QCOMPARE(Linhas(j, false), c.Arquivos);
    QCOMPARE(Filhos(j.NoSelecionado()), c.Pastas);
    QCOMPARE(Defeitos(imagem), QStringList());
}

} // namespace tessarine::teste
