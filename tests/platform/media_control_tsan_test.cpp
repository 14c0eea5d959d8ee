// SPDX-License-Identifier: Zlib
// FluidSynth renders with OpenMP; libgomp is not built for ThreadSanitizer,
// so its own hand-offs look like races. Reports from inside it are dropped;
// the layer's own threads stay checked.
extern "C" __attribute__((visibility("default"))) const char* __tsan_default_suppressions() {
    return "called_from_lib:libgomp.so.1\n"
           "race:libgomp.so.1\n";
}
