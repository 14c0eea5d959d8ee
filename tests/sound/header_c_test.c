/* SPDX-License-Identifier: Zlib */
/* The public headers compile as C11 (the static assertions run here too). */
#include "plugin.h"
#include "primitives.h"
#include "snx.h"

int snx_header_c_compiles(void) { return (int)sizeof(Plugin); }
