// SPDX-License-Identifier: Zlib
// Media-control command layer: MIDI pieces opened, played and closed by
// command strings, played asynchronously: by FluidSynth on the desktop, from
// recordings in a web page.
//
// Understood forms (keywords in any letter case, words separated by blanks):
//   open DEVICE [type mpegvideo|sequencer] [alias NAME]
//   play DEVICE [from MILLISECONDS]
//   close DEVICE
// DEVICE is a file path when opening (quoted with "..." when it has blanks,
// backslashes allowed) and afterwards the alias or the path exactly as opened.
// Anything else is refused. Every command returns at once; the piece plays on
// by itself.
//
// Settings, read when the synthesizer is first needed:
//   SKY_SOUNDFONT    the .sf2 to play with (default: Debian's default-GM.sf2
//                    alternative where it is installed, else TimGM6mb)
//   SKY_MIDI_DRIVER  a FluidSynth audio driver name, or "null" for a silent
//                    back end that renders and discards in real time; by
//                    default "null" when SDL_AUDIODRIVER=dummy, otherwise
//                    pulseaudio, then alsa (where /dev/snd exists). Several
//                    names separated by commas are tried in order.
#pragma once

#include <cstdint>
#include <string>

enum MciError : uint32_t {
    MCI_OK = 0,
    MCI_ERR_SYNTAX = 1,           // empty command, stray or unbalanced quotes, control characters
    MCI_ERR_UNKNOWN_COMMAND = 2,  // a verb other than open, play, close
    MCI_ERR_BAD_KEYWORD = 3,      // a word the command does not take, or one given twice
    MCI_ERR_MISSING_VALUE = 4,    // a keyword without its value
    MCI_ERR_BAD_NUMBER = 5,       // "from" with something other than a whole number
    MCI_ERR_BAD_TYPE = 6,         // a device type other than mpegvideo or sequencer
    MCI_ERR_FILE_NOT_FOUND = 7,   // no such file, or not a regular file
    MCI_ERR_BAD_FILE = 8,         // unreadable, too large, or not a Standard MIDI File
    MCI_ERR_ALIAS_IN_USE = 9,
    MCI_ERR_NOT_OPEN = 10,        // no open device by that name
    MCI_ERR_NO_SOUNDFONT = 11,
    MCI_ERR_NO_DEVICE = 12,       // the synthesizer or its audio output could not be started
    MCI_ERR_TOO_LONG = 13,        // command longer than the layer accepts
    MCI_ERR_OUT_OF_RANGE = 14,    // "from" past the end of the piece
};

// Runs one command. `ret` (if not null and ret_len > 0) receives an empty
// string: none of the understood commands has a reply. `callback` is unused.
uint32_t mciSendStringA(const char* command, char* ret, uint32_t ret_len, void* callback);

const char* mci_error_text(uint32_t error);

// Volume of all music, 0 (silent) to 1 (as the pieces are written); kept for
// a synthesizer started later. Pieces play on, only their loudness changes.
void mci_set_volume(float volume);

// ---- Inspection and tests -------------------------------------------------

enum class MciEngineStatus : int32_t {
    idle,      // no command has needed the synthesizer yet
    starting,  // loading the SoundFont and opening the audio output
    ready,
    failed,    // every later open and play is refused with MCI_ERR_NO_DEVICE
};
MciEngineStatus mci_engine_status();

enum class MciDeviceState : int32_t { not_open, stopped, playing };
// By alias or by the path as opened. `playing` from an accepted play until
// close, or until the synthesizer reports the piece finished.
MciDeviceState mci_device_state(const std::string& name);

// Peak absolute sample (0..1) the "null" back end rendered in the last
// `seconds`; 0 for any other back end.
float mci_null_output_peak(double seconds);

// Closes every device and stops the synthesizer, waiting for it. Settings are
// read again by the next command that needs the synthesizer.
void mci_shutdown();
