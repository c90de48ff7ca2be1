// Feeds arbitrary pages to the price-guide parser. Its results are two set or
// two empty pointers, or a conversion error, or the expression engine giving
// up; anything else (a crash, another exception, a sanitizer report) is a
// fault.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include <boost/log/core.hpp>

#include "marketplace/price_guide_parser.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const auto parser = [] {
        boost::log::core::get()->set_logging_enabled(false);
        return Quorvantine::BrickLink::IPriceGuideParser::GetInstance();
    }();
    // The first byte chooses the filter, so both paths are explored.
    const bool filter = size > 0 && (data[0] & 1);
    const std::string page(reinterpret_cast<const char*>(data), size);
    try {
        const auto guides = parser->Parse(page, filter);
        if (static_cast<bool>(guides.first) != static_cast<bool>(guides.second)) std::abort();
    } catch (const std::invalid_argument&) {
    } catch (const std::out_of_range&) {
    } catch (const std::runtime_error&) {  // the expression engine gave up
    }
    return 0;
}
