/*
 * Keeps bytes in a page-aligned block that grows by moving to a new one, so pointers taken before
 * a growth are no longer valid after it.
 */
#include "BufferAlinhado.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#ifdef _WIN32
#include <malloc.h>
#endif

namespace tessarine {

namespace {

uint8_t* Alocar(size_t n) {
#ifdef _WIN32
    void* p = _aligned_malloc(n, TBufferAlinhado::ALINHAMENTO);
    if (!p) throw std::bad_alloc();
#else
    void* p = nullptr;
    if (::posix_memalign(&p, TBufferAlinhado::ALINHAMENTO, n) != 0) throw std::bad_alloc();
#endif
    return static_cast<uint8_t*>(p);
}

// Must match Alocar: on Windows, aligned memory cannot go to free. Null is accepted, as in a
// buffer never filled.
void Liberar(uint8_t* p) {
#ifdef _WIN32
    _aligned_free(p);
#else
    std::free(p);
#endif
}

} // namespace

TBufferAlinhado::~TBufferAlinhado() { Liberar(dados_); }

void TBufferAlinhado::reserve(size_t n) {
    if (n <= capacidade_) return;
    // Allocated before the old block is released, so a bad_alloc leaves the contents intact.
    uint8_t* novo = Alocar(n);
    if (tamanho_ > 0) std::memcpy(novo, dados_, tamanho_);
    Liberar(dados_);
    dados_ = novo;
    capacidade_ = n;
}

void TBufferAlinhado::resize(size_t n) {
    reserve(n);
    tamanho_ = n;
}

void TBufferAlinhado::Anexar(std::span<const uint8_t> bytes) {
    if (bytes.empty()) return;
    const size_t antes = tamanho_;
    // Doubling keeps repeated appends cheap: 200 bytes onto 4,000 with capacity 4,096 gives 8,192.
    if (antes + bytes.size() > capacidade_) reserve(std::max(antes + bytes.size(), 2 * capacidade_));
    std::memcpy(dados_ + antes, bytes.data(), bytes.size());
    tamanho_ = antes + bytes.size();
}

} // namespace tessarine
