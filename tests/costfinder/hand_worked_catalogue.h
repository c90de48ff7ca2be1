// The hand-worked catalogue of the pipeline tests, served by the fake
// marketplace, and its wanted list (all lots New):
//
//   store  country  3001 Black, wanted 4  3003 Red, wanted 2  6020-1, wanted 1
//   1001   US       4 at 0.10             1 at 0.20           1 at 5.00
//   1002   US       2 at 0.05             2 at 0.30           -
//   1003   CA       4 at 0.08             2 at 0.25           1 at 4.00
//   1004   DE       10 at 0.01            2 at 0.01           1 at 1.00
//   1005   US       4 at 0.09             -                   -
//
// Buying in North America leaves 1001, 1002, 1003 and 1005; 1003 dominates
// 1005, which is pruned. With K = 2 all three pairs of the rest are valid:
//   {1002, 1003}: 2 x 0.05 + 2 x 0.08 + 2 x 0.25 + 4.00             = 4.76
//   {1001, 1003}: 4 x 0.08 + 1 x 0.20 + 1 x 0.25 + 4.00             = 4.77
//   {1001, 1002}: 2 x 0.05 + 2 x 0.10 + 1 x 0.20 + 1 x 0.30 + 5.00  = 5.80
// 1003 alone covers the list, so at least one store is needed.
#ifndef QUORVANTINE_TESTS_COSTFINDER_HAND_WORKED_CATALOGUE_H_
#define QUORVANTINE_TESTS_COSTFINDER_HAND_WORKED_CATALOGUE_H_

#include <vector>

#include "costfinder/pipeline_fixture.h"

namespace Testing {

inline const char kCatalogue[] =
    "color 11 05131D Black\n"
    "color 5 C91A09 Red\n"
    "store 1001 US Alpha Bricks\n"
    "store 1002 US Beta Bricks\n"
    "store 1003 CA Gamma Bricks\n"
    "store 1004 DE Delta Steine\n"
    "store 1005 US Epsilon Bricks\n"
    "item P 3001 11\n"
    "new 1001 4 0.10\n"
    "new 1002 2 0.05\n"
    "new 1003 4 0.08\n"
    "new 1004 10 0.01\n"
    "new 1005 4 0.09\n"
    "item P 3003 5\n"
    "new 1001 1 0.20\n"
    "new 1002 2 0.30\n"
    "new 1003 2 0.25\n"
    "new 1004 2 0.01\n"
    "item S 6020-1\n"
    "new 1001 1 5.00\n"
    "new 1003 1 4.00\n"
    "new 1004 1 1.00\n";

inline const char k3003Path[] =
    "catalogPG.asp?itemSeq=1&v=P&priceGroup=Y&prDec=2&itemType=P&itemNo=3003&colorID=5";

inline const std::vector<WantedEntry> kWanted = {
    {'P', "3001", "Brick 2 x 4", 11, 4},
    {'P', "3003", "Brick 2 x 2", 5, 2},
    {'S', "6020-1", "Magic Shop", 0, 1},
};

}  // namespace Testing

#endif  // QUORVANTINE_TESTS_COSTFINDER_HAND_WORKED_CATALOGUE_H_
