/*
 * Turns calendar fields into a day count with a fraction, and PFS stamps to and from local time.
 * Stamps pass through the same range checks as loose fields, and only then does the day arithmetic
 * run.
 */
#include "Datas.h"

namespace tessarine {

namespace {

bool Bissexto(int ano) { return (ano % 4 == 0 && ano % 100 != 0) || ano % 400 == 0; }

int DiasDoMes(int ano, int mes) {
    static const int dias[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Needs mes in 1 to 12, since it indexes the table unchecked; CodificarDataHora tests the
    // month first.
    return mes == 2 && Bissexto(ano) ? 29 : dias[mes - 1];
}

// Days from 1970-01-01 to a Gregorian date (any year, proleptic).
long long DiasDesde1970(long long y, unsigned m, unsigned d) {
    // Years start in March here, so the leap day falls last: 1970-01-01 counts as year 1969, day
    // 306.
    y -= m <= 2;
    // Division truncates toward zero; the -399 makes it round down, keeping yoe in 0 to 399 for
    // negative years.
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<long long>(doe) - 719468;
}

constexpr long long DIAS_1899_A_1970 = 25569;

} // namespace

bool CodificarDataHora(int ano, int mes, int dia, int hora, int minuto, int segundo, TDateTime& dt) {
    if (ano < 1 || ano > 9999 || mes < 1 || mes > 12) return false;
    if (dia < 1 || dia > DiasDoMes(ano, mes)) return false;
    if (hora < 0 || hora > 23 || minuto < 0 || minuto > 59 || segundo < 0 || segundo > 59) return false;
    long long dias = DiasDesde1970(ano, static_cast<unsigned>(mes), static_cast<unsigned>(dia)) + DIAS_1899_A_1970;
    // One continuous count, so that the date of any value is its floor (as the window shows it).
    dt = static_cast<double>(dias) + (hora * 3600 + minuto * 60 + segundo) / 86400.0;
    return true;
}

bool DataHoraPS2(const TPS2_Time& t, TDateTime& dt) {
    return CodificarDataHora(static_cast<uint16_t>(t.Ano), t.Mes, t.Dia, t.Hora, t.Minuto, t.Segundo, dt);
}

TDateTime DataHoraOuZero(const TPS2_Time& t) {
    TDateTime dt = 0;
    // Zero is also what 1899-12-30 00:00 encodes to, so callers needing to tell them apart use
    // DataHoraPS2.
    return DataHoraPS2(t, dt) ? dt : 0;
}

TPS2_Time AgoraPS2() {
    const std::tm local = HoraLocalAgora();
    TPS2_Time t{};
    t.Reservado = 0;
    // A leap second shows as the last ordinary one.
    t.Segundo = static_cast<uint8_t>(local.tm_sec > 59 ? 59 : local.tm_sec);
    t.Minuto = static_cast<uint8_t>(local.tm_min);
    t.Hora = static_cast<uint8_t>(local.tm_hour);
    t.Dia = static_cast<uint8_t>(local.tm_mday);
    // std::tm counts months from 0 and years from 1900.
    t.Mes = static_cast<uint8_t>(local.tm_mon + 1);
    t.Ano = static_cast<uint16_t>(local.tm_year + 1900);
    return t;
}

} // namespace tessarine
