#include "result_output.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "utilities/currency_format.h"

namespace FindCheapest {
namespace {

using Quorvantine::BrickLink::ICombinationData;

std::size_t ShownCount(const Results& results, std::size_t shown) {
    return shown == 0 ? results.size() : std::min(shown, results.size());
}

std::string Heading(std::size_t count, std::size_t all) {
    const std::string noun = all == 1 ? " result" : " results";
    if (count < all) {
        return "The cheapest " + std::to_string(count) + " of " + std::to_string(all) + noun +
               ":\n";
    }
    return std::to_string(all) + noun + ", cheapest first:\n";
}

double Subtotal(const ICombinationData& result, std::uint32_t storeId) {
    double subtotal = 0.0;
    for (auto lot = result.LotsBegin(storeId); lot != result.LotsEnd(storeId); ++lot) {
        subtotal += lot->quantity * lot->unitPrice;
    }
    return subtotal;
}

void WriteResult(std::ostream& text, std::size_t number, const ICombinationData& result) {
    text << "\n#" << number << "  " << Utilities::CurrencyToString(result.TotalCost()) << "\n";
    for (const auto& store : result.StoreIds()) {
        text << "  " << store.Name() << ", " << store.Country().name << ", " << store.Url()
             << ", subtotal " << Utilities::CurrencyToString(Subtotal(result, store.ID())) << "\n";
        for (auto lot = result.LotsBegin(store.ID()); lot != result.LotsEnd(store.ID()); ++lot) {
            text << "    " << lot->quantity << " x " << lot->item->Name();
            if (lot->item->Color().colorId != 0) {
                text << ", " << lot->item->Color().Name();
            }
            text << " (" << Quorvantine::ToString(lot->item->Condition()) << ") at "
                 << Utilities::CurrencyToString(lot->unitPrice) << "\n";
        }
    }
}

}  // namespace

std::string ResultsText(const Results& results, std::size_t shown) {
    const std::size_t count = ShownCount(results, shown);
    std::ostringstream text;
    text << Heading(count, results.size());
    for (std::size_t i = 0; i < count; ++i) {
        WriteResult(text, i + 1, *results[i]);
    }
    return text.str();
}

std::string WantedListFileName(std::size_t resultNumber, std::uint32_t storeId) {
    char name[64];
    std::snprintf(name, sizeof name, "result-%02zu-store-%u.xml", resultNumber, storeId);
    return name;
}

std::size_t WriteWantedLists(const Results& results, std::size_t shown,
                             const std::string& directory) {
    std::filesystem::create_directories(directory);
    std::size_t files = 0;
    for (std::size_t i = 0; i < ShownCount(results, shown); ++i) {
        for (const auto& store : results[i]->StoreIds()) {
            const std::string path =
                (std::filesystem::path(directory) / WantedListFileName(i + 1, store.ID())).string();
            std::ofstream file(path, std::ios::binary);
            file << results[i]->CreateWantedListXml(store.ID(), 0);
            file.close();
            if (!file) {
                throw std::runtime_error("cannot write \"" + path + "\"");
            }
            ++files;
        }
    }
    return files;
}

}  // namespace FindCheapest
