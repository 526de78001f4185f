// Disk device access: opening, sector rounding, write gathering, drive lines.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#ifdef __linux__
#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "DiscoMontado.h"
#include "Fixtures.h"

using namespace tessarine;
using namespace tessarine::teste;

namespace {

// An image whose first header is the master header.
void GravarMestre(TImagem& img) { GravarHeader(img, 0, NovoHeader("__mbr", 0, SETORES_128MIB, 0, 0)); }

// Such an image opened over the recording device.
struct TDiscoGravado {
    // The header is written before the image is opened, because Abrir reads it. A constructor
    // cannot use ASSERT, so a failure to open is thrown.
    explicit TDiscoGravado(int64_t bytes) : img(bytes) {
        GravarMestre(img);
        if (!hdd.Abrir(img.Caminho())) throw std::runtime_error("cannot open the fixture");
    }
    TImagem img;
    // Between the image and the THDD on purpose: it is in place before the disk is opened, and
    // hdd, declared last, is destroyed first, while both still exist.
    TDispositivoTeste disp;
    THDD hdd;
};

} // namespace

TEST(Dispositivo, LerArredondaParaSetores) {
    TImagem img(4 << 20);
    std::vector<uint8_t> conteudo = BytesAleatorios(16384, 7);
    // The random contents get a valid header in their first 1,024 bytes, so the image opens and
    // can still be compared byte for byte with what is read.
    TAPA_Header mestre = NovoHeader("__mbr", 0, SETORES_128MIB, 0, 0);
    ChecksumAPA(mestre);
    std::memcpy(conteudo.data(), mestre.Bytes().data(), 1024);
    img.Escrever(0, conteudo);
    THDD hdd;
    ASSERT_TRUE(hdd.Abrir(img.Caminho()));
    struct Caso { uint32_t n; int64_t esperado; };
    // A length is raised to the next multiple of 512: 1 becomes 512 and 513 becomes 1,024. Exact
    // multiples and zero stay as they are.
    for (Caso c : {Caso{1, 512}, Caso{512, 512}, Caso{513, 1024}, Caso{8192, 8192}, Caso{0, 0}}) {
        // Filled with a marker byte, so a read that went too far would show at the first byte
        // after the raised length.
        std::vector<uint8_t> buf(8192, 0xEE);
        hdd.Posicionar(0, FILE_BEGIN);
        EXPECT_EQ(hdd.Ler(buf, c.n), c.esperado) << "N=" << c.n;
        // Bytes past the raised length keep their contents.
        EXPECT_EQ(0, std::memcmp(buf.data(), conteudo.data(), static_cast<size_t>(c.esperado)));
        if (c.esperado < 8192) {
            EXPECT_EQ(buf[static_cast<size_t>(c.esperado)], 0xEE);
        }
    }
}

TEST(DispositivoDeathTest, LerNaoPassaDoBuffer) {
    TImagem img(1 << 20);
    GravarMestre(img);
    THDD hdd;
    ASSERT_TRUE(hdd.Abrir(img.Caminho()));
    std::vector<uint8_t> pequeno(100);
    // The 100 bytes asked for would fit, but the length is raised to 512 and that does not. The
    // process must stop with the method's name instead of writing past the buffer.
    EXPECT_DEATH(hdd.Ler(pequeno, 100), "THDD::Ler");
}

TEST(Dispositivo, EscreverExatoSemMudarBuffer) {
    TImagem img(1 << 20);
    GravarMestre(img);
    THDD hdd;
    ASSERT_TRUE(hdd.Abrir(img.Caminho()));
    // The copy shows that Escrever leaves the caller's data as it was.
    std::vector<uint8_t> dados = BytesAleatorios(1024, 3), copia = dados;
    hdd.Posicionar(4096, FILE_BEGIN);
    EXPECT_EQ(hdd.Escrever(dados, 1024), 1024);
    EXPECT_EQ(dados, copia);
    // Gathered, but every later read sees it.
    std::vector<uint8_t> lido(1024);
    hdd.Posicionar(4096, FILE_BEGIN);
    EXPECT_EQ(hdd.Ler(lido, 1024), 1024);
    EXPECT_EQ(lido, dados);
    // Closing sends what was gathered; only then is the image file itself compared.
    hdd.Fechar();
    EXPECT_EQ(img.Ler(4096, 1024), dados);
    // The byte right after the written range is still zero, so the write was not made longer than
    // asked.
    EXPECT_EQ(img.Ler(4096 + 1024, 1), std::vector<uint8_t>{0});
}

TEST(Dispositivo, PosicionarDevolveOOffset) {
    TImagem img(1 << 20);
    GravarMestre(img);
    THDD hdd;
    ASSERT_TRUE(hdd.Abrir(img.Caminho()));
    // The position is only noted and returned: neither an offset far past the 1 MiB image nor a
    // negative one is refused here.
    EXPECT_EQ(hdd.Posicionar(123456789012345LL, FILE_BEGIN), 123456789012345LL);
    EXPECT_EQ(hdd.Posicionar(-5, FILE_BEGIN), -5);
}

TEST(Dispositivo, EscritasConsecutivasViramUmaSo) {
    TImagem img(8 << 20);
    GravarMestre(img);
    TDispositivoTeste disp;
    THDD hdd;
    ASSERT_TRUE(hdd.Abrir(img.Caminho()));
    std::vector<uint8_t> setor(512, 0xAB);
    hdd.Posicionar(1 << 20, FILE_BEGIN);
    // 2,048 sectors of 512 bytes, each starting where the one before ended, so they can go out as
    // one write.
    for (int i = 0; i < 2048; ++i) hdd.Escrever(setor, 512); // 1 MiB
    // Going back to the start breaks the run: the next sector becomes a second write, sent after
    // the first.
    hdd.Posicionar(0, FILE_BEGIN);
    hdd.Escrever(setor, 512);
    EXPECT_TRUE(hdd.Concluir());
    ASSERT_EQ(disp.Escritas.size(), 2u);
    EXPECT_EQ(disp.Escritas[0].Pos, 1 << 20);
    EXPECT_EQ(disp.Escritas[0].Tamanho, 1 << 20);
    EXPECT_EQ(disp.Escritas[1].Pos, 0);
    EXPECT_GE(disp.Descargas, 1u);
    // The last sector of the run, just below 2 MiB, to show that the whole run reached the file.
    EXPECT_EQ(img.Ler((2 << 20) - 512, 512), setor);
}

TEST(Dispositivo, BuffersDeTransferenciaAlinhadosAPagina) {
    TDiscoGravado d(8 << 20);
    TDispositivoTeste& disp = d.disp;
    THDD& hdd = d.hdd;
    auto alinhado = [](const uint8_t* p) { return reinterpret_cast<uintptr_t>(p) % 4096 == 0; };
    // Gathered writes from a caller's buffer that is not aligned, across the buffer's growth.
    std::vector<uint8_t> dados(513, 0x5A);
    hdd.Posicionar(1 << 20, FILE_BEGIN);
    // Skipping one byte of the 513 leaves exactly one sector at an address off the page boundary.
    // The 3,000 sectors are 1,536,000 bytes, and the device gets them in two writes, both from an
    // aligned buffer.
    for (int i = 0; i < 3000; ++i) hdd.Escrever(std::span<const uint8_t>(dados).subspan(1), 512);
    ASSERT_TRUE(hdd.Concluir());
    ASSERT_EQ(disp.Escritas.size(), 2u);
    for (const TEscrita& e : disp.Escritas) EXPECT_TRUE(alinhado(e.Dados)) << e.Pos;
    // Sequential zone reads: the larger reads the device gets are the read-ahead's.
    disp.Leituras.clear();
    hdd.Posicionar(1 << 20, FILE_BEGIN);
    std::vector<uint8_t> zona(8192);
    // 200 zones are 1,638,400 bytes from 1 MiB on, which stays inside the 8 MiB image, so every
    // read is full.
    for (int i = 0; i < 200; ++i) ASSERT_EQ(hdd.Ler(zona, 8192), 8192);
    size_t adiante = 0;
    for (const TLeituraDispositivo& l : disp.Leituras) {
        // Reads of up to one zone are not held to the alignment; only the larger ones come from
        // the read-ahead's buffer.
        if (l.Tamanho <= 8192) continue;
        ++adiante;
        EXPECT_TRUE(alinhado(l.Dados)) << l.Pos;
    }
    // Without a single larger read the loop above would have checked nothing.
    EXPECT_GT(adiante, 0u);
}

// Only a write makes a flush: a disk that was only read is never flushed, and every write is
// flushed once, by the next Concluir or by closing.
TEST(Dispositivo, DescargaSoDepoisDeEscrita) {
    TDiscoGravado d(1 << 20);
    TDispositivoTeste& disp = d.disp;
    THDD& hdd = d.hdd;
    std::vector<uint8_t> setor(512, 0x33);
    auto escrever = [&] {
        hdd.Posicionar(4096, FILE_BEGIN);
        hdd.Escrever(setor, 512);
    };
    EXPECT_TRUE(hdd.Concluir());
    EXPECT_EQ(disp.Descargas, 0u);
    escrever();
    EXPECT_TRUE(hdd.Concluir());
    // The second call finds nothing written since the flush, so the count stays at one.
    EXPECT_TRUE(hdd.Concluir());
    EXPECT_EQ(disp.Descargas, 1u);
    // Sent without a flush: the next Concluir owes one.
    escrever();
    EXPECT_TRUE(hdd.Despachar());
    EXPECT_TRUE(hdd.Concluir());
    EXPECT_EQ(disp.Descargas, 2u);
    // A flush that failed is asked for again; a write that failed may have reached the medium
    // in part, and is flushed too.
    struct Caso { const char* nome; bool TDispositivoTeste::*falha; uint64_t descargas; };
    // With a failing flush the failed attempt counts as well as the retry, which makes two. With a
    // failing write the first Concluir does not reach the flush, so only the later one counts.
    for (Caso c : {Caso{"flush", &TDispositivoTeste::FalharDescarga, 2},
                   Caso{"write", &TDispositivoTeste::FalharEscritas, 1}}) {
        const uint64_t antes = disp.Descargas;
        disp.*c.falha = true;
        escrever();
        EXPECT_FALSE(hdd.Concluir()) << c.nome;
        disp.*c.falha = false;
        // A recorded failure lasts until it is cleared and would make the next Concluir fail too.
        hdd.LimparFalhas();
        EXPECT_TRUE(hdd.Concluir()) << c.nome;
        EXPECT_TRUE(hdd.Concluir()) << c.nome;
        EXPECT_EQ(disp.Descargas - antes, c.descargas) << c.nome;
    }
    escrever();
    hdd.Fechar();
    // Two from the first steps, two from the failed flush, one from the failed write and one from
    // this closing: six.
    EXPECT_EQ(disp.Descargas, 6u);
    // The last flush came after every write the device received, so none is left unflushed.
    EXPECT_EQ(disp.EscritasAntesDaDescarga.back(), disp.Escritas.size());
}

TEST(Dispositivo, LerOSistemaDeArquivosNaoDescarrega) {
    TDispositivoTeste disp;
    TDiscoMontado d;
    const auto bytes = BytesAleatorios(100000, 8);
    // 100,000 bytes need 13 zones of 8,192: twelve hold only 98,304.
    d.Arquivo(0, 0x300, bytes, {BlockInfo(0x301, 0, 13)});
    d.Raiz(PastaEmSetores({{0x212, 0, ".", TIPO_DENTRY_PASTA},
                           {0x212, 0, "..", TIPO_DENTRY_PASTA},
                           {0x300, 0, "jogo.bin", TIPO_DENTRY_ARQUIVO}}));
    TPastaTemp pc;
    d.p->Montar();
    ASSERT_TRUE(d.p->Raiz);
    ASSERT_EQ(d.Nomes(*d.p->Raiz), (std::vector<std::string>{".", "..", "jogo.bin"}));
    EXPECT_FALSE(d.p->TextoEspacoLivre().empty());
    // Index 2 is the file, after the two dot entries.
    ASSERT_TRUE(d.p->Raiz->Entrada(2)->CopiarPara(pc.Arquivo("jogo.bin"), nullptr));
    EXPECT_EQ(LerArquivoPC(pc.Arquivo("jogo.bin")), bytes);
    d.hdd.Fechar();
    // Opened, mounted and let go without closing.
    {
        // Here the destructor closes the disk instead of Fechar, and it must not flush either.
        THDD outro;
        ASSERT_TRUE(outro.Abrir(d.img->Caminho()));
        outro.Particao(0)->Montar();
        ASSERT_TRUE(outro.Particao(0)->Raiz);
    }
    // The fixture lays its files straight into the image, so a write in this list could only come
    // from the reading code.
    EXPECT_TRUE(disp.Escritas.empty());
    EXPECT_EQ(disp.Descargas, 0u);
}

TEST(Dispositivo, ImagemNuncaCresce) {
    TImagem img(1 << 20);
    GravarMestre(img);
    THDD hdd;
    ASSERT_TRUE(hdd.Abrir(img.Caminho()));
    std::vector<uint8_t> dados(1024, 0x11);
    // Starts at the last sector, so the second half of the 1,024 bytes lies past the end of the
    // image.
    hdd.Posicionar((1 << 20) - 512, FILE_BEGIN);
    hdd.Escrever(dados, 1024);
    // The write was only gathered, so the failure shows when Concluir sends it.
    EXPECT_FALSE(hdd.Concluir());
    EXPECT_TRUE(hdd.HouveFalha());
    hdd.Fechar();
    EXPECT_EQ(std::filesystem::file_size(img.Caminho()), 1u << 20);
}

TEST(Dispositivo, FalhasFicamRegistradas) {
    TImagem img(1 << 20);
    GravarMestre(img);
    TDispositivoTeste disp;
    THDD hdd;
    ASSERT_TRUE(hdd.Abrir(img.Caminho()));
    std::vector<uint8_t> buf(512);
    struct Caso { const char* nome; bool TDispositivoTeste::*falha; bool ler; };
    for (Caso c : {Caso{"leitura", &TDispositivoTeste::FalharLeituras, true},
                   Caso{"escrita", &TDispositivoTeste::FalharEscritas, false},
                   Caso{"descarga", &TDispositivoTeste::FalharDescarga, false}}) {
        // Each case starts without the failure the case before it left recorded.
        hdd.LimparFalhas();
        disp.*c.falha = true;
        hdd.Posicionar(0, FILE_BEGIN);
        if (c.ler) {
            hdd.Ler(buf, 512);
        } else {
            hdd.Escrever(buf, 512);
        }
        // A failed read counts here as well, though there is nothing to write: Concluir reports
        // any failure recorded since the last clearing.
        EXPECT_FALSE(hdd.Concluir()) << c.nome;
        EXPECT_FALSE(hdd.UltimaFalha().empty()) << c.nome;
        disp.*c.falha = false;
    }
    hdd.LimparFalhas();
    EXPECT_TRUE(hdd.Concluir());
}

TEST(Dispositivo, AbrirImagemEDispositivo) {
    TRegistroErros erros;
    TPastaDrives drives;
    TImagem img(1 << 20);
    GravarMestre(img);
    {
        THDD hdd;
        ASSERT_TRUE(hdd.Abrir(img.Caminho()));
        EXPECT_TRUE(hdd.Imagem);
        // For an image the size field stays zero; only a drive, below, has its size filled in.
        EXPECT_EQ(hdd.Tamanho, 0);
        EXPECT_TRUE(hdd.Aberto());
    }
    std::string c = drives.Adicionar(2, 8LL << 30);
    {
        // Writes the master header into the file that stands for the drive, at the path that is
        // then opened as a device.
        TImagem disco(c, 8LL << 30);
        GravarMestre(disco);
        THDD hdd;
        ASSERT_TRUE(hdd.Abrir(c));
        EXPECT_FALSE(hdd.Imagem);
        EXPECT_EQ(hdd.Tamanho, 8LL << 30);
    }
    EXPECT_TRUE(erros.Textos.empty());
}

TEST(Dispositivo, OneOpenerAtATime) {
    TPastaDrives drives;
    TImagem img(1 << 20);
    GravarMestre(img);
    std::string drive = drives.Adicionar(1, 1 << 20);
    TImagem disco(drive, 1 << 20);
    GravarMestre(disco);
    TAcessoDoPrograma comoOPrograma;
    for (const std::string& caminho : {img.Caminho(), drive}) {
        SCOPED_TRACE(caminho);
        THDD primeiro;
        ASSERT_TRUE(primeiro.Abrir(caminho));
        {
            // The refused THDD is destroyed at the end of this block, before the first is used
            // again, so its destructor is covered too: it must not release what the first holds.
            TRegistroErros erros;
            THDD segundo;
            EXPECT_FALSE(segundo.Abrir(caminho));
            EXPECT_EQ(erros.Textos, std::vector<std::string>{MSG_FALHA_ACESSO});
            EXPECT_FALSE(segundo.Aberto());
        }
        // The refusal took nothing from the first.
        std::vector<uint8_t> dados = BytesAleatorios(512, 4), lido(512);
        primeiro.Posicionar(4096, FILE_BEGIN);
        primeiro.Escrever(dados, 512);
        primeiro.Posicionar(4096, FILE_BEGIN);
        primeiro.Ler(lido, 512);
        EXPECT_EQ(lido, dados);
        primeiro.Fechar();
        THDD depois;
        // Closing the first must release its hold, or the same path could not be opened again.
        EXPECT_TRUE(depois.Abrir(caminho));
    }
}

#ifdef __linux__
namespace {

// A loop device over a file, detached at the end; no device where this machine cannot make
// one (not root, no losetup, no loop devices in a container).
class TLoop {
public:
    // Any step that fails leaves the path empty, which is how a caller learns that there is no
    // device.
    explicit TLoop(const std::string& arquivo) {
        if (::geteuid() != 0) return;
        FILE* f = ::popen(("losetup --find --show '" + arquivo + "' 2>/dev/null").c_str(), "r");
        if (!f) return;
        char linha[256] = {};
        const bool lida = std::fgets(linha, sizeof linha, f) != nullptr;
        // pclose stands first so that the pipe is closed even when no line was read. Both a
        // failing exit status and missing output mean no device.
        if (::pclose(f) != 0 || !lida) return;
        // fgets keeps the line's end, which has to go before the text can be used as a path.
        dispositivo_ = linha;
        while (!dispositivo_.empty() && dispositivo_.back() == '\n') dispositivo_.pop_back();
    }
    ~TLoop() {
        // Detaches only a device that this object made.
        if (!dispositivo_.empty()) std::system(("losetup -d " + dispositivo_).c_str());
    }
    const std::string& Caminho() const { return dispositivo_; }

private:
    std::string dispositivo_;
};

// Whether anyone holds the block device exclusively.
bool Reservado(const std::string& dispositivo) {
    // On Linux, O_EXCL without O_CREAT asks for exclusive use of a block device and fails with
    // EBUSY while someone else has it. The probe's own claim ends when it is closed.
    int fd = ::open(dispositivo.c_str(), O_RDONLY | O_CLOEXEC | O_EXCL);
    if (fd < 0) return errno == EBUSY;
    ::close(fd);
    return false;
}

// Whether anyone holds the file's lock.
bool Trancado(const std::string& arquivo) {
    int fd = ::open(arquivo.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    // A flock lock belongs to the open file description, so this separate open conflicts with a
    // lock held by the same process. LOCK_NB makes it answer at once instead of waiting.
    const bool trancado = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
    ::close(fd);
    return trancado;
}

} // namespace

// A loop device and the file behind it are one disk: whichever the program opens, it holds
// the other too, and a drive is held exclusively.
TEST(Dispositivo, LoopDeviceAndItsFileAreOneDisk) {
    TImagem img(4 << 20);
    GravarMestre(img);
    // Declared after the image, so the device is detached before the file behind it goes away.
    TLoop loop(img.Caminho());
    if (loop.Caminho().empty()) GTEST_SKIP() << "making a loop device needs root and a working losetup";
    TAcessoDoPrograma comoOPrograma;
    struct Caso {
        const char* o;
        std::string primeiro, segundo;
    };
    const Caso casos[] = {
        {"image, then its loop device", img.Caminho(), loop.Caminho()},
        {"loop device, then its image", loop.Caminho(), img.Caminho()},
        {"loop device twice", loop.Caminho(), loop.Caminho()},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.o);
        // Nothing may still be held from the case before, or the checks after opening would prove
        // nothing.
        ASSERT_FALSE(Reservado(loop.Caminho()));
        ASSERT_FALSE(Trancado(img.Caminho()));
        THDD primeiro;
        ASSERT_TRUE(primeiro.Abrir(c.primeiro));
        // Both holds are checked whichever path was opened, since the other path leads to the same
        // bytes.
        EXPECT_TRUE(Reservado(loop.Caminho()));
        EXPECT_TRUE(Trancado(img.Caminho()));
        {
            TRegistroErros erros;
            THDD segundo;
            EXPECT_FALSE(segundo.Abrir(c.segundo));
            EXPECT_EQ(erros.Textos, std::vector<std::string>{MSG_FALHA_ACESSO});
        }
        primeiro.Fechar();
        EXPECT_FALSE(Reservado(loop.Caminho()));
        EXPECT_FALSE(Trancado(img.Caminho()));
        // Opens by the second path once the first is closed. It is destroyed at the end of the
        // pass, which frees the disk for the next case.
        THDD depois;
        EXPECT_TRUE(depois.Abrir(c.segundo));
    }
}
#endif

// The system's layer itself, under THDD: reads, writes, flushes, sizes, a second writer.
TEST(Dispositivo, SystemLayerOnAnImage) {
    TImagem img(3 << 20);
    TAcessoDoPrograma comoOPrograma;
    std::string erro;
    auto d = AbrirDispositivo(img.Caminho(), erro);
    ASSERT_TRUE(d) << erro;
    EXPECT_EQ(d->TamanhoBytes(), 3 << 20);
    const auto dados = BytesAleatorios(2 << 20, 5);
    // Starts at byte 1,536 and goes straight to the device, without THDD's gathering, so the count
    // returned is what was really written.
    EXPECT_EQ(d->EscreverEm(512 * 3, dados), static_cast<int64_t>(dados.size()));
    std::vector<uint8_t> lido(dados.size());
    EXPECT_EQ(d->LerEm(512 * 3, lido), static_cast<int64_t>(lido.size()));
    EXPECT_EQ(lido, dados);
    EXPECT_TRUE(d->Descarregar()) << d->UltimoErro();
    // At the end: a short read, a write cut at the end and one past it refused; no growth.
    std::vector<uint8_t> fim(4096);
    // Only 1,024 of the 4,096 bytes lie before the end, and the count says so; a short read is not
    // an error.
    EXPECT_EQ(d->LerEm((3 << 20) - 1024, fim), 1024);
    // 512 of the 1,024 bytes fit and are written. The next write starts exactly at the end, where
    // none fits, so it returns -1 and leaves an error text.
    EXPECT_EQ(d->EscreverEm((3 << 20) - 512, std::vector<uint8_t>(1024, 7)), 512);
    EXPECT_EQ(d->EscreverEm(3 << 20, std::vector<uint8_t>(512, 7)), -1);
    EXPECT_FALSE(d->UltimoErro().empty());
    {
        std::string erro2;
        // d is still open, so a second writer is refused with a reason in the text.
        EXPECT_FALSE(AbrirDispositivo(img.Caminho(), erro2));
        EXPECT_FALSE(erro2.empty());
    }
    // Lets go of the image, so that its size and contents can be checked and it can be opened
    // again below.
    d.reset();
    EXPECT_EQ(std::filesystem::file_size(img.Caminho()), 3u << 20);
    EXPECT_EQ(img.Ler(512 * 3, dados.size()), dados);
    std::string erro3;
    EXPECT_TRUE(AbrirDispositivo(img.Caminho(), erro3)) << erro3;
}

TEST(Dispositivo, RegraImagemDispositivo) {
#ifdef _WIN32
    // Exactly the four characters \\.\ make a device path.
    EXPECT_TRUE(EhCaminhoDispositivo("\\\\.\\PhysicalDrive2"));
    EXPECT_FALSE(EhCaminhoDispositivo("\\\\?\\D:\\disks\\disk.bin"));
    EXPECT_FALSE(EhCaminhoDispositivo("D:\\disks\\disk.bin"));
    // Only three characters once the escapes are resolved, one short of the prefix.
    EXPECT_FALSE(EhCaminhoDispositivo("\\\\."));
    EXPECT_EQ(CaminhoDrive(0), "\\\\.\\PhysicalDrive0");
    EXPECT_EQ(CaminhoDrive(9), "\\\\.\\PhysicalDrive9");
#else
    EXPECT_TRUE(EhCaminhoDispositivo("/dev/sda"));
    EXPECT_TRUE(EhCaminhoDispositivo("/dev/sdj"));
    EXPECT_FALSE(EhCaminhoDispositivo("/home/u/disk.bin"));
    EXPECT_FALSE(EhCaminhoDispositivo("dev/sda"));
    // Shorter than the /dev/ prefix, so the comparison has to cope with a path that ends early.
    EXPECT_FALSE(EhCaminhoDispositivo("/de"));
    EXPECT_EQ(CaminhoDrive(0), "/dev/sda");
    // Drive numbers become letters counted from a: 0 gives sda and 9 gives sdj.
    EXPECT_EQ(CaminhoDrive(9), "/dev/sdj");
#endif
}

TEST(Dispositivo, CaminhoQueNaoAbre) {
    TRegistroErros erros;
    THDD hdd;
    EXPECT_FALSE(hdd.Abrir("/nonexistent/disk.bin"));
    EXPECT_EQ(erros.Textos, std::vector<std::string>{"Falha no acesso ao dispositivo !"});
    EXPECT_FALSE(hdd.Aberto());
    // With nothing opened, the partition list is empty but can still be asked for its count.
    EXPECT_EQ(hdd.NumeroParticoes(), 0);
}

TEST(Dispositivo, SegundoAbrirLevantaExcecao) {
    TImagem img(1 << 20);
    GravarMestre(img);
    THDD hdd;
    ASSERT_TRUE(hdd.Abrir(img.Caminho()));
    try {
        hdd.Abrir(img.Caminho());
        FAIL() << "no exception";
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "Dispositivo já está aberto !");
    }
    // The exception comes before anything is changed: the disk that was open stays open.
    EXPECT_TRUE(hdd.Aberto());
}

TEST(Dispositivo, FecharDuasVezesGuardaParticoes) {
    TImagem img(1 << 20);
    // Two headers of 1,024 sectors each fill the 1 MiB image, and they are linked to each other.
    // The count checked below is one.
    GravarHeader(img, 0, NovoHeader("__mbr", 0, 1024, 1024, 1024));
    GravarHeader(img, 1024, NovoHeader("+A", 1024, 1024, 0, 0));
    THDD hdd;
    hdd.Fechar(); // closed: nothing happens
    ASSERT_TRUE(hdd.Abrir(img.Caminho()));
    hdd.Fechar();
    hdd.Fechar();
    EXPECT_FALSE(hdd.Aberto());
    // Closing drops the device but not what was read from it: the list and the image flag can
    // still be used.
    EXPECT_EQ(hdd.NumeroParticoes(), 1);
    EXPECT_TRUE(hdd.Imagem);
}

TEST(Dispositivo, IndiceDeParticaoForaDaLista) {
    THDD hdd;
    EXPECT_THROW(hdd.Particao(-1), std::out_of_range);
    // With no disk opened the list is empty, so even index 0 is out of range.
    EXPECT_THROW(hdd.Particao(0), std::out_of_range);
}

TEST(Dispositivo, LinhasDosDrives) {
    // Fixes the separators, so that the expected "1,863" does not depend on the machine's
    // settings.
    TSeparadoresFixos sep(",", ".");
    TPastaDrives drives;
    std::vector<std::string> lista{"velha"};
    // The old line must go even when no drive is found: the list is replaced, not added to.
    THDD::ListarDiscos(lista);
    EXPECT_TRUE(lista.empty());
    // Geometry examples: 60,801 and 243,201 cylinders of 255 x 63 x 512.
    drives.Adicionar(0, 60801LL * 255 * 63 * 512);
    drives.Adicionar(2, 243201LL * 255 * 63 * 512);
    drives.Adicionar(3, 500LL << 20); // under half a gigabyte
    THDD::ListarDiscos(lista);
    // Sizes are rounded to the nearest unit of 2^30 bytes: 500,105,249,280 bytes are about 465.8,
    // shown as 466, and 500 MiB is about 0.49, shown as 0. Drive 1 does not exist and gets no
    // line, while the others keep their own numbers.
    EXPECT_EQ(lista, (std::vector<std::string>{"HDD 0 - (466GB)", "HDD 2 - (1,863GB)", "HDD 3 - (0GB)"}));
}
