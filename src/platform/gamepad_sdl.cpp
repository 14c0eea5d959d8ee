// SPDX-License-Identifier: Zlib
#include "platform/gamepad_sdl.h"

#include "platform/runtime.h"

#include <algorithm>
#include <vector>

namespace {

// The stick counts as pushed past half way and as let go below a quarter,
// so that a stick resting near the threshold does not chatter.
constexpr Sint16 STICK_ON = 16384;
constexpr Sint16 STICK_OFF = 8192;
// A held direction repeats like a keyboard's auto-repeat.
constexpr double REPEAT_DELAY = 0.35;
// Times here are in seconds: a direction held from 5.00 repeats at 5.35, then every 0.12, about
// eight keys a second.
constexpr double REPEAT_PERIOD = 0.12;

enum Direction { UP, DOWN, LEFT, RIGHT, DIRECTIONS };
// Indexed by Direction, so the order must match the enum. Each text is character 255 and a code
// letter. The letter may follow the \xFF escape directly because it is no hex digit; an A to F
// there would be read as part of the escape.
const char* const DIRECTION_KEYS[DIRECTIONS] = {"\xFFH", "\xFFP", "\xFFK", "\xFFM"};

// The d-pad and the stick keep separate flags, so letting go of one does not cancel a direction
// the other still holds.
struct Pad {
    SDL_GameController* controller = nullptr;
    SDL_JoystickID id = -1;
    bool dpad[DIRECTIONS] = {};
    bool stick[DIRECTIONS] = {};
    bool a = false;
};

struct Pads {
    bool started = false;
    std::vector<Pad> open;
    bool held[DIRECTIONS] = {};
    // Meaningful only while the direction is held; update_directions sets it afresh at the start
    // of each hold.
    double next_repeat[DIRECTIONS] = {};
    bool a_pressed = false;  // since the last gamepad_take_press
};

Pads pads;

// The pointer leads into the vector, so it must not be kept across add_pad or remove_pad.
Pad* find(SDL_JoystickID id) {
    for (Pad& p : pads.open)
        if (p.id == id) return &p;
    return nullptr;
}

// Recomputes which directions any controller holds; a direction that starts
// being held queues its key at once.
void update_directions() {
    for (int d = 0; d < DIRECTIONS; ++d) {
        bool held = false;
        // Two controllers holding the same direction count as one hold: the second queues no key,
        // and the hold lasts until both let go.
        for (const Pad& p : pads.open) held = held || p.dpad[d] || p.stick[d];
        if (held && !pads.held[d]) {
            queue_key(DIRECTION_KEYS[d]);
            pads.next_repeat[d] = now_seconds() + REPEAT_DELAY;
        }
        pads.held[d] = held;
    }
}

// Between the two thresholds a flag keeps its old state. Going right, 10000 leaves the flag off;
// after 20000 has set it, 10000 leaves it on and 8000 clears it. A jump from 20000 to -20000 in
// one event clears one side and sets the other.
void stick_axis(bool* negative, bool* positive, Sint16 value) {
    if (value <= -STICK_ON) *negative = true;
    if (value > -STICK_OFF) *negative = false;
    if (value >= STICK_ON) *positive = true;
    if (value < STICK_OFF) *positive = false;
}

void add_pad(int device_index) {
    if (!SDL_IsGameController(device_index)) return;
    const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(device_index);
    // A device announced twice is opened once, so remove_pad has a single handle to close.
    if (find(id)) return;
    SDL_GameController* c = SDL_GameControllerOpen(device_index);
    if (!c) return;
    Pad p;
    p.controller = c;
    p.id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(c));
    pads.open.push_back(p);
}

void remove_pad(SDL_JoystickID id) {
    auto it = std::find_if(pads.open.begin(), pads.open.end(), [id](const Pad& p) { return p.id == id; });
    if (it == pads.open.end()) return;
    SDL_GameControllerClose(it->controller);
    pads.open.erase(it);
    update_directions();  // whatever it held is let go
}

bool button(SDL_JoystickID id, Uint8 b, bool down) {
    Pad* p = find(id);
    // An event from a controller that is not open is still a controller event, so it counts as
    // handled.
    if (!p) return true;
    switch (b) {
        case SDL_CONTROLLER_BUTTON_A:
            // The press is latched here, so a tap that is released before gamepad_take_press is
            // called still gets reported.
            if (down && !p->a) pads.a_pressed = true;
            p->a = down;
            break;
        case SDL_CONTROLLER_BUTTON_B:
        case SDL_CONTROLLER_BUTTON_BACK:
            if (down) queue_key("\x1b");
            break;
        case SDL_CONTROLLER_BUTTON_START:
            if (down) queue_key("\r");
            break;
        case SDL_CONTROLLER_BUTTON_DPAD_UP: p->dpad[UP] = down; break;
        case SDL_CONTROLLER_BUTTON_DPAD_DOWN: p->dpad[DOWN] = down; break;
        case SDL_CONTROLLER_BUTTON_DPAD_LEFT: p->dpad[LEFT] = down; break;
        case SDL_CONTROLLER_BUTTON_DPAD_RIGHT: p->dpad[RIGHT] = down; break;
        default: break;
    }
    update_directions();
    return true;
}

}  // namespace

bool gamepads_start() {
    if (pads.started) return true;
    // Must come before the subsystem starts, or SDL may install its own SIGINT and SIGTERM
    // handlers and turn those signals into quit events.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) return false;
    pads.started = true;
    return true;
}

void gamepads_stop() {
    if (!pads.started) return;
    // Controllers are closed while the subsystem still runs. The reset below also drops held
    // directions and an untaken press, so a later start begins clean.
    for (Pad& p : pads.open) SDL_GameControllerClose(p.controller);
    SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    pads = Pads{};
}

bool gamepad_event(const SDL_Event& e) {
    switch (e.type) {
        // In an added event `which` is a device index; in a removed event it is an instance id,
        // which is what Pad stores.
        case SDL_CONTROLLERDEVICEADDED: add_pad(e.cdevice.which); return true;
        case SDL_CONTROLLERDEVICEREMOVED: remove_pad(e.cdevice.which); return true;
        case SDL_CONTROLLERBUTTONDOWN: return button(e.cbutton.which, e.cbutton.button, true);
        case SDL_CONTROLLERBUTTONUP: return button(e.cbutton.which, e.cbutton.button, false);
        case SDL_CONTROLLERAXISMOTION: {
            Pad* p = find(e.caxis.which);
            if (!p) return true;
            if (e.caxis.axis == SDL_CONTROLLER_AXIS_LEFTX) stick_axis(&p->stick[LEFT], &p->stick[RIGHT], e.caxis.value);
            // The vertical axis grows downwards, so negative values mean up.
            if (e.caxis.axis == SDL_CONTROLLER_AXIS_LEFTY) stick_axis(&p->stick[UP], &p->stick[DOWN], e.caxis.value);
            update_directions();
            return true;
        }
        default: return false;
    }
}

void gamepad_repeat() {
    if (pads.open.empty()) return;
    const double now = now_seconds();
    for (int d = 0; d < DIRECTIONS; ++d) {
        if (!pads.held[d] || now < pads.next_repeat[d]) continue;
        queue_key(DIRECTION_KEYS[d]);
        // After a long stall one repeat, not a burst of them.
        pads.next_repeat[d] = std::max(pads.next_repeat[d] + REPEAT_PERIOD, now);
    }
}

bool gamepad_button_held() {
    for (const Pad& p : pads.open)
        if (p.a) return true;
    return false;
}

bool gamepad_take_press() {
    const bool pressed = pads.a_pressed;
    pads.a_pressed = false;
    return pressed;
}

int32_t gamepad_count() { return static_cast<int32_t>(pads.open.size()); }
