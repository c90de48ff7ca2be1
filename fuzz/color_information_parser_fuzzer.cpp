// Feeds arbitrary pages to the colour-list parser. Its results are a list,
// a conversion error or the expression engine giving up; anything else is a
// fault.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

#include <boost/log/core.hpp>

#include "marketplace/color_information_parser.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const auto parser = [] {
        boost::log::core::get()->set_logging_enabled(false);
        return Quorvantine::BrickLink::IColorInformationParser::GetInstance();
    }();
    const std::string page(reinterpret_cast<const char*>(data), size);
    try {
        parser->Parse(page);
    } catch (const std::invalid_argument&) {
    } catch (const std::out_of_range&) {
    } catch (const std::runtime_error&) {  // the expression engine gave up
    }
    return 0;
}
