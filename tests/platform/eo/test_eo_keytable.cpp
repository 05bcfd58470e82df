// The registry's table of records by integer key, checked against std::map through a long
// random run of the operations the editing context uses, keys chosen to collide.
#include "platform/eo/EOKeyTable.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <random>

using eo::detail::EOKeyTable;

TEST(EOKeyTable, AgreesWithAnOrderedMapThroughInsertionsAndRemovals)
{
    EOKeyTable<std::shared_ptr<int>> table;
    std::map<qint64, int> expected;
    std::mt19937 random(7);
    // Consecutive keys, multiples of large powers of two (same home slot) and negative ones.
    auto pickKey = [&]() -> qint64 {
        const qint64 n = qint64(random() % 300);
        switch (random() % 3) {
        case 0: return n;
        case 1: return n << 20;
        default: return -n;
        }
    };
    for (int step = 0; step < 20000; ++step) {
        const qint64 key = pickKey();
        switch (random() % 4) {
        case 0:
            table.insert(key, std::make_shared<int>(step));
            expected[key] = step;
            break;
        case 1:
            table.remove(key);
            expected.erase(key);
            break;
        case 2: {
            // A slot asked for and filled, as a fetch registers a record.
            std::shared_ptr<int> &slot = table[key];
            if (!slot)
                slot = std::make_shared<int>(step);
            expected.emplace(key, *slot);
            break;
        }
        default: {
            // A slot asked for and left empty, as a failed read leaves it.
            if (!table.contains(key)) {
                (void)table[key];
                EXPECT_FALSE(table.contains(key));
            }
        }
        }
        if (step % 997 == 0 || step == 19999) {
            for (qint64 k = -300; k < 300; ++k) {
                const auto it = expected.find(k);
                const std::shared_ptr<int> v = table.value(k);
                ASSERT_EQ(bool(v), it != expected.end()) << "key " << k << " step " << step;
            }
            for (const auto &[k, v] : expected)
                ASSERT_EQ(*table.value(k), v) << "key " << k << " step " << step;
            qsizetype held = 0;
            table.forEach([&](qint64 k, const std::shared_ptr<int> &v) {
                ++held;
                ASSERT_EQ(expected.at(k), *v);
            });
            ASSERT_EQ(held, qsizetype(expected.size()));
        }
    }
    table.reserve(5000);
    for (const auto &[k, v] : expected)
        ASSERT_EQ(*table.value(k), v);
}
