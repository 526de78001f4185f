// Names the user types, as the bytes the PS2 disk keeps them: Windows-1252.
#pragma once

#include <string>

#include <QString>

namespace tessarine {

// False, with a message that names the first character the disk cannot keep, when the text
// holds one outside Windows-1252.
bool NomeParaDisco(const QString& texto, std::string& bytes, QString& motivo);

} // namespace tessarine
