// The program's one working window: drive chooser, partition tree, file list, PC panes.
#pragma once

#include <exception>
#include <map>
#include <memory>
#include <tuple>
#include <vector>

#include <QElapsedTimer>
#include <QMainWindow>

#include "ClassesTessarine.h"
#include "Dialogos.h"
#include "ui_formPrincipal.h"

class TesteJanelaPrincipal;
class TesteMontagem;
class TesteComandosArquivo;

namespace tessarine {

// The "FileVersion" text of a program file's version information ("" when it has none).
// Where programs carry no version resource it is the build's own version.
QString VersaoArquivo(const QString& FileName);

class TfrmPrincipal : public QMainWindow, public Ui::TfrmPrincipal {
    Q_OBJECT
public:
    explicit TfrmPrincipal(QWidget* parent = nullptr);
    ~TfrmPrincipal() override;

    void FormCreate(QObject* Sender);
    void FormDestroy(QObject* Sender);
    void CarregaDiscos();
    void AtualizaAcoes();

    // Mounting and browsing.
    void treeParticaoClick();
    // The folder of the selected tree node: a partition's root or a folder node's own; none
    // without a selected node.
    TPasta* PastaAtual();
    // The list redrawn with the files of `pasta` (none: emptied).
    void ListaArquivos(TPasta* pasta);
    // The caption of the partition node above `no` renewed.
    void AtualizaTextoParticao(QTreeWidgetItem* no);
    // The selected node of the partition tree, or none.
    QTreeWidgetItem* NoSelecionado() const;
    // What a node refers to: a partition node its TParticao, a folder node its TPasta.
    static TParticao* ParticaoDoNo(const QTreeWidgetItem* no);
    static TPasta* PastaDoNo(const QTreeWidgetItem* no);
    static TEntrada* EntradaDaLinha(const QTreeWidgetItem* linha);

    // File commands.
    void CopiaArquivos(const QString& PastaDestino);
    void IncrementaProgresso(void* Sender);
    void lstArquivosEdited(QTreeWidgetItem* Item, QString& S);
    void ShellListView1DragOver(QObject* Sender, QObject* Source, int X, int Y, TEstadoArraste State,
                                bool& Accept);
    void ShellListView1DragDrop(QObject* Sender, QObject* Source, int X, int Y);
    // True from the start of a transfer's work on the disk to its end.
    bool Transferindo() const { return transferindo_; }

    // The boxes and choosers this window asks with; tests answer through them.
    TDialogos Dialogos = DialogosPadrao();
    // The open-file dialog shared by the image mount and the adding of files.
    TCaixaAbrir Cx_Abrir{"Open File(s)", "Arquivos .Bin|*.bin|All  |*.*", {}, {}, {}};

public slots:
    void actCopiarParaExecute();
    void actRenomearExecute();
    void actExcluirExecute();
    void actNovaPastaExecute();
    void actNovoArquivoExecute();
    void actSairExecute();
    void actMontarHDExecute();
    void actDesmontarHDExecute();
    void actFormatarParticaoExecute();
    void actRenomearParticaoExecute();
    void actCriaNovaParticaoExecute();
    void treeParticaoChange();

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    void LigarEntradas();
    void PrepararAparencia();
    void PrepararPaineisPC();

    // Mounting and browsing.
    void Montar();
    void Desmontar();
    void AdicionarNosDePastas(QTreeWidgetItem* pai, TPasta* pasta);
    QTreeWidgetItem* NovoNoDePasta(QTreeWidgetItem* pai, const TEntrada& e);
    void CaptionParticao(QTreeWidgetItem* no, TParticao* p);
    // Runs a handler's work; an error that escapes it goes to the standard error box.
    template <class F>
    void Protegido(F&& trabalho);
    void MostrarExcecao(const std::string& texto);

    // Partition commands: the fresh mount that follows a change.
    void Remontar();

    // File commands.
    class TTransferencia;
    bool NoParaComando();
    bool LinhasParaComando(const QString& quais);
    TPasta* PastaParaComando();
    bool NomeParaDisco(const QString& texto, std::string& bytes);
    QString PastaDoPC() const;
    void Erro(const QString& texto);

    // The disk of the current mount, or none.
    std::unique_ptr<THDD> HDD;
    // The folder objects made for folder nodes, released at the unmount. A folder that two
    // records name (a damaged disk) gets one object, so that no write of one node undoes
    // another's: keyed by partition, sub-partition and inode zone.
    std::vector<std::unique_ptr<TPasta>> PastasDosNos;
    std::map<std::tuple<TParticao*, uint8_t, uint32_t>, TPasta*> pastasPorInode_;

    // The image file mounted last in this run, where the next image is looked for; a remount
    // offers it again.
    QString ultimaImagem_;
    bool remontando_ = false;

    bool transferindo_ = false;
    // The window was asked to close during a transfer: it stops at the next piece.
    bool fecharPedido_ = false;
    // Pending window messages run at most this often during a transfer.
    QElapsedTimer relogioEventos_;
    uint32_t passosDesdeRelogio_ = 0;

    friend class ::TesteJanelaPrincipal;
    friend class ::TesteMontagem;
    friend class ::TesteComandosArquivo;
};

template <class F>
void TfrmPrincipal::Protegido(F&& trabalho) {
    try {
        trabalho();
    } catch (const std::exception& e) {
        MostrarExcecao(e.what());
    }
}

// The main window, once the program's main block has made it.
extern TfrmPrincipal* frmPrincipal;

} // namespace tessarine
