// shutdown_screen stops the music; these tests run without the music module
// unless it is linked in, in which case its stop_music takes over.
#include "uikit/music.h"

__attribute__((weak)) void stop_music() {}
