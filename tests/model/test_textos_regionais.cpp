// Numbers and dates with the user's separators; PC names and Windows-1252.
#include <gtest/gtest.h>

#include "Fixtures.h"
#include "NomesPC.h"

using namespace tessarine;
using namespace tessarine::teste;

// Every row runs under both separator pairs. Each TSeparadoresFixos sits in its own block, so the
// first is destroyed before the second is built.
TEST(TextosRegionais, NumerosComSeparadores) {
    struct Caso { double v; int casas; const char* ingles; const char* europeu; };
    // Ties round away from zero: 0.125 is exact in binary, yet two places give 0.13, and -1536.5
    // gives -1,537. A negative that rounds to zero loses its sign, and a carry can add a group:
    // 999.995 becomes 1,000.00.
    const Caso casos[] = {
        {0.125, 2, "0.13", "0,13"},        {0.125, 3, "0.125", "0,125"},
        {465.76, 0, "466", "466"},         {1862.99, 0, "1,863", "1.863"},
        {1234567.891, 2, "1,234,567.89", "1.234.567,89"},
        {40.0, 1, "40.0", "40,0"},         {122.99, 2, "122.99", "122,99"},
        {-1536.5, 0, "-1,537", "-1.537"},  {-0.001, 2, "0.00", "0,00"},
        {999.995, 2, "1,000.00", "1.000,00"}, {0.0, 0, "0", "0"},
        {2.5, 0, "3", "3"},                {1023.999, 2, "1,024.00", "1.024,00"},
    };
    for (const Caso& c : casos) {
        {
            TSeparadoresFixos s(",", ".");
            EXPECT_EQ(FormatarNumero(c.v, c.casas), c.ingles) << c.v;
        }
        {
            TSeparadoresFixos s(".", ",");
            EXPECT_EQ(FormatarNumero(c.v, c.casas), c.europeu) << c.v;
        }
    }
}

TEST(TextosRegionais, DataHora) {
    TSeparadoresFixos s(",", ".", "/", ":");
    // 9 July 2004 08:01:57 is day 38177 plus the time of day.
    double dt = 38177.0 + (8 * 3600 + 1 * 60 + 57) / 86400.0;
    // The 57 seconds are cut, not rounded up to 08:02.
    EXPECT_EQ(FormatarDataHora(dt), "09/07/2004 08:01");
    EXPECT_EQ(FormatarDataHora(0), "30/12/1899 00:00");
    // Built while s is still alive: the newer object's separators must win.
    TSeparadoresFixos s2(".", ",", "-", ".");
    EXPECT_EQ(FormatarDataHora(dt), "09-07-2004 08.01");
}

TEST(NomesPC, Cp1252IdaEVolta) {
    std::string bytes;
    ASSERT_TRUE(Utf8ParaCp1252("Ação €™", bytes));
    EXPECT_EQ(bytes, std::string("A\xE7\xE3o \x80\x99"));
    EXPECT_EQ(Cp1252ParaUtf8(bytes), "Ação €™");
    std::string todos;
    // Starts at 1, leaving out the zero byte. The five bytes Windows-1252 leaves undefined are
    // included, so they must survive the round trip too.
    for (int b = 1; b < 256; ++b) todos += static_cast<char>(b);
    std::string volta;
    ASSERT_TRUE(Utf8ParaCp1252(Cp1252ParaUtf8(todos), volta));
    EXPECT_EQ(volta, todos);
    // A refused conversion must leave the output as it was. The three inputs are characters
    // outside Windows-1252, a sequence cut short and an overlong "/".
    std::string intocado = "x";
    EXPECT_FALSE(Utf8ParaCp1252("日本", intocado));
    EXPECT_FALSE(Utf8ParaCp1252("\xC3", intocado));
    EXPECT_FALSE(Utf8ParaCp1252("\xC0\xAF", intocado));
    EXPECT_EQ(intocado, "x");
}

// A damaged name cannot break a message: control bytes are written out, the rest is text.
TEST(NomesPC, NomeEmMensagem) {
    // Strings holding a zero byte need the explicit length, or they would end at it. A backslash
    // is not doubled, so the text is for reading and cannot be turned back into the bytes.
    const std::pair<std::string, std::string> casos[] = {
        {"SAVE", "SAVE"},
        {"a\nb", "a\\nb"},
        {"\r\t", "\\r\\t"},
        {std::string("\x01\x1F\x7F", 3), "\\x01\\x1F\\x7F"},
        {std::string("x\0y", 3), "x\\x00y"},
        {"A\xE7\xE3o \x80", "Ação €"},
        // Bytes that Windows-1252 leaves undefined come through as C1 controls: written out too.
        {"\x81\x8D\x8F\x90\x9D", "\\x81\\x8D\\x8F\\x90\\x9D"},
        {"\\", "\\"},
    };
    for (const auto& [bytes, texto] : casos) EXPECT_EQ(NomeEmMensagem(bytes), texto) << texto;
}

TEST(NomesPC, Utf8Valido) {
    for (const char* s : {"", "abc", "Ação €™", "日本", "\xF0\x9F\x98\x80"}) EXPECT_TRUE(Utf8Valido(s)) << s;
    // Among these are overlong forms, a surrogate (ED A0 80 is U+D800), a value above U+10FFFF (F4
    // 90 80 80 is U+110000) and a lone continuation byte.
    for (const char* s : {"\xFF", "a\xC3", "\xC0\xAF", "\xE0\x80\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\x80"})
        EXPECT_FALSE(Utf8Valido(s)) << s;
}

TEST(NomesPC, NomeDoArquivo) {
    EXPECT_EQ(NomeDoArquivo("/home/u/jogo.bin"), "jogo.bin");
    EXPECT_EQ(NomeDoArquivo("jogo.bin"), "jogo.bin");
    EXPECT_EQ(NomeDoArquivo("/a/b/"), "");
#ifdef _WIN32
    // On Windows both slashes separate, even mixed, and so does the drive's colon.
    EXPECT_EQ(NomeDoArquivo("C:\\jogos\\jogo.bin"), "jogo.bin");
    EXPECT_EQ(NomeDoArquivo("C:/jogos\\sub/jogo.bin"), "jogo.bin");
    EXPECT_EQ(NomeDoArquivo("D:jogo.bin"), "jogo.bin");
#endif
}
