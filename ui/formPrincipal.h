// The program's one working window: drive chooser, partition tree, file list, PC panes.
#pragma once

#include <memory>

#include <QMainWindow>

#include "ClassesTessarine.h"
#include "Dialogos.h"
#include "ui_formPrincipal.h"

class TesteJanelaPrincipal;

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

    // The boxes and choosers this window asks with; tests answer through them.
    TDialogos Dialogos = DialogosPadrao();
    // The open-file dialog shared by the image mount and the adding of files.
    TCaixaAbrir Cx_Abrir{"Open File(s)", "Arquivos .Bin|*.bin|All  |*.*", {}, {}};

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

private:
    void LigarEntradas();
    void PrepararAparencia();
    void PrepararPaineisPC();

    // The disk of the current mount, or none.
    std::unique_ptr<THDD> HDD;

    friend class ::TesteJanelaPrincipal;
};

// The main window, once the program's main block has made it.
extern TfrmPrincipal* frmPrincipal;

} // namespace tessarine
