// SPDX-License-Identifier: Zlib
// The web page's entry: the program's own main (compiled under another
// name, see web/CMakeLists.txt), then a real exit. Its waits make main
// return to the browser early and resume later, so Emscripten never sees
// the final return; exiting here runs the program's exit handlers and tells
// the page that the game has ended.
#include <emscripten.h>

int sky_program_main(int argc, char** argv);
extern "C" void sky_page_ended();  // web/page.js

int main(int argc, char** argv) {
    const int code = sky_program_main(argc, argv);
    sky_page_ended();
    emscripten_force_exit(code);
    return code;
}
