// A transfer buffer that starts on a page boundary. The system copies into and out of such a
// buffer several times faster than into one a few bytes past a page, which is where a large
// heap block (a std::vector's) begins.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace tessarine {

class TBufferAlinhado {
public:
    static constexpr size_t ALINHAMENTO = 4096;

    TBufferAlinhado() = default;
    explicit TBufferAlinhado(size_t n) { resize(n); }
    ~TBufferAlinhado();
    TBufferAlinhado(const TBufferAlinhado&) = delete;
    TBufferAlinhado& operator=(const TBufferAlinhado&) = delete;

    uint8_t* data() { return dados_; }
    const uint8_t* data() const { return dados_; }
    size_t size() const { return tamanho_; }
    bool empty() const { return tamanho_ == 0; }
    uint8_t* begin() { return dados_; }
    uint8_t* end() { return dados_ + tamanho_; }
    const uint8_t* begin() const { return dados_; }
    const uint8_t* end() const { return dados_ + tamanho_; }

    // Keeps the first bytes; bytes beyond the old size are left as they come (every user fills
    // them before it reads them). Never gives memory back.
    void resize(size_t n);
    void clear() { tamanho_ = 0; }
    // Room for n bytes in all, without changing the size.
    void reserve(size_t n);
    // Appends the bytes at the end.
    void Anexar(std::span<const uint8_t> bytes);

private:
    uint8_t* dados_ = nullptr;
    size_t tamanho_ = 0;
    size_t capacidade_ = 0;
};

} // namespace tessarine
