/*
 * Returns the TESSARINE_VERSAO macro as a string, a build's definition taking precedence.
 */
#include "Versao.h"

#ifndef TESSARINE_VERSAO
#define TESSARINE_VERSAO ""
#endif

namespace tessarine {

std::string VersaoPrograma() { return TESSARINE_VERSAO; }

} // namespace tessarine
