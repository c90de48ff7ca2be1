// Feeds arbitrary pages to the store page parser. Its results are a record
// (possibly empty) or the expression engine giving up; anything else is a
// fault.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

#include <boost/log/core.hpp>

#include "marketplace/store_information_parser.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const auto parser = [] {
        boost::log::core::get()->set_logging_enabled(false);
        return Quorvantine::BrickLink::IStoreInformationParser::GetInstance();
    }();
    const std::string page(reinterpret_cast<const char*>(data), size);
    try {
        parser->Parse(page);
    } catch (const std::runtime_error&) {  // the expression engine gave up
    }
    return 0;
}
