// SPDX-License-Identifier: Zlib
// Parsing of media-control command strings into a plain record. Parsing only:
// nothing here touches a file or a device.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/media_control.h"

enum class MciVerb : int32_t { open, play, close };

struct MciCommand {
    MciVerb verb = MciVerb::open;
    std::string device;  // path for open, device name for play and close
    std::string type;    // open: lower-cased device type, "" when not given
    std::string alias;   // open: "" when not given
    bool has_from = false;
    uint32_t from_ms = 0;  // play
};

constexpr size_t kMaxMciCommandLength = 8192;

// MCI_OK and the filled record, or the error for the first fault found.
MciError parse_mci_command(std::string_view text, MciCommand* out);

// What mciSendStringA does first: the reply emptied (no command has one),
// then the command parsed. MCI_OK and the record, or the error to return.
MciError parse_mci_request(const char* command, char* ret, uint32_t ret_len, MciCommand* out);
