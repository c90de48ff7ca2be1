#include "model/item.h"

#include <utility>

#include <boost/log/trivial.hpp>

namespace Quorvantine {

PriceGuide::PriceGuide(std::list<StoreLot>&& source, const PriceGuideStatistics& current,
                       const PriceGuideStatistics& sold)
    : lots(std::move(source)), currentStatistics(current), soldStatistics(sold) {
    // A moved-from list is only "valid but unspecified"; callers rely on
    // finding theirs empty.
    source.clear();
}

// Both guides start as empty objects rather than null, so they can be read before any retrieval.
Item::Item(ItemType type, const std::string& id, const std::string& name,
           BrickLink::ColorInformation color, Quorvantine::Condition condition,
           std::uint32_t quantity)
    : type(type),
      id(id),
      name(name),
      color(color),
      condition(condition),
      quantity(quantity),
      newPriceGuide(new PriceGuide({}, {}, {})),
      usedPriceGuide(new PriceGuide({}, {}, {})) {}

// Takes over the guide and lets go of the one held before. A null pointer would be stored as it
// is; PriceGuideRetriever checks both guides before it sets either.
void Item::SetNewPriceGuide(std::unique_ptr<PriceGuide> guide) { newPriceGuide = std::move(guide); }

void Item::SetUsedPriceGuide(std::unique_ptr<PriceGuide> guide) {
    usedPriceGuide = std::move(guide);
}

std::string ToString(Condition condition) { return condition == Condition::New ? "New" : "Used"; }

}  // namespace Quorvantine

namespace Utilities {

std::string ItemTypeToString(Quorvantine::ItemType type) {
    const auto value = static_cast<std::uint32_t>(type);
    if (value < Quorvantine::kItemTypeLetters.size()) {
        return std::string(1, Quorvantine::kItemTypeLetters[value]);
    }
    BOOST_LOG_TRIVIAL(error) << "Unknown item type";
    return "Invalid";
}

std::string DescribeItem(const Quorvantine::Item& item) {
    return "ItemType: " + ItemTypeToString(item.Type()) + ", Item ID: " + item.ID();
}

}  // namespace Utilities
