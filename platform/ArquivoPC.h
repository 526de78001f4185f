// PC files as the model reads and writes them: through large buffers, with the system's
// own error texts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "BufferAlinhado.h"

namespace tessarine {

// A PC file being written. The bytes go to a temporary file beside it, which takes the
// file's name only when every byte has reached it: a failed or abandoned copy leaves no
// partial file behind, and a file that was there keeps its content. A file that was there
// is first moved aside and removed only once the new one holds its name, so that replacing
// costs what a new file costs: a rename over a file makes some file systems write the new
// data out first, and the old file is removed in the background (freeing a large file's
// space and cached pages takes a good part of what writing it took).
class TArquivoPCSaida {
public:
    TArquivoPCSaida() = default;
    ~TArquivoPCSaida();
    TArquivoPCSaida(const TArquivoPCSaida&) = delete;
    TArquivoPCSaida& operator=(const TArquivoPCSaida&) = delete;

    // False when the file could not be created where an existing one could not be replaced.
    bool Criar(const std::string& caminho);
    // Room for n more bytes inside the buffer (at most its size), for the caller to fill and
    // then hand on with Confirmar: the bytes are copied once, from the disk into the buffer.
    std::span<uint8_t> Reservar(size_t n);
    bool Confirmar(size_t n);
    // Writes out the buffer and puts the file in place.
    bool Concluir();
    // Removes the temporary file.
    void Abandonar();
    // The system's text for the last failure.
    const std::string& Erro() const { return erro_; }

private:
    bool Esvaziar();
    bool PorNoLugar();
    intptr_t fd_ = -1;
    std::string destino_;
    std::string temporario_;
    TBufferAlinhado buffer_;
    size_t usados_ = 0;
    std::string erro_;
};

// A PC file being read front to back.
class TArquivoPCEntrada {
public:
    TArquivoPCEntrada() = default;
    ~TArquivoPCEntrada();
    TArquivoPCEntrada(const TArquivoPCEntrada&) = delete;
    TArquivoPCEntrada& operator=(const TArquivoPCEntrada&) = delete;

    bool Abrir(const std::string& caminho);
    // Size in bytes when opened.
    int64_t Tamanho() const { return tamanho_; }
    // Up to n bytes; fewer only at the end of the file; -1 on failure.
    int64_t Ler(uint8_t* destino, size_t n);
    // The next n bytes where the buffer holds them, without a copy (the view lasts until the
    // next call); empty, and nothing taken, where they are not all there in one piece: Ler
    // then gets them, or the failure.
    std::span<const uint8_t> Trecho(size_t n);
    // Bytes the buffer holds now, read in first when it is empty; 0 at the end of the file or
    // on a failure, which Ler then reports.
    size_t Disponivel();
    void Fechar();
    const std::string& Erro() const { return erro_; }
    // Where the file's bytes are read into (tests check its alignment); null before Abrir.
    const uint8_t* Buffer() const { return buffer_.data(); }

private:
    bool Encher();
    intptr_t fd_ = -1;
    int64_t tamanho_ = 0;
    TBufferAlinhado buffer_;
    size_t inicio_ = 0;
    size_t fim_ = 0;
    bool acabou_ = false;
    std::string erro_;
};

// Returns once every old file put aside has been removed. The program's end waits as well.
void EsperarRemocoesPendentes();

// Test seam: a rename for which this answers true fails as the system would (empty: none).
using TFalhaRenomear = std::function<bool(const std::string& de, const std::string& para)>;
void DefinirFalhaRenomear(TFalhaRenomear falha);

} // namespace tessarine
