// SPDX-License-Identifier: Zlib
// A set of sound-slot indices as a two-level bitmap: one bit per slot, and a
// summary bit per 64-slot word that says the word may hold set bits. Finding
// the lowest member, or walking the members in ascending order, costs one bit
// scan per 64 words plus one per member, whatever the size of the table.
//
// Both threads change the sets, always under the slot's lock, so a slot's bit
// follows the order of its lock sections. The words themselves are shared by
// 64 slots and are changed with atomic read-modify-writes. A summary bit is
// set after its word bit; whoever empties a word clears the summary bit and
// then looks at the word again, so a bit set meanwhile keeps its summary.
#pragma once

#include <atomic>
#include <cstdint>

template <int32_t Bits>
struct SnxSlotBits {
    static constexpr int32_t words = Bits / 64;
    static constexpr int32_t summaries = (words + 63) / 64;
    std::atomic<uint64_t> word[words] = {};
    std::atomic<uint64_t> summary[summaries] = {};

    void insert(int32_t i) {
        const int32_t w = i >> 6;
        word[w].fetch_or(uint64_t{1} << (i & 63), std::memory_order_acq_rel);
        summary[w >> 6].fetch_or(uint64_t{1} << (w & 63), std::memory_order_acq_rel);
    }

    void erase(int32_t i) {
        const int32_t w = i >> 6;
        const uint64_t bit = uint64_t{1} << (i & 63);
        const uint64_t before = word[w].fetch_and(~bit, std::memory_order_acq_rel);
        if ((before & ~bit) != 0) return;
        const uint64_t sbit = uint64_t{1} << (w & 63);
        summary[w >> 6].fetch_and(~sbit, std::memory_order_acq_rel);
        if (word[w].load(std::memory_order_acquire) != 0)
            summary[w >> 6].fetch_or(sbit, std::memory_order_acq_rel);
    }

    bool contains(int32_t i) const {
        return (word[i >> 6].load(std::memory_order_acquire) >> (i & 63)) & 1;
    }

    // The lowest member below `limit`, or -1.
    int32_t lowest(int32_t limit) const {
        int32_t found = -1;
        walk(limit, [&](int32_t i) {
            found = i;
            return false;
        });
        return found;
    }

    // Calls f(i) for the members below `limit` in ascending order, each word
    // as it reads at the moment the walk reaches it; f returns false to stop.
    template <typename F>
    void walk(int32_t limit, F&& f) const {
        const int32_t last_word = (limit + 63) / 64;
        for (int32_t s = 0; s * 64 < last_word; ++s) {
            uint64_t sum = summary[s].load(std::memory_order_acquire);
            while (sum) {
                const int32_t w = s * 64 + __builtin_ctzll(sum);
                sum &= sum - 1;
                uint64_t bits = word[w].load(std::memory_order_acquire);
                while (bits) {
                    const int32_t i = w * 64 + __builtin_ctzll(bits);
                    bits &= bits - 1;
                    if (i >= limit) return;
                    if (!f(i)) return;
                }
            }
        }
    }

    // Calls f(i) for every index below `limit` that is NOT a member, ascending.
    template <typename F>
    void walk_absent(int32_t limit, F&& f) const {
        for (int32_t w = 0; w * 64 < limit; ++w) {
            uint64_t bits = ~word[w].load(std::memory_order_acquire);
            while (bits) {
                const int32_t i = w * 64 + __builtin_ctzll(bits);
                bits &= bits - 1;
                if (i >= limit) return;
                f(i);
            }
        }
    }

    void clear() {
        for (auto& x : word) x.store(0, std::memory_order_relaxed);
        for (auto& x : summary) x.store(0, std::memory_order_relaxed);
    }
};
