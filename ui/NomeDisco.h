// Names the user types, as the bytes the PS2 disk keeps them: Windows-1252.
#pragma once

#include <string>

#include <QString>

namespace tessarine {

// False, with the message that refuses it, when the text holds a character outside
// Windows-1252.
bool NomeParaCp1252(const QString& texto, std::string& bytes, QString& motivo);

} // namespace tessarine
