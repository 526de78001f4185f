#include "Aplicacao.h"

#include <QApplication>
#include <QFont>

namespace tessarine {

TAplicacao& Aplicacao() {
    static TAplicacao a;
    return a;
}

void TAplicacao::Terminate() {
    Terminated = true;
    // Leaves every running event loop; later modal runs return at once as well.
    QCoreApplication::exit(0);
}

void InstalarSubstitutosFontes() {
    // Liberation fonts share the metrics of the Windows ones, so the layouts keep their fit.
    QFont::insertSubstitutions("Arial", {"Liberation Sans", "Arimo", "DejaVu Sans"});
    QFont::insertSubstitutions("MS Sans Serif", {"Liberation Sans", "Arimo", "DejaVu Sans"});
    QFont::insertSubstitutions("Tahoma", {"Liberation Sans", "Arimo", "DejaVu Sans"});
    QFont::insertSubstitutions("Courier New", {"Liberation Mono", "Cousine", "DejaVu Sans Mono"});
}

void PrepararFontes() {
    InstalarSubstitutosFontes();
    QFont f = QApplication::font();
    f.setFamilies({"MS Sans Serif"});
    QApplication::setFont(f);
}

} // namespace tessarine
