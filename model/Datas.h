// PFS time stamps and the run-time's date-time values (days since 30 December 1899 00:00,
// the time of day as the fraction, local time).
#pragma once

#include "ps2hdd_h.h"
#include "TextosRegionais.h"

namespace tessarine {

// The date-time of a calendar date and time of day; false (dt untouched) when the fields
// are no valid date: year 1 to 9999, month 1 to 12, the day within that month (Gregorian
// leap years), hour 0 to 23, minute and second 0 to 59.
bool CodificarDataHora(int ano, int mes, int dia, int hora, int minuto, int segundo, TDateTime& dt);

// A stamp as a date-time, taken as local time; its reserved byte plays no part.
bool DataHoraPS2(const TPS2_Time& t, TDateTime& dt);

// The current local time as a stamp: reserved byte 0, milliseconds dropped.
TPS2_Time AgoraPS2();

// The date-time of a stamp, 0 when it is no valid date.
TDateTime DataHoraOuZero(const TPS2_Time& t);

} // namespace tessarine
