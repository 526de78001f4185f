// Numbers and dates in the user's own format.
#pragma once

#include <ctime>
#include <string>

namespace tessarine {

// Days since 30 December 1899 00:00, the time of day as the fraction, local time.
using TDateTime = double;

// Fixed notation with the user's thousands and decimal separators, `casas` decimals,
// halfway values rounded away from zero (0.125 with two decimals gives 0.13).
// casas 2 is "%0n", 0 is "%0.0n", 1 is "%0.1n", 3 is "%0.3n".
std::string FormatarNumero(double valor, int casas);

// "dd/mm/yyyy hh:nn" with the user's date and time separators.
std::string FormatarDataHora(TDateTime dt);

// A clock value in the user's time zone.
std::tm HoraLocal(std::time_t t);
// The clock's time now in the user's time zone.
inline std::tm HoraLocalAgora() { return HoraLocal(std::time(nullptr)); }

struct TSeparadores {
    std::string Milhar;  // may be empty (no grouping) or several bytes (UTF-8)
    std::string Decimal;
    std::string Data;
    std::string Hora;
};

// The separators in use: the user's locale unless a test fixed them.
const TSeparadores& Separadores();
void DefinirSeparadores(const TSeparadores& s);
// Back to the user's locale.
void RestaurarSeparadores();

} // namespace tessarine
