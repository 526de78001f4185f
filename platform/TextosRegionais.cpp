#include "TextosRegionais.h"

#include <clocale>
#include <cmath>
#include <cstdio>
#include <optional>
#ifdef _WIN32
#include <windows.h>

#include "TextoWin.h"
#else
#include <langinfo.h>
#include <locale.h>
#endif

namespace tessarine {

namespace {

std::optional<TSeparadores> gFixos;
std::optional<TSeparadores> gDoUsuario;

#ifndef _WIN32
// First character of a date or time pattern that is not a conversion: its separator.
std::string SeparadorDoPadrao(const char* padrao, const char* padrao_omissao) {
    if (!padrao || !*padrao) padrao = padrao_omissao;
    for (const char* p = padrao; *p; ++p) {
        if (*p == '%') {
            if (p[1]) ++p;
            continue;
        }
        return std::string(1, *p);
    }
    return std::string(1, padrao_omissao[2]);
}
#endif

#ifdef _WIN32
// One of the user's locale texts; empty when the system has none.
std::string TextoDoLocal(LCTYPE tipo) {
    wchar_t buf[16] = {};
    int n = GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, tipo, buf, 16);
    return n > 1 ? Utf16ParaUtf8(std::wstring(buf, static_cast<size_t>(n - 1))) : std::string();
}
#endif

TSeparadores LerDoUsuario() {
    TSeparadores s{",", ".", "/", ":"};
#ifdef _WIN32
    if (std::string t = TextoDoLocal(LOCALE_SDECIMAL); !t.empty()) s.Decimal = t;
    if (std::string t = TextoDoLocal(LOCALE_STHOUSAND); !t.empty()) s.Milhar = t;
    if (std::string t = TextoDoLocal(LOCALE_SDATE); !t.empty()) s.Data = t;
    if (std::string t = TextoDoLocal(LOCALE_STIME); !t.empty()) s.Hora = t;
#else
    locale_t loc = newlocale(LC_NUMERIC_MASK | LC_TIME_MASK, "", static_cast<locale_t>(nullptr));
    if (!loc) loc = newlocale(LC_NUMERIC_MASK | LC_TIME_MASK, "C", static_cast<locale_t>(nullptr));
    if (loc) {
        const char* dec = nl_langinfo_l(RADIXCHAR, loc);
        const char* mil = nl_langinfo_l(THOUSEP, loc);
        if (dec && *dec) s.Decimal = dec;
        s.Milhar = mil ? mil : "";
        // The C locale has no grouping; show the common comma rather than none.
        // (Appended: GCC 12 at -O3 warns wrongly, -Wrestrict, on assigning the literal.)
        if (s.Milhar.empty()) s.Milhar.push_back(s.Decimal != "," ? ',' : '.');
        s.Data = SeparadorDoPadrao(nl_langinfo_l(D_FMT, loc), "%d/%m/%Y");
        s.Hora = SeparadorDoPadrao(nl_langinfo_l(T_FMT, loc), "%H:%M:%S");
        freelocale(loc);
    }
#endif
    return s;
}

// Round the exact decimal expansion of v to `casas` decimals, halfway away from zero.
std::string DigitosArredondados(double v, int casas, bool& negativo) {
    negativo = std::signbit(v) && v != 0.0;
    double a = std::fabs(v);
    char buf[512];
    // glibc prints the exact binary value at any precision; 60 decimals hold every double's
    // significant tail well past what rounding needs.
    std::snprintf(buf, sizeof buf, "%.60f", a);
    std::string s(buf);
    size_t ponto = s.find('.');
    std::string inteiro = s.substr(0, ponto);
    std::string frac = s.substr(ponto + 1);
    std::string mantida = frac.substr(0, static_cast<size_t>(casas));
    bool sobe = frac.size() > static_cast<size_t>(casas) && frac[static_cast<size_t>(casas)] >= '5';
    std::string digitos = inteiro + mantida;
    if (sobe) {
        int i = static_cast<int>(digitos.size()) - 1;
        while (i >= 0) {
            if (digitos[static_cast<size_t>(i)] == '9') {
                digitos[static_cast<size_t>(i)] = '0';
                --i;
            } else {
                ++digitos[static_cast<size_t>(i)];
                break;
            }
        }
        if (i < 0) digitos.insert(digitos.begin(), '1');
    }
    // A value that rounds to zero shows no minus sign.
    if (digitos.find_first_not_of('0') == std::string::npos) negativo = false;
    return digitos;
}

} // namespace

std::tm HoraLocal(std::time_t t) {
    std::tm local{};
#ifdef _WIN32
    localtime_s(&local, &t);
#else
    localtime_r(&t, &local);
#endif
    return local;
}

const TSeparadores& Separadores() {
    if (gFixos) return *gFixos;
    if (!gDoUsuario) gDoUsuario = LerDoUsuario();
    return *gDoUsuario;
}

void DefinirSeparadores(const TSeparadores& s) { gFixos = s; }
void RestaurarSeparadores() { gFixos.reset(); }

std::string FormatarNumero(double valor, int casas) {
    if (casas < 0) casas = 0;
    if (!std::isfinite(valor)) return std::isnan(valor) ? "NAN" : (valor > 0 ? "INF" : "-INF");
    const TSeparadores& sep = Separadores();
    bool negativo = false;
    std::string digitos = DigitosArredondados(valor, casas, negativo);
    std::string inteiro = digitos.substr(0, digitos.size() - static_cast<size_t>(casas));
    std::string frac = digitos.substr(digitos.size() - static_cast<size_t>(casas));
    size_t nz = inteiro.find_first_not_of('0');
    inteiro = nz == std::string::npos ? "0" : inteiro.substr(nz);
    std::string agrupado;
    int n = static_cast<int>(inteiro.size());
    for (int i = 0; i < n; ++i) {
        if (i > 0 && (n - i) % 3 == 0) agrupado += sep.Milhar;
        agrupado += inteiro[static_cast<size_t>(i)];
    }
    std::string r = negativo ? "-" : "";
    r += agrupado;
    if (casas > 0) r += sep.Decimal + frac;
    return r;
}

std::string FormatarDataHora(TDateTime dt) {
    // Whole minutes as the run-time shows them: the fraction cut, not rounded.
    double dias = std::floor(dt);
    double fr = dt - dias;
    long long z = static_cast<long long>(dias) - 25569 + 719468; // days from 0000-03-01
    long long era = (z >= 0 ? z : z - 146096) / 146097;
    long long doe = z - era * 146097;
    long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    long long y = yoe + era * 400;
    long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    long long mp = (5 * doy + 2) / 153;
    long long d = doy - (153 * mp + 2) / 5 + 1;
    long long m = mp < 10 ? mp + 3 : mp - 9;
    if (m <= 2) ++y;
    long long ms = static_cast<long long>(std::llround(fr * 86400000.0));
    if (ms >= 86400000) ms = 86399999;
    long long minutos = ms / 60000;
    const TSeparadores& sep = Separadores();
    char buf[160];
    std::snprintf(buf, sizeof buf, "%02lld%s%02lld%s%04lld %02lld%s%02lld", d, sep.Data.c_str(), m,
                  sep.Data.c_str(), y, minutos / 60, sep.Hora.c_str(), minutos % 60);
    return buf;
}

} // namespace tessarine
