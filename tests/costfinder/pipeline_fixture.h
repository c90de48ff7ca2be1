// What the cost finder tests share: a fresh directory for the database, the
// fake marketplace on the process's loopback server, wanted-list files written
// into the directory, and a cost finder whose three channels are recorded.
//
// Both status channels go into one list, in the order of the calls, so that a
// test can check how the two interleave. Each record is described as
//   "<H|L> <Idle|Error|Complete|InProgress> <fraction> <message>"
// with "-" for a record without a message, for instance
//   "H InProgress 0.1 Parsing wanted list ..." or "L InProgress -1 -".
#ifndef QUORVANTINE_TESTS_COSTFINDER_PIPELINE_FIXTURE_H_
#define QUORVANTINE_TESTS_COSTFINDER_PIPELINE_FIXTURE_H_

#include <cstdint>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "costfinder/cost_finder.h"
#include "marketplace/marketplace_test_fixture.h"
#include "model/reference_tables.h"
#include "utilities/status_update.h"

namespace Testing {

// One entry of a wanted list.
struct WantedEntry {
    char type;  // S P M B G C I O
    std::string number;
    std::string name;
    std::uint32_t colorId;
    std::uint32_t quantity;
    bool used = false;
};

inline std::string Describe(char channel, const Utilities::IStatusUpdate& status) {
    const char* state = status.Error()        ? "Error"
                        : status.InProgress() ? "InProgress"
                        : status.Complete()   ? "Complete"
                                              : "Idle";
    std::ostringstream text;
    text << channel << " " << state << " " << status.PercentComplete() << " "
         << (status.HasMessage() ? status.Message() : "-");
    return text.str();
}

class PipelineTest : public MarketplaceTest {
protected:
    // Writes `entries` as a BrickStore inventory file and returns its path.
    static std::string WriteWantedList(const std::vector<WantedEntry>& entries,
                                       const std::string& path = "wanted.bsx") {
        std::ofstream file(path);
        file << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<BrickStoreXML>\n<Inventory>\n";
        for (const WantedEntry& entry : entries) {
            file << "<Item><ItemTypeID>" << entry.type << "</ItemTypeID><ItemID>" << entry.number
                 << "</ItemID><ItemName>" << entry.name << "</ItemName><ColorID>" << entry.colorId
                 << "</ColorID><Condition>" << (entry.used ? "U" : "N") << "</Condition><Qty>"
                 << entry.quantity << "</Qty></Item>\n";
        }
        file << "</Inventory>\n</BrickStoreXML>\n";
        return path;
    }

    // A cost finder made by TryGetInstance for the country "USA" and the
    // currency "US Dollar", recording its channels.
    std::unique_ptr<Quorvantine::ICostFinder> MakeCostFinder(
        const std::string& path, std::uint32_t storesPerCombination,
        const std::vector<std::string>& regions = {"North America"}) {
        Quorvantine::Preferences preferences;
        preferences.storesPerCombination = storesPerCombination;
        preferences.country = "USA";
        preferences.currency = "US Dollar";
        preferences.regions = regions;
        return Quorvantine::ICostFinder::TryGetInstance(
            path, preferences,
            [this](const Utilities::IStatusUpdate& status) { Record('H', status); },
            [this](const Utilities::IStatusUpdate& status) { Record('L', status); },
            [this](const std::string& line) {
                std::lock_guard<std::mutex> lock(mutex);
                if (std::this_thread::get_id() != testThread) ++offThreadReports;
                statistics.push_back(line);
            });
    }

    // The same cost finder constructed without TryGetInstance's checks, for
    // how a run copes with a K that creation refuses.
    std::unique_ptr<Quorvantine::ICostFinder> ConstructCostFinder(
        const std::string& path, std::uint32_t storesPerCombination) {
        return std::make_unique<Quorvantine::CostFinder>(
            path, storesPerCombination, "US", Quorvantine::BrickLink::CurrencyFromName("US Dollar"),
            std::vector<std::string>{"North America"},
            [this](const Utilities::IStatusUpdate& status) { Record('H', status); },
            [this](const Utilities::IStatusUpdate& status) { Record('L', status); },
            [this](const std::string& line) {
                std::lock_guard<std::mutex> lock(mutex);
                statistics.push_back(line);
            });
    }

    std::vector<std::string> Events() const {
        std::lock_guard<std::mutex> lock(mutex);
        return events;
    }

    // The events of one channel ('H' or 'L').
    std::vector<std::string> Events(char channel) const {
        std::vector<std::string> selected;
        for (const std::string& event : Events()) {
            if (event[0] == channel) selected.push_back(event);
        }
        return selected;
    }

    // How many high-level records and statistic lines came from a thread
    // other than the test's.
    int OffThreadReports() const {
        std::lock_guard<std::mutex> lock(mutex);
        return offThreadReports;
    }

    std::vector<std::string> Statistics() const {
        std::lock_guard<std::mutex> lock(mutex);
        return statistics;
    }

    // The last high-level event, or "" when there is none.
    std::string LastHighLevelEvent() const {
        const std::vector<std::string> high = Events('H');
        return high.empty() ? std::string() : high.back();
    }

    // The "Finding valid combinations ..." announcement, or "" when the run
    // ended before it.
    std::string SearchAnnouncement() const {
        for (const std::string& event : Events('H')) {
            if (event.find("Finding valid combinations of ") != std::string::npos) return event;
        }
        return std::string();
    }

private:
    void Record(char channel, const Utilities::IStatusUpdate& status) {
        const std::string event = Describe(channel, status);
        std::lock_guard<std::mutex> lock(mutex);
        if (channel == 'H' && std::this_thread::get_id() != testThread) ++offThreadReports;
        events.push_back(event);
    }

    // The search's progress reports arrive on its worker threads.
    mutable std::mutex mutex;
    std::vector<std::string> events;
    std::vector<std::string> statistics;
    const std::thread::id testThread = std::this_thread::get_id();
    int offThreadReports = 0;
};

}  // namespace Testing

#endif  // QUORVANTINE_TESTS_COSTFINDER_PIPELINE_FIXTURE_H_
