// PC files on Windows: UTF-16 paths, the system's texts back in UTF-8.
#ifdef _WIN32

#include "ArquivoPCSistema.h"

#include <algorithm>

#include "TextoWin.h"

namespace tessarine::sistema {

namespace {

// Undoes D: both directions keep the handle's bits, and only INVALID_HANDLE_VALUE is mapped to
// NENHUM.
HANDLE H(TDescritor d) { return reinterpret_cast<HANDLE>(d); }
TDescritor D(HANDLE h) { return h == INVALID_HANDLE_VALUE ? NENHUM : reinterpret_cast<TDescritor>(h); }

// Every path passes through here before a system call; text that is not valid UTF-8 fails with the
// system's own message.
bool Largo(const std::string& caminho, std::wstring& largo, std::string& erro) {
    if (Utf8ParaUtf16(caminho, largo)) return true;
    erro = TextoErroWin(ERROR_NO_UNICODE_TRANSLATION);
    return false;
}

// Call it right after the failing call, since another system call may overwrite the thread's last
// error.
std::string UltimoErro() { return TextoErroWin(GetLastError()); }

// Writes and reads go in pieces that a DWORD counts.
constexpr size_t MAIOR_PEDACO = size_t{1} << 30;

} // namespace

TAlvo ExaminarDestino(const std::string& caminho, std::string& destino, std::string& erro) {
    destino = caminho;
    std::wstring largo;
    // Refused rather than reported as Nada, because no file could be created under such a name
    // either.
    if (!Largo(caminho, largo, erro)) return TAlvo::Recusado;
    DWORD atributos = GetFileAttributesW(largo.c_str());
    // No attributes counts as nothing there; if the folder itself is missing, CriarNovo fails next
    // and gives the reason.
    if (atributos == INVALID_FILE_ATTRIBUTES) return TAlvo::Nada;
    // A link is followed: the file it names is the one replaced.
    if (atributos & FILE_ATTRIBUTE_REPARSE_POINT) {
        // Access 0 is enough to ask for the name, and works where the file's data could not be
        // opened. The open goes through the link to its target, and the backup flag lets that
        // target be a folder.
        HANDLE h = CreateFileW(largo.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        // A link whose target cannot be opened leaves destino as the path given, so the link's own
        // name is used.
        if (h == INVALID_HANDLE_VALUE) return TAlvo::Nada;
        // Holds the longest path Windows allows, about 32,767 characters, plus the terminator.
        std::wstring real(32768, L'\0');
        DWORD n = GetFinalPathNameByHandleW(h, real.data(), static_cast<DWORD>(real.size()), FILE_NAME_NORMALIZED);
        CloseHandle(h);
        // 0 is a failure; a count of the buffer's size or more is the room needed, not a length
        // written.
        if (n == 0 || n >= real.size()) return TAlvo::Nada;
        real.resize(n);
        // The name comes back in the extended form, so a link to C:\a\b.img gives \\?\C:\a\b.img.
        destino = Utf16ParaUtf8(real);
        // The checks below must judge the target, not the link.
        atributos = GetFileAttributesW(real.c_str());
        if (atributos == INVALID_FILE_ATTRIBUTES) return TAlvo::Nada;
    }
    // What the system answers when a folder or a read-only file is opened for writing.
    if (atributos & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) {
        erro = TextoErroWin(ERROR_ACCESS_DENIED);
        return TAlvo::Recusado;
    }
    return TAlvo::Arquivo;
}

TDescritor CriarNovo(const std::string& caminho, bool& existia, std::string& erro) {
    existia = false;
    std::wstring largo;
    if (!Largo(caminho, largo, erro)) return NENHUM;
    // No sharing while it is written.
    HANDLE h = CreateFileW(largo.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        // Saved first, as making the text may change the last error.
        DWORD codigo = GetLastError();
        // Criar moves to the next suffix only on this answer, so every other error must leave it
        // false.
        existia = codigo == ERROR_FILE_EXISTS || codigo == ERROR_ALREADY_EXISTS;
        erro = TextoErroWin(codigo);
    }
    return D(h);
}

bool EscreverTudo(TDescritor d, const uint8_t* dados, size_t n, std::string& erro) {
    while (n > 0) {
        DWORD escritos = 0;
        // 2.5 GiB goes out as 1 GiB, 1 GiB and 0.5 GiB; the loop advances by what was really
        // written, so a short write is continued.
        DWORD pedaco = static_cast<DWORD>(std::min(n, MAIOR_PEDACO));
        if (!WriteFile(H(d), dados, pedaco, &escritos, nullptr)) {
            erro = UltimoErro();
            return false;
        }
        // A success that wrote nothing would otherwise repeat for ever.
        if (escritos == 0) {
            erro = TextoErroWin(ERROR_DISK_FULL);
            return false;
        }
        dados += escritos;
        n -= escritos;
    }
    return true;
}

// The rename below writes through: the data it names must be on the medium before it.
bool DescarregarAntesDeRenomear(TDescritor d, std::string& erro) {
    if (FlushFileBuffers(H(d))) return true;
    erro = UltimoErro();
    return false;
}

bool Fechar(TDescritor d, std::string& erro) {
    if (CloseHandle(H(d))) return true;
    erro = UltimoErro();
    return false;
}

bool Renomear(const std::string& de, const std::string& para, bool substituir, std::string& erro) {
    std::wstring a, b;
    if (!Largo(de, a, erro) || !Largo(para, b, erro)) return false;
    // Without the replace flag the system itself refuses a taken name, leaving no gap between a
    // check and the rename. Copying is not allowed either, so a move to another volume fails
    // instead of turning into a slow copy.
    DWORD modo = MOVEFILE_WRITE_THROUGH | (substituir ? MOVEFILE_REPLACE_EXISTING : 0);
    if (MoveFileExW(a.c_str(), b.c_str(), modo)) return true;
    erro = UltimoErro();
    return false;
}

// The reason for a failure is dropped; callers learn only whether the file went.
bool Remover(const std::string& caminho) {
    std::wstring largo;
    std::string erro;
    return Largo(caminho, largo, erro) && DeleteFileW(largo.c_str());
}

// Also false when the path cannot be converted or its attributes cannot be read.
bool Existe(const std::string& caminho) {
    std::wstring largo;
    std::string erro;
    return Largo(caminho, largo, erro) && GetFileAttributesW(largo.c_str()) != INVALID_FILE_ATTRIBUTES;
}

TDescritor AbrirParaLer(const std::string& caminho, int64_t& tamanho, std::string& erro) {
    std::wstring largo;
    if (!Largo(caminho, largo, erro)) return NENHUM;
    // Read access, no sharing: nobody changes the file while it is added.
    HANDLE h = CreateFileW(largo.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        // Opening a folder this way fails with a plain access error, so the attributes are asked
        // for to give a clearer text.
        const DWORD atributos = GetFileAttributesW(largo.c_str());
        erro = atributos != INVALID_FILE_ATTRIBUTES && (atributos & FILE_ATTRIBUTE_DIRECTORY) != 0
                   ? "é uma pasta, não um arquivo comum"
                   : UltimoErro();
        return NENHUM;
    }
    // Only a file on a disk: a pipe, a console or a device has no size to trust.
    BY_HANDLE_FILE_INFORMATION info{};
    // The type is tested first, so file information is asked only of something on a disk.
    if (GetFileType(h) != FILE_TYPE_DISK || !GetFileInformationByHandle(h, &info) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        erro = GetFileType(h) == FILE_TYPE_PIPE ? "é um pipe, não um arquivo comum"
                                                : "é um dispositivo, não um arquivo comum";
        CloseHandle(h);
        return NENHUM;
    }
    LARGE_INTEGER t{};
    if (!GetFileSizeEx(h, &t)) {
        erro = UltimoErro();
        CloseHandle(h);
        return NENHUM;
    }
    // Set only on success; on the failures above the caller's value is untouched.
    tamanho = t.QuadPart;
    return D(h);
}

int64_t LerAlgum(TDescritor d, uint8_t* destino, size_t n, std::string& erro) {
    DWORD lidos = 0;
    // At the end of a file the read succeeds with 0 bytes, which is how the caller learns of the
    // end. A request above 1 GiB is cut to that, so fewer than n bytes does not mean the end.
    if (!ReadFile(H(d), destino, static_cast<DWORD>(std::min(n, MAIOR_PEDACO)), &lidos, nullptr)) {
        erro = UltimoErro();
        return -1;
    }
    return lidos;
}

} // namespace tessarine::sistema

#endif
