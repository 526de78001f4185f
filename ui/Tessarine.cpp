// The program's main block: the disclaimer, then the main window and the message loop.
#include <QApplication>

#include "Aplicacao.h"
#include "CaixaErro.h"
#include "Dialogos.h"
#include "Imagens.h"
#include "formPrincipal.h"
#include "formSplash.h"

namespace tessarine {

int BlocoPrincipal(int argc, char** argv) {
    QApplication app(argc, argv);
    // The name matches the desktop entry, so that the desktop groups the windows under it.
    QApplication::setApplicationName("tessarine");
    QApplication::setDesktopFileName("tessarine");
    CarregarRecursos();
    QApplication::setWindowIcon(QIcon(":/icone/tessarine-48.png"));
    PrepararFontes();
    Aplicacao().Title = ":: Tessarine";

    {
        TfrmSplash aviso;
        aviso.exec();
    }

    frmPrincipal = new TfrmPrincipal();
    InstalarCaixaErro(frmPrincipal);
    int resultado = 0;
    // After a disagreement the loop does not run: the main window takes no input.
    if (!Aplicacao().Terminated) {
        frmPrincipal->show();
        resultado = app.exec();
    }
    delete frmPrincipal;
    frmPrincipal = nullptr;
    DefinirRelatorErro({});
    return resultado;
}

} // namespace tessarine

int main(int argc, char** argv) { return tessarine::BlocoPrincipal(argc, argv); }
