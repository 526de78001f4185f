#include "frm_CriaParticao.h"

#include <algorithm>

#include <QScreen>
#include <QShowEvent>
#include <QStyle>

#include "NomeDisco.h"

namespace tessarine {

QPointer<Tfrm_CriarParticao> frm_CriarParticao;

namespace {
constexpr int64_t MiB = int64_t(1) << 20;
constexpr int kMaximoMiB = 10240;
} // namespace

Tfrm_CriarParticao::Tfrm_CriarParticao(QWidget* parent) : QDialog(parent) {
    setupUi(this);
    // Sizeable, with the system menu, close and minimise boxes, no maximise box.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    btnOk->setIcon(style()->standardIcon(QStyle::SP_DialogOkButton));
}

void Tfrm_CriarParticao::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // A restore from the task bar is no new showing.
    if (event->spontaneous()) return;
    if (QScreen* tela = screen()) {
        QRect r = frameGeometry();
        r.moveCenter(tela->availableGeometry().center());
        move(r.topLeft());
    }
    FormShow();
}

// The size offered: 128 MiB up to the room behind the last partition, at most 10 GiB.
void Tfrm_CriarParticao::FormShow() {
    Edit1->setFocus();
    const int64_t livre = HDD ? HDD->EspacoLivre() / MiB : 0;
    const int64_t maximo = std::min<int64_t>(kMaximoMiB, livre);
    if (maximo < Tam->minimum()) {
        if (HDD && HDD->Imagem)
            SemEspaco = "No partition can be created on a disk image file: partitions can only be created on a "
                        "PS2 disk attached as a drive, whose size is known.";
        else
            SemEspaco = "No partition can be created on this disk: less than 128 MB is free behind its last "
                        "partition, or its partition chain could not be read to its end.";
        Edit1->setEnabled(false);
        Tam->setEnabled(false);
        btnOk->setEnabled(false);
        // Said once the dialog is up, since the modal run has not begun yet.
        QMetaObject::invokeMethod(this, &Tfrm_CriarParticao::RecusarSemEspaco, Qt::QueuedConnection);
        return;
    }
    Tam->setMaximum(static_cast<int>(maximo));
}

void Tfrm_CriarParticao::RecusarSemEspaco() {
    if (!isVisible()) return;
    Dialogos.Aviso(this, SemEspaco);
    reject();
}

void Tfrm_CriarParticao::TamChange() {
    TamGB->setText("Size in(GB): " + QString::fromStdString(FormatarNumero(Tam->value() / 1024.0, 3)));
}

void Tfrm_CriarParticao::btnOkClick() {
    if (!HDD || !SemEspaco.isEmpty()) return;
    // The name goes to the disk exactly as typed, blanks included.
    std::string nome;
    QString motivo;
    if (!NomeParaCp1252(Edit1->text(), nome, motivo)) {
        Dialogos.CaixaMensagem(this, motivo, "ERRO", MB_OK | MB_ICONERROR);
        Edit1->setFocus();
        return;
    }
    if (Dialogos.CaixaMensagem(this, "Confirm creation of new partition?   ", "Confirm    ",
                               MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) == IDYES) {
        HDD->CriarParticao(nome, static_cast<int64_t>(Tam->value()) * MiB);
        // The remount releases the disk.
        HDD = nullptr;
        if (Remontar) Remontar();
    }
    accept();
}

void Tfrm_CriarParticao::FormClose() { deleteLater(); }

} // namespace tessarine
