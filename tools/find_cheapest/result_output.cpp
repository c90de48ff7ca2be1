#include "result_output.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "model/currency_format.h"
#include "model/item.h"

namespace FindCheapest {
namespace {

using Quorvantine::BrickLink::ICombinationData;

// A limit above the number of results is cut to it, so the loops over results can index up to this
// count: 25 asked of 10 found gives 10.
std::size_t ShownCount(const Results& results, std::size_t shown) {
    return shown == 0 ? results.size() : std::min(shown, results.size());
}

// Names the stores searched: purchases through a store that another beats on
// every item are not among the results.
std::string Heading(std::size_t count, std::size_t all, std::size_t searchedStores) {
    const std::string noun = all == 1 ? " result" : " results";
    const std::string from = " from the " + std::to_string(searchedStores) +
                             (searchedStores == 1 ? " store" : " stores") +
                             " that no other store beats on every item:\n";
    if (count < all) {
        return "The cheapest " + std::to_string(count) + " of " + std::to_string(all) + noun + from;
    }
    return std::to_string(all) + noun + ", cheapest first," + from;
}

// Used for both the lot line and the store's subtotal, so the two rest on the same unrounded
// product.
double Amount(const Quorvantine::BrickLink::CombinationLotData& lot) {
    return lot.quantity * lot.unitPrice;
}

double Subtotal(const ICombinationData& result, std::uint32_t storeId) {
    double subtotal = 0.0;
    for (auto lot = result.LotsBegin(storeId); lot != result.LotsEnd(storeId); ++lot) {
        subtotal += Amount(*lot);
    }
    return subtotal;
}

// The switch has no default; a value that matches no case ends at "Item".
const char* TypeName(Quorvantine::ItemType type) {
    switch (type) {
        case Quorvantine::ItemType::Set:
            return "Set";
        case Quorvantine::ItemType::Part:
            return "Part";
        case Quorvantine::ItemType::Minifig:
            return "Minifig";
        case Quorvantine::ItemType::Book:
            return "Book";
        case Quorvantine::ItemType::Gear:
            return "Gear";
        case Quorvantine::ItemType::Catalog:
            return "Catalog";
        case Quorvantine::ItemType::Instruction:
            return "Instructions";
        case Quorvantine::ItemType::OriginalBox:
            return "Original Box";
    }
    return "Item";
}

// "Part 3001 (Brick 2 x 4)", or "Part 3001" when the list gives no name. A
// BrickLink wanted list's item is named by its number and, in brackets, its
// remarks; that name already carries the number.
std::string NameText(const Quorvantine::Item& item) {
    const std::string& number = item.ID();
    const std::string& name = item.Name();
    const std::string type = std::string(TypeName(item.Type())) + " ";
    if (name.empty() || name == number) {
        return type + number;
    }
    // Searching backwards from position 0 makes this a prefix test. For number 3001, the name
    // "3001 (for the roof)" gives "Part 3001 (for the roof)" instead of repeating the number in
    // nested brackets.
    if (name.rfind(number + " (", 0) == 0) {
        return type + name;
    }
    return type + number + " (" + name + ")";
}

// The item with its colour, if it has one: "Part 3001 (Brick 2 x 4), Black".
std::string ItemText(const Quorvantine::Item& item) {
    if (item.Color().colorId == 0) {
        return NameText(item);
    }
    return NameText(item) + ", " + item.Color().Name();
}

void WriteLot(std::ostream& text, const Quorvantine::BrickLink::CombinationLotData& lot,
              const Utilities::CurrencyFormat& money) {
    text << "    " << lot.quantity << " x " << ItemText(*lot.item) << ", "
         << Quorvantine::ToString(lot.condition) << ": " << money.PreciseAmount(lot.unitPrice)
         << " each, " << money.PreciseAmount(Amount(lot)) << "\n";
}

void WriteResult(std::ostream& text, std::size_t number, const ICombinationData& result) {
    // The format follows the result's own currency and serves the total, the subtotals and the lot
    // lines alike.
    const Utilities::CurrencyFormat& money = Utilities::CurrencyFormat::Of(result.AmountCurrency());
    text << "\n#" << number << "  " << money.Amount(result.TotalCost()) << "\n";
    for (const auto& store : result.StoreIds()) {
        text << "  " << store.Name() << ", " << store.Country().name << ", " << store.Url()
             << ", subtotal " << money.Amount(Subtotal(result, store.ID())) << "\n";
        for (auto lot = result.LotsBegin(store.ID()); lot != result.LotsEnd(store.ID()); ++lot) {
            WriteLot(text, *lot, money);
        }
    }
}

}  // namespace

std::string ResultsText(const Results& results, std::size_t shown, std::size_t searchedStores) {
    const std::size_t count = ShownCount(results, shown);
    std::ostringstream text;
    text << Heading(count, results.size(), searchedStores);
    for (std::size_t i = 0; i < count; ++i) {
        WriteResult(text, i + 1, *results[i]);
    }
    return text.str();
}

std::string UnsuppliedItemsText(const std::vector<const Quorvantine::Item*>& items) {
    std::string text =
        "find-cheapest: no combination of stores can cover the wanted list: the stores in the "
        "selected regions cannot supply these items in the wanted quantity, not even all "
        "together (--region adds regions):";
    for (const Quorvantine::Item* item : items) {
        // Each line starts with its line break, so the text ends without one; the display's Print
        // adds the last.
        text += "\n  " + std::to_string(item->Quantity()) + " x " + ItemText(*item);
        text += ", " + Quorvantine::ToString(Quorvantine::Condition::New);
        // New is listed for every item, and Used is added only for an item wanted used, which
        // either condition can fill.
        if (item->Condition() == Quorvantine::Condition::Used) {
            text += " or " + Quorvantine::ToString(Quorvantine::Condition::Used);
        }
    }
    return text;
}

std::string WantedListFileName(std::size_t resultNumber, std::uint32_t storeId) {
    char name[64];
    // Result 3 and store 1234 give "result-03-store-1234.xml". The padding keeps names in result
    // order up to 99, and the buffer holds even the largest values of both numbers.
    std::snprintf(name, sizeof name, "result-%02zu-store-%u.xml", resultNumber, storeId);
    return name;
}

std::size_t WriteWantedLists(const Results& results, std::size_t shown,
                             const std::string& directory) {
    // Creates missing parent directories too, and accepts a directory that already exists; a
    // failure throws.
    std::filesystem::create_directories(directory);
    std::size_t files = 0;
    for (std::size_t i = 0; i < ShownCount(results, shown); ++i) {
        for (const auto& store : results[i]->StoreIds()) {
            const std::string path =
                (std::filesystem::path(directory) / WantedListFileName(i + 1, store.ID())).string();
            std::ofstream file(path, std::ios::binary);
            file << results[i]->CreateWantedListXml(store.ID(), 0);
            // Closing first flushes the buffered data, so the check below catches a failed open, a
            // failed write and a failed flush alike.
            file.close();
            if (!file) {
                // Ends the export at the first failure; files written before it stay in the
                // directory.
                throw std::runtime_error("cannot write \"" + path + "\"");
            }
            ++files;
        }
    }
    return files;
}

}  // namespace FindCheapest
