#include "marketplace/store_metadata_populator.h"

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <vector>

#include <boost/log/trivial.hpp>

#include "engine/lot_data_consolidator.h"
#include "model/registries.h"

namespace Quorvantine {
namespace BrickLink {

std::unique_ptr<IStoreMetadataPopulator> IStoreMetadataPopulator::GetInstance(
    IStoreInformationRetriever* retriever) {
    return std::make_unique<StoreMetadataPopulator>(retriever);
}

std::shared_ptr<const ConsolidatedLotData> StoreMetadataPopulator::Populate(
    const ConsolidatedLotData& data, const std::function<void(double)>& progress) {
    const std::size_t storeCount = data.stores.size();
    std::vector<std::uint32_t> kept;
    for (std::size_t i = 0; i < storeCount; ++i) {
        const std::uint32_t storeId = data.stores[i].ID();
        const StoreRetrieval retrieval = retriever->Retrieve(storeId);
        if (retrieval.record) {
            RegisterStore(storeId, retrieval.record->name, retrieval.record->countryId);
            kept.push_back(static_cast<std::uint32_t>(i));
        } else if (!retrieval.leftOutReason.empty()) {
            BOOST_LOG_TRIVIAL(warning)
                << "Store " << storeId << " left out: " << retrieval.leftOutReason;
        } else {
            retriever->StorePending();
            throw std::runtime_error("Unable to retrieve store information!");
        }
        // Reporting after every third store rather than after each keeps the
        // status channel quiet on long store lists.
        const std::size_t count = i + 1;
        if (count % 3 == 0 || count == storeCount) {
            progress(static_cast<double>(count) / static_cast<double>(storeCount));
        }
    }
    retriever->StorePending();
    return CreateReducedLotData(kept, data);
}

}  // namespace BrickLink
}  // namespace Quorvantine
