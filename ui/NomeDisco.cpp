#include "NomeDisco.h"

#include <QList>

#include "NomesPC.h"

namespace tessarine {

bool NomeParaDisco(const QString& texto, std::string& bytes, QString& motivo) {
    if (Utf8ParaCp1252(texto.toStdString(), bytes)) return true;
    QString fora;
    for (char32_t c : texto.toUcs4()) {
        const QString um = QString::fromUcs4(&c, 1);
        std::string b;
        if (!Utf8ParaCp1252(um.toStdString(), b)) {
            fora = um;
            break;
        }
    }
    motivo = QString("The name \"%1\" can not be written on the PS2 disk: the character \"%2\" is not one of "
                     "the Windows-1252 characters that disk names are kept in.")
                 .arg(texto, fora);
    return false;
}

} // namespace tessarine
