// What find-cheapest makes of a run's results: the text on standard output
// and the per-store wanted-list files.
#ifndef QUORVANTINE_TOOLS_FIND_CHEAPEST_RESULT_OUTPUT_H_
#define QUORVANTINE_TOOLS_FIND_CHEAPEST_RESULT_OUTPUT_H_

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "engine/combination_data.h"

namespace FindCheapest {

using Results = std::vector<std::unique_ptr<Quorvantine::BrickLink::ICombinationData>>;

// The first `shown` results (all for 0), cheapest first: a heading, then per
// result its number and total, per store its name, country, URL and the
// subtotal of its lots, then the lots. Amounts are in the preferred currency.
//
//   2 results, cheapest first:
//
//   #1  $4.76
//     Beta Bricks, USA, http://www.bricklink.com/store.asp?sID=1002, subtotal $0.10
//       2 x Brick 2 x 4, Black (New) at $0.05
//   ...
std::string ResultsText(const Results& results, std::size_t shown);

// The name of the wanted-list file of a result (numbered from 1) and store:
// "result-01-store-1002.xml".
std::string WantedListFileName(std::size_t resultNumber, std::uint32_t storeId);

// Writes, for each of the first `shown` results (all for 0) and each of its
// stores, the store's wanted-list XML text (wanted-list id 0) into a file of
// `directory`, which is made when missing. Returns the number of files.
// Throws std::runtime_error("cannot write \"<path>\"") at the first file
// that cannot be written, and the filesystem's error when the directory
// cannot be made.
std::size_t WriteWantedLists(const Results& results, std::size_t shown,
                             const std::string& directory);

}  // namespace FindCheapest

#endif  // QUORVANTINE_TOOLS_FIND_CHEAPEST_RESULT_OUTPUT_H_
