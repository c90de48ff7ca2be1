// Captures the records written on the global Boost.Log logger while it
// lives, so that a test can check which records a component writes. Adding a sink
// silences the default console output for that time.
#ifndef QUORVANTINE_TESTS_COMBINATIONS_LOG_CAPTURE_H_
#define QUORVANTINE_TESTS_COMBINATIONS_LOG_CAPTURE_H_

#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <boost/log/core.hpp>
#include <boost/log/expressions/message.hpp>
#include <boost/log/sinks/basic_sink_backend.hpp>
#include <boost/log/sinks/sync_frontend.hpp>
#include <boost/log/trivial.hpp>
#include <boost/make_shared.hpp>

namespace Testing {

class LogCapture {
public:
    using Record = std::pair<boost::log::trivial::severity_level, std::string>;

    LogCapture()
        : backend(boost::make_shared<Backend>()),
          sink(boost::make_shared<boost::log::sinks::synchronous_sink<Backend>>(backend)) {
        boost::log::core::get()->add_sink(sink);
    }
    ~LogCapture() {
        boost::log::core::get()->remove_sink(sink);
        sink->flush();
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<Record> Records() const {
        std::lock_guard<std::mutex> lock(backend->mutex);
        return backend->records;
    }

    // How many records of this severity carry exactly this message.
    int Count(boost::log::trivial::severity_level severity, const std::string& message) const {
        int count = 0;
        for (const Record& record : Records()) {
            if (record.first == severity && record.second == message) ++count;
        }
        return count;
    }

private:
    struct Backend : boost::log::sinks::basic_sink_backend<boost::log::sinks::concurrent_feeding> {
        void consume(const boost::log::record_view& view) {
            const auto severity = view[boost::log::trivial::severity];
            const auto message = view[boost::log::expressions::smessage];
            std::lock_guard<std::mutex> lock(mutex);
            records.emplace_back(severity ? *severity : boost::log::trivial::trace,
                                 message ? *message : std::string());
        }
        mutable std::mutex mutex;
        std::vector<Record> records;
    };

    boost::shared_ptr<Backend> backend;
    boost::shared_ptr<boost::log::sinks::synchronous_sink<Backend>> sink;
};

}  // namespace Testing

#endif  // QUORVANTINE_TESTS_COMBINATIONS_LOG_CAPTURE_H_
