// SPDX-License-Identifier: Zlib
// The command layer's front, the same for every back end: commands parsed,
// devices named and checked, MIDI files read, the volume kept; the back end
// (media_control_backend.h) only plays.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <mutex>

#include "platform/mci_command.h"
#include "platform/media_control.h"
#include "platform/media_control_backend.h"
#include "platform/midi_file.h"
#include "platform/paths.h"

namespace {

// 16 << 20 is 16,777,216 bytes; a file of exactly that size still passes, as only a larger one is
// refused.
constexpr off_t kMaxMidiBytes = 16 << 20;

// The mutex guards every other field. The helpers below take a Layer& and don't lock, so their
// caller must already hold it; locking again inside them would deadlock.
struct Layer {
    std::mutex mutex;
    // Keyed by id. Map nodes stay put, so a pointer from find_device holds until that entry is
    // erased.
    std::map<uint32_t, MusicPiece> devices;
    // Never reset, not even by mci_shutdown, so a back end answering late for a closed id doesn't
    // hit a newer piece.
    uint32_t next_id = 1;
    float volume = 1.0f;
};

Layer& layer() {
    static Layer instance;
    return instance;
}

// Reads exactly the named file, refusing anything but a regular file; the
// descriptor is checked again after opening in case the path was swapped.
MciError read_midi(const std::string& path, std::vector<uint8_t>* out) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return MCI_ERR_FILE_NOT_FOUND;
    // O_NONBLOCK keeps the open from hanging if the path has become a FIFO since the stat.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT ? MCI_ERR_FILE_NOT_FOUND : MCI_ERR_BAD_FILE;
    MciError result = MCI_OK;
    // This fills st anew from the descriptor, so the size used below is that of the file really
    // opened.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) result = MCI_ERR_FILE_NOT_FOUND;
    else if (st.st_size > kMaxMidiBytes) result = MCI_ERR_BAD_FILE;
    if (result == MCI_OK) {
        out->resize(static_cast<size_t>(st.st_size));
        size_t done = 0;
        // read may return fewer bytes than asked, so it repeats; end of file or an error other
        // than EINTR ends the loop with what has arrived.
        while (done < out->size()) {
            const ssize_t n = read(fd, out->data() + done, out->size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            done += static_cast<size_t>(n);
        }
        out->resize(done);  // a file that shrank underneath is judged as read
    }
    close(fd);
    return result;
}

// The open device `name` names: by alias first, then by the path as opened.
MusicPiece* find_device(Layer& l, const std::string& name) {
    // Two passes, so an alias on a later device wins over an equal path on an earlier one.
    for (auto& [id, d] : l.devices)
        if (d.alias == name) return &d;
    for (auto& [id, d] : l.devices)
        if (d.path == name) return &d;
    return nullptr;
}

// Whether an open of `path` under `alias` would clash with an open device.
bool name_taken(Layer& l, const std::string& path, const std::string& alias) {
    return find_device(l, alias) || (alias != path && find_device(l, path));
}

// Each check that can return an error comes before the id is taken and the device stored, so a
// refused open leaves the table as it was.
MciError run_open(Layer& l, const MciCommand& cmd) {
    MusicPiece d;
    d.path = cmd.device;
    d.alias = cmd.alias.empty() ? cmd.device : cmd.alias;
    if (name_taken(l, d.path, d.alias)) return MCI_ERR_ALIAS_IN_USE;
    d.file = native_path(d.path);
    auto bytes = std::make_shared<std::vector<uint8_t>>();
    if (MciError e = read_midi(d.file, bytes.get())) return e;
    if (!parse_midi(bytes->data(), bytes->size(), &d.info)) return MCI_ERR_BAD_FILE;
    if (MciError e = music_player_start(l.volume)) return e;
    d.bytes = std::move(bytes);
    d.id = l.next_id++;
    // The back end sees the local d, which is moved into the table next, so it must not keep this
    // address.
    music_player_open(d);
    l.devices.emplace(d.id, std::move(d));
    return MCI_OK;
}

MciError run_play(Layer& l, const MciCommand& cmd) {
    MusicPiece* d = find_device(l, cmd.device);
    if (!d) return MCI_ERR_NOT_OPEN;
    if (MciError e = music_player_start(l.volume)) return e;
    const double seconds = cmd.has_from ? cmd.from_ms / 1000.0 : 0.0;
    // Starting exactly at the end is allowed: in a 90 s piece, from 90000 passes and 90001 is
    // refused.
    if (seconds > midi_length_seconds(d->info)) return MCI_ERR_OUT_OF_RANGE;
    music_player_play(*d, seconds);
    return MCI_OK;
}

MciError run_close(Layer& l, const MciCommand& cmd) {
    MusicPiece* d = find_device(l, cmd.device);
    if (!d) return MCI_ERR_NOT_OPEN;
    // The back end needs the piece's id, so it goes before the erase, which leaves d dangling.
    music_player_close(*d);
    l.devices.erase(d->id);
    return MCI_OK;
}

}  // namespace

uint32_t mciSendStringA(const char* command, char* ret, uint32_t ret_len, void* /*callback*/) {
    MciCommand cmd;
    // Parsing touches no shared state and so runs before the lock.
    if (MciError e = parse_mci_request(command, ret, ret_len, &cmd)) return e;
    Layer& l = layer();
    std::lock_guard lock(l.mutex);
    switch (cmd.verb) {
        case MciVerb::open: return run_open(l, cmd);
        case MciVerb::play: return run_play(l, cmd);
        case MciVerb::close: return run_close(l, cmd);
    }
    return MCI_ERR_UNKNOWN_COMMAND;
}

void mci_set_volume(float volume) {
    Layer& l = layer();
    std::lock_guard lock(l.mutex);
    // Kept even when no player runs: the next open or play hands it to music_player_start.
    l.volume = std::clamp(volume, 0.0f, 1.0f);
    music_player_set_volume(l.volume);
}

MciEngineStatus mci_engine_status() {
    Layer& l = layer();
    std::lock_guard lock(l.mutex);
    return music_player_status();
}

MciDeviceState mci_device_state(const std::string& name) {
    Layer& l = layer();
    std::lock_guard lock(l.mutex);
    const MusicPiece* d = find_device(l, name);
    if (!d) return MciDeviceState::not_open;
    // A piece that played to its end stays open and reads as stopped until closed.
    return music_player_is_playing(*d) ? MciDeviceState::playing : MciDeviceState::stopped;
}

float mci_null_output_peak(double seconds) {
    Layer& l = layer();
    std::lock_guard lock(l.mutex);
    return music_player_null_peak(seconds);
}

void mci_shutdown() {
    Layer& l = layer();
    std::lock_guard lock(l.mutex);
    // Pieces are closed before the player is let go, as music_player_shutdown expects; the volume
    // survives for the next start.
    for (auto& [id, d] : l.devices) music_player_close(d);
    l.devices.clear();
    music_player_shutdown();
}
