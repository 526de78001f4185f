// Kept apart: the Windows headers' macros must not meet the window code.
#include <QString>

#include "Versao.h"

#ifdef _WIN32
#include <windows.h>

#include <vector>
#endif

namespace tessarine {

// On Windows the text comes from the named file's version resource, and a step that fails gives an
// empty string; elsewhere the program's own version is returned, whatever file is named.
QString VersaoArquivo(const QString& FileName) {
#ifdef _WIN32
    const QByteArray nome = FileName.toLocal8Bit();
    DWORD alca = 0;
    DWORD tamanho = GetFileVersionInfoSizeA(nome.constData(), &alca);
    if (tamanho == 0) return QString();
    std::vector<char> buffer(tamanho);
    if (!GetFileVersionInfoA(nome.constData(), 0, tamanho, buffer.data())) return QString();
    char* texto = nullptr;
    UINT comprimento = 0;
    // texto is set to point into buffer, so it is converted while buffer still lives.
    if (!VerQueryValueA(buffer.data(), "\\StringFileInfo\\041604E4\\FileVersion", reinterpret_cast<void**>(&texto),
                        &comprimento) ||
        !texto)
        return QString();
    return QString::fromLocal8Bit(texto);
#else
    (void)FileName;
    return QString::fromStdString(VersaoPrograma());
#endif
}

} // namespace tessarine
