// Feeds arbitrary pages to the price-guide parser. Its results are two set or
// two empty pointers, with every lot it keeps one that a store can offer (a
// price from 0 to kMaximumUnitPrice); anything else (a crash, an exception,
// the expression engine's give-up included, a sanitizer report) is a fault.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include <boost/log/core.hpp>

#include "marketplace/price_guide_parser.h"

namespace {

void CheckLots(const Quorvantine::PriceGuide& guide) {
    for (const Quorvantine::StoreLot& lot : guide.lots) {
        const double price = lot.lot.unitPrice;
        if (!(price >= 0.0 && price <= Quorvantine::kMaximumUnitPrice)) std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const auto parser = [] {
        boost::log::core::get()->set_logging_enabled(false);
        return Quorvantine::BrickLink::IPriceGuideParser::GetInstance();
    }();
    // The first byte chooses the filter, so both paths are explored.
    const bool filter = size > 0 && (data[0] & 1);
    const std::string page(reinterpret_cast<const char*>(data), size);
    std::vector<Quorvantine::BrickLink::RefusedLot> refused;
    std::string failure;
    const auto guides = parser->Parse(page, filter, refused, failure);
    if (static_cast<bool>(guides.first) != static_cast<bool>(guides.second)) std::abort();
    if (guides.first) {
        CheckLots(*guides.first);
        CheckLots(*guides.second);
        if (!failure.empty()) std::abort();  // a reason only for a page that did not parse
    } else if (!refused.empty() || failure.empty()) {
        std::abort();  // lots are kept or refused only from a page that parsed, which says why not
    }
    return 0;
}
