// SPDX-License-Identifier: Zlib
// The output devices a plug-in can list, and the notices it leaves.
#pragma once

#include <string>

// The selected plug-in's pending notice (PLUG_NOTICE), taken once; empty
// when there is none.
std::string snx_take_device_notice();
