// Colour and store registries.
//
// Colours and stores travel through the engine as bare marketplace ids
// (ColorInformation, StoreInformation). What is known about an id lives in two
// process-wide registries that the pipeline fills before the search: colour
// names and RGB values in ColorRegistry, store names and countries in
// StoreRegistry. The accessors of the id classes read the registries, so a
// result can show names long after the pipeline has finished.
//
// Both registries are empty at start-up, only grow or are overwritten, and
// live until process exit; references returned by Name() stay valid (a
// re-registration assigns the new text in place). They are written only on the
// pipeline's thread, through RegisterColor and RegisterStore, before the search
// starts its threads. A thread that reads them while another thread may be
// registering (the results of one cost finder read while another one runs)
// holds HoldRegistries while it reads and copies what it needs.
#ifndef QUORVANTINE_MODEL_REGISTRIES_H_
#define QUORVANTINE_MODEL_REGISTRIES_H_

#include <cstdint>
#include <map>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <vector>

#include "model/reference_tables.h"

namespace Quorvantine {
namespace BrickLink {

// A colour, by the marketplace's colour id; 0 means that no colour is given.
class ColorInformation {
public:
    // What the system knows about one colour.
    struct ColorData {
        std::string name;        // as the marketplace gives it
        std::uint32_t rgbValue;  // 0xRRGGBB
    };

    explicit ColorInformation(std::uint32_t colorId) : colorId(colorId) {}

    // "N/A" for colour 0 (whatever is registered for it), the registered name
    // for a registered colour, else "[Error retrieving color name]".
    const std::string& Name() const;

    std::uint32_t colorId;
};

// One colour as the colour-list parser produces it and the colour cache
// stores it.
struct ColorEntry {
    ColorEntry(const ColorInformation& color, const ColorInformation::ColorData& data)
        : data(data), color(color) {}

    ColorInformation::ColorData data;
    ColorInformation color;
};

// Colour id (ascending) to what is known about it.
extern std::map<std::uint32_t, ColorInformation::ColorData> ColorRegistry;

// Sets the registry entry of `color` to (name, rgbValue), inserting it when
// absent and overwriting both fields when present.
void RegisterColor(const ColorInformation& color, const std::string& name, std::uint32_t rgbValue);

// What the system knows about one store.
struct StoreMetadata {
    std::string name;       // as its page gives it (UTF-8)
    std::string countryId;  // a two-letter id of the country table
};

// Store id (ascending) to what is known about it.
extern std::map<std::uint32_t, StoreMetadata> StoreRegistry;

// Sets the registry entry of `storeId` to (name, countryId), inserting it
// when absent and assigning both fields in place when present.
void RegisterStore(std::uint32_t storeId, const std::string& name, const std::string& countryId);

// A shared hold on both registries: while any is held, RegisterColor and
// RegisterStore wait. A reader on another thread than the registering one
// holds it while it reads a name or a country and copies it, since a
// reference into a registry reads what a later registration assigns.
std::shared_lock<std::shared_mutex> HoldRegistries();

// A store, by the marketplace's store id.
class StoreInformation {
public:
    explicit StoreInformation(std::uint32_t storeId) : storeId(storeId) {}

    std::uint32_t ID() const { return storeId; }

    // The registered name, else "[Error retrieving store name]".
    const std::string& Name() const;

    // The address of the store's page: "http://", the marketplace's web host
    // (Utilities::Settings::MarketplaceHost), ":" and the port when the
    // service setting (Utilities::Settings::MarketplaceService) is a port
    // number other than 80, "/store.asp?sID=" and the id in decimal. Does not
    // consult the registry.
    std::string Url() const;

    // The country table's row of the registered country id.
    // Throws std::runtime_error("Unknown country!") for an unregistered store,
    // and std::invalid_argument("Unknown country ID") when the registered id
    // (an empty one included) is not in the table.
    const Quorvantine::BrickLink::Country& Country() const;

private:
    std::uint32_t storeId;
};

}  // namespace BrickLink
}  // namespace Quorvantine

#endif  // QUORVANTINE_MODEL_REGISTRIES_H_
