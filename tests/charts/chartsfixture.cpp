#include "tests/charts/chartsfixture.h"

namespace tolva::testing {

void addSmallYear(const QString& folder)
{
    addEntries(folder, {
        // Balances brought forward: cash 20,000, bank 500,000, card 30,000 owed.
        {.day = "2024-04-01", .lcode = "1111", .lgaku = 20000, .rcode = "2111", .rgaku = 20000, .syori = 21},
        {.day = "2024-04-01", .lcode = "1112", .lgaku = 500000, .rcode = "2111", .rgaku = 500000, .syori = 21},
        {.day = "2024-04-01", .lcode = "2111", .lgaku = 30000, .rcode = "1313", .rgaku = 30000, .syori = 21},
        // The last day of April.
        {.day = "2024-04-30", .lcode = "1112", .lgaku = 300000, .rcode = "0211", .rgaku = 300000},
        {.day = "2024-04-30", .lcode = "0411", .lgaku = 42000, .rcode = "1111", .rgaku = 42000},
        {.day = "2024-04-30", .lcode = "1112", .lgaku = 80000, .rcode = "0111", .rgaku = 80000},
        // The first day of May.
        {.day = "2024-05-01", .lcode = "0413", .lgaku = 95000, .rcode = "1112", .rgaku = 95000},
        {.day = "2024-05-01", .lcode = "0316", .lgaku = 6000, .rcode = "1313", .rgaku = 6000},
        {.day = "2024-05-01", .lcode = "0411", .lgaku = 18000, .rcode = "1313", .rgaku = 18000},
        {.day = "2024-05-31", .lcode = "1111", .lgaku = 50000, .rcode = "1112", .rgaku = 50000},
        // January: equal spending on two accounts (code order breaks the tie).
        {.day = "2025-01-15", .lcode = "0417", .lgaku = 12000, .rcode = "1111", .rgaku = 12000},
        {.day = "2025-01-15", .lcode = "0416", .lgaku = 12000, .rcode = "1111", .rgaku = 12000},
        // March: a refund, the card paid, an adjustment and the closing's rows.
        {.day = "2025-03-03", .lcode = "1111", .lgaku = 2000, .rcode = "0411", .rgaku = 2000},
        {.day = "2025-03-10", .lcode = "1313", .lgaku = 36000, .rcode = "1112", .rgaku = 36000},
        {.day = "2025-03-31", .lcode = "0322", .lgaku = 7000, .rcode = "1214", .rgaku = 7000, .syori = 31},
        {.day = "2025-03-31", .lcode = "4111", .lgaku = 300000, .rcode = "0211", .rgaku = 300000, .syori = 41},
        {.day = "2025-03-31", .lcode = "5111", .lgaku = 100000, .rcode = "1112", .rgaku = 100000, .syori = 51},
        // The next year opens with its own balances and spends on its first day.
        {.day = "2025-04-01", .lcode = "1112", .lgaku = 599000, .rcode = "2111", .rgaku = 599000, .syori = 21},
        {.day = "2025-04-01", .lcode = "0411", .lgaku = 1000, .rcode = "1112", .rgaku = 1000},
    });
}

} // namespace tolva::testing
