// SPDX-License-Identifier: Zlib
// The worker registry: every set of workers this build has, and the choice
// of the widest one the processor runs, made once when the library loads.
#include "snx_workers.h"

#include "snx_cpu.h"
#include "snx_primitives_plain.h"
#include "snx_ramp.h"
#include "snx_resample.h"

namespace {

constexpr SnxWorker plain = {"plain",
                             snx_copy_plain,
                             snx_mix16_plain,
                             snx_scale16_plain,
                             snx_pan16_plain,
                             snx_reverse_plain<2>,
                             snx_reverse_plain<4>,
                             snx_slice32_plain,
                             snx_voice_add_plain,
                             snx_linear_plain<4>,
                             snx_cubic_plain<4>,
                             snx_voice_ramp_plain};

std::vector<SnxWorker> workers;

// Each slot of `from` that is set replaces the one in `to`.
template <typename... Slot>
void take(SnxWorker& to, const SnxWorker& from, Slot... slot) {
    ((from.*slot ? void(to.*slot = from.*slot) : void()), ...);
}

// The plain workers are in place before any detection runs, so a primitive
// called from another library's start-up code still works.
[[gnu::constructor]] void choose_at_load() {
    const SnxCpuFeatures& cpu = snx_cpu();
    workers = {plain};
    snx_x86_workers(workers, cpu);
    snx_x86_resample_workers(workers, cpu);
    snx_neon_workers(workers);
    snx_neon_resample_workers(workers);
    snx_x86_ramp_workers(workers, cpu);
    snx_neon_ramp_workers(workers);
    // The widest set the processor runs (a set it cannot run has no copy
    // worker). A slot a set leaves empty keeps the narrower set's worker, so
    // a new slot needs no entry in every set.
    for (const SnxWorker& w : workers) {
        if (!w.copy) continue;
        take(snx_primitive_table, w, &SnxWorker::copy, &SnxWorker::mix16, &SnxWorker::scale16, &SnxWorker::pan16,
             &SnxWorker::reverse16, &SnxWorker::reverse32, &SnxWorker::slice32, &SnxWorker::voice_add,
             &SnxWorker::linear32, &SnxWorker::cubic32, &SnxWorker::voice_ramp);
        snx_primitive_table.name = w.name;
    }
}

}  // namespace

SnxWorker snx_primitive_table = plain;

const std::vector<SnxWorker>& snx_workers() { return workers; }
