// The create-partition dialog: a name and a size in 128 MiB steps; a new partition behind
// the last one, then a fresh mount by the main window.
#pragma once

#include <functional>

#include <QDialog>
#include <QPointer>

#include "ClassesTessarine.h"
#include "Dialogos.h"
#include "ui_frm_CriaParticao.h"

namespace tessarine {

class Tfrm_CriarParticao : public QDialog, public Ui::Tfrm_CriarParticao {
    Q_OBJECT
public:
    explicit Tfrm_CriarParticao(QWidget* parent = nullptr);

    // The main window's disk, borrowed while the dialog is open; never closed or released here.
    THDD* HDD = nullptr;
    // The boxes this dialog asks with; the main window hands over its own.
    TDialogos Dialogos = DialogosPadrao();
    // The main window's unmount and fresh mount, run after a creation while the dialog is
    // still shown.
    std::function<void()> Remontar;
    // Why no partition can be created on this disk; empty when one can. Set by FormShow.
    QString SemEspaco;

public slots:
    void FormShow();
    void TamChange();
    void btnOkClick();
    void FormClose();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void RecusarSemEspaco();
};

// The dialog of the current use; it releases itself when it closes.
extern QPointer<Tfrm_CriarParticao> frm_CriarParticao;

} // namespace tessarine
