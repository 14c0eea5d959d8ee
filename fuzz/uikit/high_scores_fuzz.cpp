// SPDX-License-Identifier: Zlib
// Any bytes as a high-score file: the reader must not crash, the intact part
// it keeps of a damaged file holds no damage, and whatever table it reads
// must survive a save and a load unchanged, padded to any
// longer length too; a merged table is ordered best first and merged with
// itself stays as it is.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "uikit/high_scores.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    // The intact part starts the file and holds nothing damaged.
    const std::string_view intact = high_scores_intact_part(text);
    if (intact.size() > size || intact.data() != text.data() || high_scores_damaged(intact)) std::abort();
    HighScoreTable table;
    parse_high_scores(text, table);
    const std::string saved = format_high_scores(table);
    HighScoreTable again;
    if (parse_high_scores(saved, again) != HIGH_SCORE_ENTRIES) std::abort();
    for (int i = 0; i < HIGH_SCORE_ENTRIES; ++i)
        if (again.entries[i].score != table.entries[i].score || again.entries[i].name != table.entries[i].name)
            std::abort();
    std::string padded = saved;
    if (!pad_high_scores(padded, saved.size() + size % 300)) std::abort();
    HighScoreTable from_padded;
    parse_high_scores(padded, from_padded);
    const HighScoreTable merged = merge_high_scores(table, table);
    const HighScoreTable twice = merge_high_scores(merged, merged);
    for (int i = 0; i < HIGH_SCORE_ENTRIES; ++i) {
        if (from_padded.entries[i].score != table.entries[i].score || from_padded.entries[i].name != table.entries[i].name)
            std::abort();
        if (twice.entries[i].score != merged.entries[i].score || twice.entries[i].name != merged.entries[i].name)
            std::abort();
        if (i > 0 && merged.entries[i].score > merged.entries[i - 1].score) std::abort();
    }
    HighScoreTable copy = table;
    insert_high_score(copy, table.entries[HIGH_SCORE_ENTRIES - 1].score + (size & 7), "x");
    return 0;
}
