// The store metadata populator: fills the process-wide store registry with
// the name and country id of every store of a run.
//
// After consolidation the run knows its stores only by id. The populator has
// each one retrieved, one after the other in the data's store order, through
// the store page retriever (cache, else the store's page) and registers what
// it gets, overwriting what an earlier run registered. A store that cannot be
// had although the marketplace answered is left out of the run with a
// warning; when the marketplace cannot be reached, no store can be had and
// the step fails. Used on the pipeline's thread before the combination search
// starts (the registry has no lock).
#ifndef QUORVANTINE_MARKETPLACE_STORE_METADATA_POPULATOR_H_
#define QUORVANTINE_MARKETPLACE_STORE_METADATA_POPULATOR_H_

#include <functional>
#include <memory>

#include "engine/lot_data_consolidator.h"
#include "marketplace/store_information_retriever.h"

namespace Quorvantine {
namespace BrickLink {

class IStoreMetadataPopulator {
public:
    virtual ~IStoreMetadataPopulator() {}

    // Registers every store of `data` and returns the data without the
    // stores left out. A store that cannot be had although the marketplace
    // answered is left out, after the warning record
    //   Store <store id> left out: <reason>
    // with the retriever's reason (for example "its page shows no store name
    // and country"). `progress` receives the fraction of the stores done
    // after every third store and after the last one (so its last value is
    // exactly 1.0, and 1 to 3 stores give one call), counting the stores
    // left out; no store, no call. Throws std::runtime_error("Unable to
    // retrieve store information!") at the first store that cannot be had
    // because the marketplace could not be reached: the stores before it
    // stay registered, the later ones are not retrieved and no further
    // progress is reported. The records read from pages are stored in the
    // cache before it returns or throws so. Errors of the retriever and of
    // `progress` pass through.
    // REQUIRES: `progress` is not empty when `data` has stores.
    virtual std::shared_ptr<const ConsolidatedLotData> Populate(
        const ConsolidatedLotData& data, const std::function<void(double)>& progress) = 0;

    // A new StoreMetadataPopulator.
    // REQUIRES: the retriever outlives the populator.
    static std::unique_ptr<IStoreMetadataPopulator> GetInstance(
        IStoreInformationRetriever* retriever);
};

class StoreMetadataPopulator : public IStoreMetadataPopulator {
public:
    explicit StoreMetadataPopulator(IStoreInformationRetriever* retriever) : retriever(retriever) {}

    std::shared_ptr<const ConsolidatedLotData> Populate(
        const ConsolidatedLotData& data, const std::function<void(double)>& progress) override;

private:
    IStoreInformationRetriever* retriever;  // not owned
};

}  // namespace BrickLink
}  // namespace Quorvantine

#endif  // QUORVANTINE_MARKETPLACE_STORE_METADATA_POPULATOR_H_
