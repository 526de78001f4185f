// The application object of the window side: its title and the end request.
#pragma once

#include <QString>

namespace tessarine {

struct TAplicacao {
    // The program's title, shown by the plain message box; not a window's caption.
    QString Title;
    // Set by Terminate: the message loop must not run any more.
    bool Terminated = false;
    // Ends every modal run and the message loop at once, without close queries.
    void Terminate();
};

TAplicacao& Aplicacao();

// Metric-compatible stand-ins for the Windows fonts the layouts name.
void InstalarSubstitutosFontes();
// The stand-ins, and the family of the main window for every box and chooser, which take
// no font from a layout.
void PrepararFontes();

} // namespace tessarine
