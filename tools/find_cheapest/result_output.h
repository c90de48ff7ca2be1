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

// The first `shown` results (all for 0), cheapest first: a heading naming
// the `searchedStores` stores the search used, then per result its number
// and total, per store its name, country, URL and the subtotal of its lots,
// then the lots. Every amount is in the currency of its result, the one its
// run was started with, whatever another run in the same directory stores
// as the preferred one meanwhile.
//
//   2 results, cheapest first, from the 12 stores that no other store beats on every item:
//
//   #1  $4.76
//     Beta Bricks, USA, http://www.bricklink.com/store.asp?sID=1002, subtotal $0.13
//       2 x Part 3001 (Brick 2 x 4), Black, New: $0.05 each, $0.10
//       1 x Part 3039, Red, Used: $0.0305 each, $0.0305
//   ...
//
// A lot line is what to order at one price: it names the item's type,
// number and (where the wanted list gives one) its name; the condition of
// the units bought ("New" or "Used"); their unit price at that store, with
// the decimals the marketplace gives; and the lot's amount, quantity times
// unit price, with the same decimals. A line that buys units at several
// prices at one store has a lot line per price. The amounts of a store's
// lots add up to its subtotal, and the subtotals to the total, before they
// are rounded to cents.
std::string ResultsText(const Results& results, std::size_t shown, std::size_t searchedStores);

// What standard error says when no combination of stores can cover the
// list: the items that the stores of the selected regions cannot supply in
// their wanted quantity, not even all together, one per line with the wanted
// quantity and condition ("New", or "New or Used" for an item wanted Used,
// which takes lots of both).
//
//   find-cheapest: no combination of stores can cover the wanted list: the
//   stores in the selected regions cannot supply these items in the wanted
//   quantity, not even all together (--region adds regions):
//     8 x Part 3001 (Brick 2 x 4), Black, New
std::string UnsuppliedItemsText(const std::vector<const Quorvantine::Item*>& items);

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
