/*
 * Builds the message, input and open-file boxes and binds them to the hooks of a TDialogos. The
 * builders return a configured box that is not yet shown; the hooks run it with exec, turn its
 * result into a plain value and destroy it on return. TCaixaAbrir goes through whichever hooks it
 * is handed, so a replaced hook answers for it too. The error box takes another path: its reporter
 * builds the box directly and bypasses TDialogos.
 */
#include "Dialogos.h"

#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

#include "Aplicacao.h"
#include "CaixaErro.h"

namespace tessarine {

namespace {
// A box wraps its text at blanks only, and a long name holds none: such a name gets a break
// chance (an invisible zero-width space) after every character, so that it wraps instead of
// running out of the box. Paths still break at their separators first.
QString QuebrarNomesLongos(const QString& texto) {
    // Runs of up to 24 characters are copied unchanged; from 25 on, a run is opened for breaking.
    constexpr qsizetype kMaiorPedaco = 24;
    const QChar quebra(0x200B);
    // The zero-width space counts as a separator too, so text that already holds the breaks gets
    // no second set.
    auto separa = [](QChar c) { return c.isSpace() || c == '/' || c == '\\' || c == '-' || c == QChar(0x200B); };
    QString r;
    r.reserve(texto.size());
    qsizetype ini = 0;
    while (ini < texto.size()) {
        qsizetype fim = ini;
        while (fim < texto.size() && !separa(texto.at(fim))) ++fim;
        if (fim - ini > kMaiorPedaco) {
            for (qsizetype i = ini; i < fim; ++i) {
                r += texto.at(i);
                // A break must not split a surrogate pair or part a combining mark from its base,
                // and the run's last character needs none.
                if (i + 1 < fim && !texto.at(i).isHighSurrogate() && !texto.at(i + 1).isMark()) r += quebra;
            }
        } else {
            r += texto.mid(ini, fim - ini);
        }
        // The separator that ended the run is kept. After the last run there is none, and ini
        // moves past the end, which stops the loop.
        if (fim < texto.size()) r += texto.at(fim);
        ini = fim + 1;
    }
    return r;
}
} // namespace

QString TextoDaCaixa(const QString& mostrado) {
    QString r = mostrado;
    r.remove(QChar(0x200B));
    return r;
}

std::unique_ptr<QMessageBox> CriarCaixaMensagem(QWidget* dono, const QString& texto, const QString& titulo,
                                                unsigned estilo) {
    auto caixa = std::make_unique<QMessageBox>(dono);
    caixa->setWindowTitle(titulo);
    // Plain text keeps Qt from reading a name with "<" or "&" in it as markup.
    caixa->setTextFormat(Qt::PlainText);
    caixa->setText(QuebrarNomesLongos(texto));
    // The style packs three fields: buttons in 0x0F, icon in 0xF0, default button in 0xF00.
    // MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2 is 0x124: Yes and No, the question icon, No as
    // default.
    switch (estilo & 0xF0) {
    case MB_ICONERROR: caixa->setIcon(QMessageBox::Critical); break;
    case MB_ICONQUESTION: caixa->setIcon(QMessageBox::Question); break;
    case MB_ICONWARNING: caixa->setIcon(QMessageBox::Warning); break;
    default: caixa->setIcon(QMessageBox::NoIcon); break;
    }
    if ((estilo & 0x0F) == MB_YESNO) {
        caixa->setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        caixa->setDefaultButton((estilo & 0xF00) == MB_DEFBUTTON2 ? QMessageBox::No : QMessageBox::Yes);
        // The close box and Escape answer No, as a Yes/No box has no Cancel.
        caixa->setEscapeButton(QMessageBox::No);
    } else {
        caixa->setStandardButtons(QMessageBox::Ok);
        caixa->setDefaultButton(QMessageBox::Ok);
    }
    caixa->setWindowModality(Qt::ApplicationModal);
    return caixa;
}

std::unique_ptr<QInputDialog> CriarCaixaEntrada(QWidget* dono, const QString& titulo, const QString& prompt,
                                                const QString& inicial) {
    auto caixa = std::make_unique<QInputDialog>(dono);
    caixa->setInputMode(QInputDialog::TextInput);
    caixa->setWindowTitle(titulo);
    caixa->setLabelText(prompt);
    caixa->setTextValue(inicial);
    // The edit exists once the mode is set; the box takes at most 255 characters.
    if (auto* edit = caixa->findChild<QLineEdit*>()) edit->setMaxLength(255);
    return caixa;
}

QStringList FiltrosDialogo(const QString& filtro) {
    QStringList partes = filtro.split('|');
    QStringList filtros;
    // Takes name and patterns in pairs: "A|*.x;*.y|B|*.*" gives "A (*.x *.y)" and "B (*.*)". A
    // last name without patterns is dropped, and an empty filter splits into one part, so the list
    // stays empty.
    for (qsizetype i = 0; i + 1 < partes.size(); i += 2) {
        QString padroes = partes[i + 1];
        // Qt separates the patterns of one filter by blanks, not semicolons.
        padroes.replace(';', ' ');
        filtros << partes[i] + " (" + padroes + ")";
    }
    return filtros;
}

std::unique_ptr<QFileDialog> CriarCaixaAbrir(QWidget* dono, const QString& titulo, const QString& filtro,
                                             const QString& pasta, const QString& arquivo) {
    auto caixa = std::make_unique<QFileDialog>(dono, titulo, pasta, FiltrosDialogo(filtro).join(";;"));
    caixa->setFileMode(QFileDialog::ExistingFiles);
    caixa->setAcceptMode(QFileDialog::AcceptOpen);
    if (!arquivo.isEmpty()) caixa->selectFile(arquivo);
    return caixa;
}

bool TCaixaAbrir::Execute(const TDialogos& dialogos, QWidget* dono) {
    std::optional<QStringList> escolhidos = dialogos.AbrirArquivos(dono, Title, Filter, InitialDir, FileName);
    // On cancel Files and FileName keep their earlier values.
    if (!escolhidos || escolhidos->isEmpty()) return false;
    Files = *escolhidos;
    // FileName is input as well as output: the next Execute offers this file first unless the
    // caller resets it.
    FileName = Files.first();
    return true;
}

TDialogos DialogosPadrao() {
    TDialogos d;
    d.CaixaMensagem = [](QWidget* dono, const QString& texto, const QString& titulo, unsigned estilo) {
        auto caixa = CriarCaixaMensagem(dono, texto, titulo, estilo);
        switch (caixa->exec()) {
        case QMessageBox::Yes: return IDYES;
        case QMessageBox::No: return IDNO;
        // Only the OK box gets here, since closing a Yes/No box counts as No.
        default: return IDOK;
        }
    };
    d.ShowMessage = [](QWidget* dono, const QString& texto) {
        CriarCaixaMensagem(dono, texto, Aplicacao().Title, MB_OK)->exec();
    };
    d.Aviso = [](QWidget* dono, const QString& texto) {
        CriarCaixaMensagem(dono, texto, "Warning", MB_OK | MB_ICONWARNING)->exec();
    };
    d.InputBox = [](QWidget* dono, const QString& titulo, const QString& prompt, const QString& inicial) {
        auto caixa = CriarCaixaEntrada(dono, titulo, prompt, inicial);
        // Cancel and an OK on an empty field both give an empty text, so callers can't tell them
        // apart by isEmpty.
        return caixa->exec() == QDialog::Accepted ? caixa->textValue() : QString();
    };
    d.AbrirArquivos = [](QWidget* dono, const QString& titulo, const QString& filtro, const QString& pasta,
                         const QString& arquivo) -> std::optional<QStringList> {
        auto caixa = CriarCaixaAbrir(dono, titulo, filtro, pasta, arquivo);
        if (caixa->exec() != QDialog::Accepted || caixa->selectedFiles().isEmpty()) return std::nullopt;
        return caixa->selectedFiles();
    };
    d.EscolherPasta = [](QWidget* dono, const QString& prompt) {
        return QFileDialog::getExistingDirectory(dono, prompt, QString(), QFileDialog::ShowDirsOnly);
    };
    return d;
}

std::unique_ptr<QMessageBox> CriarCaixaErro(QWidget* dono, const QString& texto) {
    return CriarCaixaMensagem(dono, texto, "ERRO", MB_OK | MB_ICONERROR);
}

void InstalarCaixaErro(QWidget* dono) {
    // The reporter can outlive the window. The QPointer turns null when the window is destroyed,
    // and the box then opens without an owner instead of using a dangling pointer.
    QPointer<QWidget> guarda(dono);
    DefinirRelatorErro([guarda](const std::string& texto) {
        CriarCaixaErro(guarda.data(), QString::fromStdString(texto))->exec();
    });
}

} // namespace tessarine
