// The boxes and choosers the windows ask the user with. Each window holds a TDialogos whose
// hooks start as the real modal boxes; tests put their own answers in place.
#pragma once

#include <functional>
#include <memory>
#include <optional>

#include <QString>
#include <QStringList>

class QFileDialog;
class QInputDialog;
class QMessageBox;
class QWidget;

namespace tessarine {

// Styles and answers of the question box, as the commands give them (the same values as
// Windows' own, which take their place where its headers are in).
#ifndef MB_OK
constexpr unsigned MB_OK = 0x0;
constexpr unsigned MB_YESNO = 0x4;
constexpr unsigned MB_ICONERROR = 0x10;
constexpr unsigned MB_ICONQUESTION = 0x20;
constexpr unsigned MB_ICONWARNING = 0x30;
constexpr unsigned MB_DEFBUTTON2 = 0x100;
constexpr int IDOK = 1;
constexpr int IDYES = 6;
constexpr int IDNO = 7;
#endif

struct TDialogos {
    // A message box with the buttons and icon of `estilo`; returns the answer (IDYES, IDNO, IDOK).
    std::function<int(QWidget* dono, const QString& texto, const QString& titulo, unsigned estilo)> CaixaMensagem;
    // The plain message box: no icon, OK, captioned with the application's title.
    std::function<void(QWidget* dono, const QString& texto)> ShowMessage;
    // The warning message box: caption "Warning", warning icon, OK.
    std::function<void(QWidget* dono, const QString& texto)> Aviso;
    // The input box: OK gives the text typed, Cancel or the close box the empty text.
    std::function<QString(QWidget* dono, const QString& titulo, const QString& prompt, const QString& inicial)>
        InputBox;
    // Existing files to open (several at once); nothing when cancelled. `filtro` is
    // "name|patterns|name|patterns", empty for no filter. It opens in the folder `pasta`, with
    // the file `arquivo` of it chosen at first unless that is empty.
    std::function<std::optional<QStringList>(QWidget* dono, const QString& titulo, const QString& filtro,
                                             const QString& pasta, const QString& arquivo)>
        AbrirArquivos;
    // A PC folder under the prompt; empty when cancelled.
    std::function<QString(QWidget* dono, const QString& prompt)> EscolherPasta;
};

// The real modal boxes.
TDialogos DialogosPadrao();

// The boxes themselves, built but not shown, so their make-up can be checked.
std::unique_ptr<QMessageBox> CriarCaixaMensagem(QWidget* dono, const QString& texto, const QString& titulo,
                                                unsigned estilo);
// The text a box built by CriarCaixaMensagem shows, without the break chances it added.
QString TextoDaCaixa(const QString& mostrado);
std::unique_ptr<QInputDialog> CriarCaixaEntrada(QWidget* dono, const QString& titulo, const QString& prompt,
                                                const QString& inicial);
// "Arquivos .Bin|*.bin|All  |*.*" as the file dialog's filters, in order.
QStringList FiltrosDialogo(const QString& filtro);
// The open-file dialog, built but not shown: existing files, several at once.
std::unique_ptr<QFileDialog> CriarCaixaAbrir(QWidget* dono, const QString& titulo, const QString& filtro,
                                             const QString& pasta, const QString& arquivo);

// The open-file dialog of a window: what it offers, where it opens and what was chosen last.
struct TCaixaAbrir {
    QString Title;
    QString Filter;
    QStringList Files;
    QString FileName; // the first file chosen; before Execute, the one to be chosen at first (or empty)
    QString InitialDir; // where it opens
    // Runs through the hooks; false when cancelled.
    bool Execute(const TDialogos& dialogos, QWidget* dono);
};

// The disk model's error box: modal, owned by `dono`, caption "ERRO", error icon, OK.
std::unique_ptr<QMessageBox> CriarCaixaErro(QWidget* dono, const QString& texto);
// Makes the model's failures show in that box from now on.
void InstalarCaixaErro(QWidget* dono);

} // namespace tessarine
