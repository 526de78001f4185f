// The sample disk image for newcomers who have no PS2 disk at hand.
#pragma once

#include <string>

namespace tessarine::teste {

// Writes a sparse raw image at `caminho`: a master header and two partitions, "+DATA" and
// "+GAMES", each with a fresh PFS holding a few folders and files. False (and nothing left at
// `caminho`) on failure.
bool GravarAmostra(const std::string& caminho, std::string& erro);

} // namespace tessarine::teste
