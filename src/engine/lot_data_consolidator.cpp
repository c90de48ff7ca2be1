#include "engine/lot_data_consolidator.h"

#include <algorithm>
#include <limits>
#include <map>
#include <string>
#include <tuple>
#include <utility>

#include <boost/log/trivial.hpp>

namespace Quorvantine {
namespace BrickLink {

namespace {

// One lot with units that a line may take, with the column of its store.
struct Offer {
    std::uint32_t column;
    PriceStep step;
};

// The rows of the Used lines that share New units with the New line of the
// same part; the pipeline has combined repeated lines of one part and
// condition, so a part has at most one line of each.
std::vector<std::uint32_t> SharedNewLines(const std::vector<Item>& items) {
    using Part = std::tuple<ItemType, std::string, std::uint32_t>;
    auto partOf = [](const Item& item) {
        return Part{item.Type(), item.ID(), item.Color().colorId};
    };
    std::map<Part, std::uint32_t> newLines;
    for (std::uint32_t i = 0; i < items.size(); ++i) {
        if (items[i].Condition() == Condition::New && items[i].Quantity() > 0) {
            newLines.emplace(partOf(items[i]), i);
        }
    }
    std::vector<std::uint32_t> newLineOf(items.size(), ConsolidatedLotData::kNoLine);
    for (std::uint32_t i = 0; i < items.size(); ++i) {
        if (items[i].Condition() != Condition::Used || items[i].Quantity() == 0) continue;
        const auto newLine = newLines.find(partOf(items[i]));
        if (newLine != newLines.end()) newLineOf[i] = newLine->second;
    }
    return newLineOf;
}

// Calls visit(lot, condition) for every lot that takes part, in order: the
// item's New guide, then its Used guide for an item wanted Used only.
template <typename Visit>
void ForEachUsableLot(const Item& item, Visit visit) {
    for (const StoreLot& lot : item.NewPriceGuide().lots) visit(lot, Condition::New);
    if (item.Condition() == Condition::Used) {
        for (const StoreLot& lot : item.UsedPriceGuide().lots) visit(lot, Condition::Used);
    }
}

std::uint32_t Saturated(std::uint64_t units) {
    return static_cast<std::uint32_t>(
        std::min<std::uint64_t>(units, std::numeric_limits<std::uint32_t>::max()));
}

// Builds the steps of one line's cells, column by column.
class RowBuilder {
public:
    // Each condition's units of one cell are cut at its limit.
    RowBuilder(std::uint32_t newLimit, std::uint32_t usedLimit)
        : newLimit(newLimit), usedLimit(usedLimit) {}

    // Appends the cell of the offers [first, last), all of one column and
    // sorted by price and condition, to `steps`; returns its summary.
    LotData AppendCell(const Offer* first, const Offer* last, std::vector<PriceStep>& steps) const {
        const std::size_t cellStart = steps.size();
        std::uint64_t newUnits = 0;
        std::uint64_t usedUnits = 0;
        LotData cell;
        for (const Offer* offer = first; offer != last; ++offer) {
            const bool isNew = offer->step.condition == Condition::New;
            std::uint64_t& units = isNew ? newUnits : usedUnits;
            const std::uint64_t limit = isNew ? newLimit : usedLimit;
            const auto quantity = static_cast<std::uint32_t>(
                std::min<std::uint64_t>(offer->step.quantity, limit - units));
            if (quantity == 0) continue;
            units += quantity;
            if (cell.quantity == 0) cell.unitPrice = offer->step.unitPrice;
            cell.quantity = Saturated(std::uint64_t{cell.quantity} + quantity);
            if (steps.size() > cellStart && steps.back().unitPrice == offer->step.unitPrice &&
                steps.back().condition == offer->step.condition) {
                steps.back().quantity += quantity;
            } else {
                steps.push_back(PriceStep{offer->step.unitPrice, quantity, offer->step.condition});
            }
        }
        return cell;
    }

private:
    const std::uint32_t newLimit;
    const std::uint32_t usedLimit;
};

class LotDataConsolidator : public ILotDataConsolidator {
public:
    std::shared_ptr<const ConsolidatedLotData> Consolidate(
        const std::vector<Item>& items) override {
        std::vector<std::uint32_t> ids;
        for (const Item& item : items) {
            ForEachUsableLot(item,
                             [&](const StoreLot& lot, Condition) { ids.push_back(lot.storeId); });
        }
        std::sort(ids.begin(), ids.end());
        ids.erase(std::unique(ids.begin(), ids.end()), ids.end());

        std::vector<std::uint32_t> newLineOf = SharedNewLines(items);
        ConsolidatedLotData::Matrix lots(boost::extents[items.size()][ids.size()]);
        CellStepTable table;
        std::vector<PriceStep>& steps = table.steps;
        table.starts.reserve(items.size() * ids.size() + 1);
        std::vector<Offer> offers;
        for (std::size_t i = 0; i < items.size(); ++i) {
            const Item& item = items[i];
            BOOST_LOG_TRIVIAL(info) << "Consolidating item " << i + 1 << " of " << items.size();
            offers.clear();
            ForEachUsableLot(item, [&](const StoreLot& lot, Condition condition) {
                if (lot.lot.quantity == 0) return;
                const auto column = static_cast<std::uint32_t>(
                    std::lower_bound(ids.begin(), ids.end(), lot.storeId) - ids.begin());
                offers.push_back(
                    Offer{column, PriceStep{lot.lot.unitPrice, lot.lot.quantity, condition}});
            });
            std::sort(offers.begin(), offers.end(), [](const Offer& a, const Offer& b) {
                return std::tie(a.column, a.step.unitPrice, a.step.condition) <
                       std::tie(b.column, b.step.unitPrice, b.step.condition);
            });
            const RowBuilder row = BuilderFor(items, newLineOf, i);
            const Offer* next = offers.data();
            const Offer* const end = offers.data() + offers.size();
            for (std::uint32_t s = 0; s < ids.size(); ++s) {
                const Offer* first = next;
                while (next != end && next->column == s) ++next;
                table.starts.push_back(static_cast<std::uint32_t>(steps.size()));
                lots[i][s] = row.AppendCell(first, next, steps);
            }
        }
        table.starts.push_back(static_cast<std::uint32_t>(steps.size()));

        std::vector<StoreInformation> stores;
        stores.reserve(ids.size());
        for (std::uint32_t id : ids) stores.emplace_back(id);
        return std::make_shared<const ConsolidatedLotData>(lots, std::move(stores),
                                                           std::move(table), std::move(newLineOf));
    }

private:
    // The most units of each condition that line `i` could take at a store.
    static RowBuilder BuilderFor(const std::vector<Item>& items,
                                 const std::vector<std::uint32_t>& newLineOf, std::size_t i) {
        const std::uint32_t wanted = items[i].Quantity();
        if (newLineOf[i] == ConsolidatedLotData::kNoLine) return RowBuilder(wanted, wanted);
        return RowBuilder(Saturated(std::uint64_t{wanted} + items[newLineOf[i]].Quantity()),
                          wanted);
    }
};

// The single-step form of a matrix of one price per cell.
CellStepTable SingleSteps(const ConsolidatedLotData::Matrix& lots) {
    CellStepTable table;
    const LotData* cells = lots.data();
    table.starts.reserve(lots.num_elements() + 1);
    for (std::size_t cell = 0; cell < lots.num_elements(); ++cell) {
        table.starts.push_back(static_cast<std::uint32_t>(table.steps.size()));
        if (cells[cell].quantity > 0) {
            table.steps.push_back(
                PriceStep{cells[cell].unitPrice, cells[cell].quantity, Condition::New});
        }
    }
    table.starts.push_back(static_cast<std::uint32_t>(table.steps.size()));
    return table;
}

std::vector<std::uint32_t> Inverse(const std::vector<std::uint32_t>& newLineOf) {
    std::vector<std::uint32_t> usedLineOf(newLineOf.size(), ConsolidatedLotData::kNoLine);
    for (std::uint32_t i = 0; i < newLineOf.size(); ++i) {
        if (newLineOf[i] != ConsolidatedLotData::kNoLine) usedLineOf[newLineOf[i]] = i;
    }
    return usedLineOf;
}

}  // namespace

ConsolidatedLotData::ConsolidatedLotData(const Matrix& lots, std::vector<StoreInformation>&& stores)
    : ConsolidatedLotData(lots, std::move(stores), SingleSteps(lots),
                          std::vector<std::uint32_t>(lots.shape()[0], kNoLine)) {}

ConsolidatedLotData::ConsolidatedLotData(const Matrix& lots, std::vector<StoreInformation>&& stores,
                                         CellStepTable&& steps,
                                         std::vector<std::uint32_t>&& newLineOf)
    : lots(lots),
      stores(std::move(stores)),
      table(std::move(steps)),
      newLineOf(std::move(newLineOf)),
      usedLineOf(Inverse(this->newLineOf)) {}

std::uint32_t RequiredUnits(const ConsolidatedLotData& data, const std::vector<Item>& items,
                            std::uint32_t item) {
    const std::uint32_t newLine = data.NewLineOf(item);
    const std::uint64_t shared =
        newLine == ConsolidatedLotData::kNoLine ? 0 : items[newLine].Quantity();
    return Saturated(items[item].Quantity() + shared);
}

std::shared_ptr<const ConsolidatedLotData> CreateReducedLotData(
    const std::vector<std::uint32_t>& storeIndices, const ConsolidatedLotData& data) {
    const std::size_t itemCount = data.lots.shape()[0];
    ConsolidatedLotData::Matrix lots(boost::extents[itemCount][storeIndices.size()]);
    std::vector<StoreInformation> stores;
    stores.reserve(storeIndices.size());
    for (std::uint32_t s : storeIndices) stores.push_back(data.stores[s]);
    CellStepTable table;
    std::vector<std::uint32_t> newLineOf(itemCount);
    table.starts.reserve(itemCount * storeIndices.size() + 1);
    for (std::uint32_t i = 0; i < itemCount; ++i) {
        newLineOf[i] = data.NewLineOf(i);
        for (std::size_t j = 0; j < storeIndices.size(); ++j) {
            lots[i][j] = data.Cell(i, storeIndices[j]);
            const CellSteps cell = data.Steps(i, storeIndices[j]);
            table.starts.push_back(static_cast<std::uint32_t>(table.steps.size()));
            table.steps.insert(table.steps.end(), cell.begin, cell.end());
        }
    }
    table.starts.push_back(static_cast<std::uint32_t>(table.steps.size()));
    return std::make_shared<const ConsolidatedLotData>(lots, std::move(stores), std::move(table),
                                                       std::move(newLineOf));
}

std::unique_ptr<ILotDataConsolidator> ILotDataConsolidator::GetInstance() {
    return std::make_unique<LotDataConsolidator>();
}

}  // namespace BrickLink
}  // namespace Quorvantine
