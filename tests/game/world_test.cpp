// SPDX-License-Identifier: Zlib
#include "harness.h"

namespace {

// Checks what the game's objects have in common: the reset by new_game, the removal of marked
// records from a Family, the life of a blast ring and the panning of effects. The tests work on
// the shared world and the list of played sounds, except the removal test, which fills a Family of
// its own with numbered records so that their order can be followed.
class WorldTest : public GameTest {};

TEST_F(WorldTest, NewGameEmptiesTheSkyAndPlacesAFreshCannon) {
    add_airplane(10, 1);
    add_trooper(10, 10, false);
    spawn_blast_ring(1, 1, 0);
    world.score = 77;
    world.wind = 1.5;
    // The flags and counters are moved off their starting values first, so a field that new_game
    // passes over shows up below.
    world.power_request = world.quit_requested = world.cannon_lost = world.game_over = FLAG_SET;
    world.game_over_counter = 9;
    cannon().power_missiles = 0;
    set_frame(1234);
    new_game();
    EXPECT_EQ(world.airplanes.count + world.bombs.count + world.helicopters.count + world.missiles.count +
                  world.troopers.count + world.blast_rings.count,
              0);
    ASSERT_EQ(world.cannons.count, 1);
    EXPECT_EQ(cannon().x, 240.0);
    // Straight up, since y grows downwards.
    EXPECT_EQ(cannon().angle, -PI / 2);
    EXPECT_EQ(cannon().power_missiles, 4);
    EXPECT_EQ(world.score, 0);
    EXPECT_EQ(world.wind, 0.0);
    EXPECT_FALSE(world.power_request || world.quit_requested || world.cannon_lost || world.game_over);
    EXPECT_EQ(world.game_over_counter, 0);
    EXPECT_EQ(frame(), 0);
    EXPECT_EQ(pacer.frame_rate, 30.0);
}

// The removal pass over a family whose records carry their own number.
struct Numbered {
    int id;
    bool marked;
};

struct RemovalCase {
    const char* what;
    std::vector<int> marked;  // ids, from 0
    std::vector<int> after;   // ids left, in array order
    std::vector<int> removed;
};

TEST_F(WorldTest, RemovalExchangesWithTheLastAndReexaminesThePosition) {
    const RemovalCase cases[] = {
        {"the last record", {4}, {0, 1, 2, 3}, {4}},
        {"the first record", {0}, {4, 1, 2, 3}, {0}},
        {"two adjacent", {1, 2}, {0, 4, 3}, {1, 2}},
        {"the first and the last", {0, 4}, {3, 1, 2}, {0, 4}},
        {"all", {0, 1, 2, 3, 4}, {}, {0, 4, 3, 2, 1}},
        {"none", {}, {0, 1, 2, 3, 4}, {}},
    };
    // With 0 and 4 marked, removing 0 brings 4 into its place; only a second look at that place
    // removes 4 too and brings in 3, leaving 3, 1, 2.
    for (const RemovalCase& c : cases) {
        Family<Numbered, 8> f;
        for (int i = 0; i < 5; ++i) *f.add() = Numbered{i, false};
        // An id equals its index here because nothing has been removed yet.
        for (int id : c.marked) f[id].marked = true;
        std::vector<int> removed;
        f.remove_marked([](const Numbered& n) { return n.marked; },
                        [&](const Numbered& n) { removed.push_back(n.id); });
        std::vector<int> after;
        for (const Numbered& n : f) after.push_back(n.id);
        EXPECT_EQ(after, c.after) << c.what;
        EXPECT_EQ(removed, c.removed) << c.what;
    }
}

TEST_F(WorldTest, BlastRingsGrowFourPixelsAFrameAndGo122FramesAfterCreation) {
    spawn_blast_ring(10, 20, 0xFF000000);
    EXPECT_EQ(world.blast_rings[0].radius, 0.0);
    int frames = 0;
    while (world.blast_rings.count > 0) {
        update_blast_rings();
        ++frames;
        // The last update removes the ring, so the radius is read only while a record is left: 484
        // after 121 updates, gone after the 122nd.
        if (world.blast_rings.count) {
            EXPECT_EQ(world.blast_rings[0].radius, 4.0 * frames);
        }
    }
    EXPECT_EQ(frames, 122);
}

TEST_F(WorldTest, EffectsArePannedByTheirSourcesPosition) {
    struct Case {
        double x;
        float pan;
    };
    // The pan is 2 * x / 480 - 1 and is not clamped: a source beyond the edge at 529 gives about
    // 1.2.
    const Case cases[] = {{0, -1.0f}, {240, 0.0f}, {480, 1.0f}, {529, 2 * 529.0f / 480 - 1}, {-50, 2 * -50.0f / 480 - 1}};
    for (const Case& c : cases) {
        played.clear();
        play_effect(W_BOMB, c.x);
        ASSERT_EQ(played.size(), 1u);
        EXPECT_FLOAT_EQ(played[0].pan, c.pan) << c.x;
    }
}

}  // namespace
