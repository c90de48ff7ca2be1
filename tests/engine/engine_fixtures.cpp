#include "engine_fixtures.h"

namespace Testing {

std::shared_ptr<const ConsolidatedLotData> MakeData(const std::vector<std::vector<LotData>>& rows,
                                                    std::size_t columns,
                                                    std::vector<std::uint32_t> storeIds) {
    ConsolidatedLotData::Matrix lots(boost::extents[rows.size()][columns]);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        for (std::size_t s = 0; s < columns; ++s) lots[i][s] = rows[i][s];
    }
    std::vector<StoreInformation> stores;
    for (std::size_t s = 0; s < columns; ++s) {
        stores.emplace_back(storeIds.empty() ? static_cast<std::uint32_t>(s) : storeIds[s]);
    }
    return std::make_shared<const ConsolidatedLotData>(lots, std::move(stores));
}

}  // namespace Testing
