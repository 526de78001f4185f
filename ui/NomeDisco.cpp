/*
 * Converts typed text to Windows-1252 bytes, or fills motivo with the refusal and returns false,
 * when the conversion fails.
 */
#include "NomeDisco.h"

#include "NomesPC.h"

namespace tessarine {

bool NomeParaCp1252(const QString& texto, std::string& bytes, QString& motivo) {
    if (Utf8ParaCp1252(texto.toStdString(), bytes)) return true;
    motivo = "O nome \"" + texto +
             "\" tem caracteres que o disco do PS2 não guarda (fora do Windows-1252). Nada foi alterado.";
    return false;
}

} // namespace tessarine
