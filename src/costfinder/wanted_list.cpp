#include <string>
#include <utility>

#include <boost/log/trivial.hpp>

#include "costfinder/cost_finder.h"

namespace Quorvantine {

std::unique_ptr<WantedList> WantedList::GetInstance(BrickStore::IXmlParser* reader,
                                                    BrickLink::IPriceGuideRetriever* retriever) {
    return std::make_unique<WantedList>(reader, retriever);
}

WantedList::WantedList(BrickStore::IXmlParser* reader, BrickLink::IPriceGuideRetriever* retriever)
    : reader(reader), priceGuideRetriever(retriever) {}

bool WantedList::ReadItems(const char* path) {
    try {
        // Whatever the reader returns replaces the list, even no list: a run
        // must never go on with the items of an earlier file.
        items = reader->Parse(path);
    } catch (...) {
        // The reader logs what it cannot read and gives null; whatever else
        // it throws (exhausted memory) ends the read the same way.
        return false;
    }
    return items != nullptr;
}

bool WantedList::RetrievePriceGuides(const std::function<void(RetrieverStatus)>& report) {
    const auto total = static_cast<std::uint32_t>(items->size());
    std::uint32_t current = 0;
    for (Item& item : *items) {
        std::string colorName = item.Color().Name();
        if (colorName == "N/A") {
            colorName.clear();
        }
        report(RetrieverStatus{current, total, item.Name(), colorName});
        if (!priceGuideRetriever->Retrieve(item)) {
            BOOST_LOG_TRIVIAL(error) << "Failed to retrieve data for " << item.Name();
            return false;
        }
        ++current;
    }
    if (total > 0) {
        report(RetrieverStatus{total, total, "Done!", ""});
    }
    return true;
}

}  // namespace Quorvantine
