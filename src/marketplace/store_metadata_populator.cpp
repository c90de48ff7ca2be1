#include "marketplace/store_metadata_populator.h"

#include <cstddef>
#include <cstdint>
#include <stdexcept>

#include "model/registries.h"

namespace Quorvantine {
namespace BrickLink {

std::unique_ptr<IStoreMetadataPopulator> IStoreMetadataPopulator::GetInstance(
    IStoreInformationRetriever* retriever) {
    return std::make_unique<StoreMetadataPopulator>(retriever);
}

void StoreMetadataPopulator::Populate(const ConsolidatedLotData& data,
                                      const std::function<void(double)>& progress) {
    const std::size_t storeCount = data.stores.size();
    for (std::size_t i = 0; i < storeCount; ++i) {
        const std::uint32_t storeId = data.stores[i].ID();
        const std::unique_ptr<StoreMetadata> record = retriever->Retrieve(storeId);
        if (!record) {
            throw std::runtime_error("Unable to retrieve store information!");
        }
        RegisterStore(storeId, record->name, record->countryId);
        // Reporting after every third store rather than after each keeps the
        // status channel quiet on long store lists.
        const std::size_t count = i + 1;
        if (count % 3 == 0 || count == storeCount) {
            progress(static_cast<double>(count) / static_cast<double>(storeCount));
        }
    }
}

}  // namespace BrickLink
}  // namespace Quorvantine
