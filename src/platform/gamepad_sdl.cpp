// SPDX-License-Identifier: Zlib
#include "platform/gamepad_sdl.h"

#include <algorithm>
#include <vector>

#include "platform/gamepad.h"
#include "platform/runtime.h"

namespace {

// SDL controller events are folded into one PadInput per open controller, and each change passes
// the whole set to gamepads_map, which turns it into keys and clicks. gamepads_start must succeed
// before events arrive. After that gamepad_event keeps the records current, and gamepad_repeat
// maps them again between events.
struct Pad {
    SDL_GameController* controller = nullptr;
    SDL_JoystickID id = -1;
};

struct Pads {
    bool started = false;
    std::vector<Pad> open;
    std::vector<PadInput> inputs;  // one per open controller, in the same order
};

Pads pads;

// The pointer is good only until a controller is added or removed, since both change the vector.
PadInput* find(SDL_JoystickID id) {
    for (size_t i = 0; i < pads.open.size(); ++i)
        if (pads.open[i].id == id) return &pads.inputs[i];
    return nullptr;
}

void map_now() { gamepads_map(pads.inputs.data(), static_cast<int32_t>(pads.inputs.size()), now_seconds()); }

void add_pad(int device_index) {
    if (!SDL_IsGameController(device_index)) return;
    // One entry per instance id, so that each open is matched by one close.
    if (find(SDL_JoystickGetDeviceInstanceID(device_index))) return;
    SDL_GameController* c = SDL_GameControllerOpen(device_index);
    if (!c) return;
    pads.open.push_back({c, SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(c))});
    pads.inputs.emplace_back();
    map_now();
}

void remove_pad(SDL_JoystickID id) {
    auto it = std::find_if(pads.open.begin(), pads.open.end(), [id](const Pad& p) { return p.id == id; });
    if (it == pads.open.end()) return;
    SDL_GameControllerClose(it->controller);
    // The index comes from `it`, so this erase must precede the one that invalidates it.
    pads.inputs.erase(pads.inputs.begin() + (it - pads.open.begin()));
    pads.open.erase(it);
    map_now();  // whatever it held is let go
}

void button(SDL_JoystickID id, Uint8 b, bool down) {
    PadInput* p = find(id);
    if (!p) return;
    switch (b) {
        case SDL_CONTROLLER_BUTTON_A: p->a = down; break;
        case SDL_CONTROLLER_BUTTON_B: p->b = down; break;
        case SDL_CONTROLLER_BUTTON_BACK: p->back = down; break;
        case SDL_CONTROLLER_BUTTON_START: p->start = down; break;
        case SDL_CONTROLLER_BUTTON_DPAD_UP: p->up = down; break;
        case SDL_CONTROLLER_BUTTON_DPAD_DOWN: p->down = down; break;
        case SDL_CONTROLLER_BUTTON_DPAD_LEFT: p->left = down; break;
        case SDL_CONTROLLER_BUTTON_DPAD_RIGHT: p->right = down; break;
        default: return;
    }
    map_now();
}

void axis(SDL_JoystickID id, Uint8 which, Sint16 value) {
    PadInput* p = find(id);
    if (!p) return;
    // Dividing by 32768 keeps the range within -1 to just under 1: -32768 gives -1.0, 16384 gives
    // 0.5.
    if (which == SDL_CONTROLLER_AXIS_LEFTX) p->stick_x = value / 32768.0;
    else if (which == SDL_CONTROLLER_AXIS_LEFTY) p->stick_y = value / 32768.0;
    else return;
    map_now();
}

}  // namespace

bool gamepads_start() {
    if (pads.started) return true;
    // Set before the subsystem starts, or SDL would take over SIGINT and SIGTERM and turn them
    // into quit events.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) return false;
    pads.started = true;
    return true;
}

void gamepads_stop() {
    if (!pads.started) return;
    for (Pad& p : pads.open) SDL_GameControllerClose(p.controller);
    SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    pads = Pads{};
    // Drops held directions and an untaken click, which would otherwise outlive the controllers.
    gamepads_forget();
}

bool gamepad_event(const SDL_Event& e) {
    switch (e.type) {
        // Here `which` is a device index; in the other events it is an instance id.
        case SDL_CONTROLLERDEVICEADDED: add_pad(e.cdevice.which); return true;
        case SDL_CONTROLLERDEVICEREMOVED: remove_pad(e.cdevice.which); return true;
        case SDL_CONTROLLERBUTTONDOWN: button(e.cbutton.which, e.cbutton.button, true); return true;
        case SDL_CONTROLLERBUTTONUP: button(e.cbutton.which, e.cbutton.button, false); return true;
        case SDL_CONTROLLERAXISMOTION: axis(e.caxis.which, e.caxis.axis, e.caxis.value); return true;
        default: return false;
    }
}

// A steadily held control sends no further events, so its repeats depend on this call.
void gamepad_repeat() {
    if (!pads.inputs.empty()) map_now();
}
