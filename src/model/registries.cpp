#include "model/registries.h"

#include <stdexcept>
#include <string>

#include "utilities/settings.h"

namespace Quorvantine {
namespace BrickLink {

std::map<std::uint32_t, ColorInformation::ColorData> ColorRegistry;
std::map<std::uint32_t, StoreMetadata> StoreRegistry;

namespace {

// Taken exclusively by the registrations and shared by HoldRegistries.
std::shared_mutex registriesMutex;

// Name() hands out references, so the fixed answers live as long as the
// process.
const std::string kNoColorName = "N/A";
const std::string kUnknownColorName = "[Error retrieving color name]";
const std::string kUnknownStoreName = "[Error retrieving store name]";

// ":" and the port when the service setting is a port number (1 to 65535)
// other than plain HTTP's own 80; nothing for 80 and for a service name.
std::string PortPart(const std::string& service) {
    if (service.empty() || service.size() > 5 ||
        service.find_first_not_of("0123456789") != std::string::npos) {
        return std::string();
    }
    const unsigned long port = std::stoul(service);
    if (port == 0 || port == 80 || port > 65535) {
        return std::string();
    }
    return ":" + std::to_string(port);
}

}  // namespace

const std::string& ColorInformation::Name() const {
    if (colorId == 0) {
        return kNoColorName;
    }
    const auto entry = ColorRegistry.find(colorId);
    return entry != ColorRegistry.end() ? entry->second.name : kUnknownColorName;
}

void RegisterColor(const ColorInformation& color, const std::string& name, std::uint32_t rgbValue) {
    // Assigned in place, so references to an earlier name read the new one.
    const std::unique_lock<std::shared_mutex> registering(registriesMutex);
    ColorInformation::ColorData& data = ColorRegistry[color.colorId];
    data.name = name;
    data.rgbValue = rgbValue;
}

void RegisterStore(std::uint32_t storeId, const std::string& name, const std::string& countryId) {
    const std::unique_lock<std::shared_mutex> registering(registriesMutex);
    StoreMetadata& entry = StoreRegistry[storeId];
    entry.name = name;
    entry.countryId = countryId;
}

std::shared_lock<std::shared_mutex> HoldRegistries() {
    return std::shared_lock<std::shared_mutex>(registriesMutex);
}

const std::string& StoreInformation::Name() const {
    const auto entry = StoreRegistry.find(storeId);
    return entry != StoreRegistry.end() ? entry->second.name : kUnknownStoreName;
}

std::string StoreInformation::Url() const {
    return "http://" + Utilities::Settings::MarketplaceHost() +
           PortPart(Utilities::Settings::MarketplaceService()) +
           "/store.asp?sID=" + std::to_string(storeId);
}

const Quorvantine::BrickLink::Country& StoreInformation::Country() const {
    const auto entry = StoreRegistry.find(storeId);
    if (entry == StoreRegistry.end()) {
        throw std::runtime_error("Unknown country!");
    }
    return CountryFromId(entry->second.countryId);
}

}  // namespace BrickLink
}  // namespace Quorvantine
