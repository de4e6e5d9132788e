#pragma once

#include "tests/ledger/journalrows.h"

#include <QString>

namespace tolva::testing {

// A small household-and-business year with closing month 3 (April 2024 to March 2025),
// written so that its faults show:
//  - April's last day and May's first day each hold income and spending;
//  - June to December 2024 and February 2025 hold no row at all;
//  - the year opens with balances brought forward (mode 21 on 2024-04-01, against 2111);
//  - March 2025 holds a closing adjustment (31), the closing's own rows (41, 51), a refund of
//    an expense and a card payment; April 2025 opens the next year (mode 21) and spends;
//  - 1113 (定期預金) and 0499 never appear in a row.
void addSmallYear(const QString& folder);

} // namespace tolva::testing
