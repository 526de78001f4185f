// The few system calls behind PC files, one implementation per system
// (ArquivoPCPosix.cpp, ArquivoPCWin.cpp). Paths are UTF-8; error texts are the system's own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace tessarine::sistema {

// An open file: a descriptor or a handle.
using TDescritor = intptr_t;
inline constexpr TDescritor NENHUM = -1;

// What lies at a path that is about to be replaced.
enum class TAlvo { Nada, Arquivo, Recusado };

// Follows a link to the file it names (into `destino`) and tells whether a regular file that
// may be replaced is there; Recusado fills erro (a folder, a device, no right to write).
TAlvo ExaminarDestino(const std::string& caminho, std::string& destino, std::string& erro);
// Creates a new file, never an existing one: `existia` tells that the name was taken.
TDescritor CriarNovo(const std::string& caminho, bool& existia, std::string& erro);
// Writes all n bytes.
bool EscreverTudo(TDescritor d, const uint8_t* dados, size_t n, std::string& erro);
// Pushes what was written to the medium, where the system asks for it before a rename.
bool DescarregarAntesDeRenomear(TDescritor d, std::string& erro);
bool Fechar(TDescritor d, std::string& erro);
// Gives the file `de` the name `para`; with substituir false, a taken name is refused.
bool Renomear(const std::string& de, const std::string& para, bool substituir, std::string& erro);
bool Remover(const std::string& caminho);
bool Existe(const std::string& caminho);

TDescritor AbrirParaLer(const std::string& caminho, int64_t& tamanho, std::string& erro);
// Up to n bytes; 0 at the end; -1 on failure.
int64_t LerAlgum(TDescritor d, uint8_t* destino, size_t n, std::string& erro);

} // namespace tessarine::sistema
