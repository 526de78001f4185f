// The one way the disk model reports a failure: a modal box captioned "ERRO".
// The window installs a real box; tests install a recorder.
#pragma once

#include <functional>
#include <string>

namespace tessarine {

using TRelatorErro = std::function<void(const std::string& texto)>;

// Shows (or records) one error text. Texts are UTF-8.
void MostrarErro(const std::string& texto);

// Replaces the reporter; an empty one restores the default (standard error).
void DefinirRelatorErro(TRelatorErro relator);

} // namespace tessarine
