#include "large_list.h"

#include <algorithm>
#include <cstdio>
#include <random>
#include <sstream>

namespace Bench {

namespace {

constexpr std::uint32_t kPartNumbers = 50;
constexpr std::uint32_t kStores = 1500;
constexpr std::uint32_t kLargeStoreEvery = 10;
constexpr std::uint32_t kSmallStoreItems = 15;
constexpr std::uint32_t kLargestWanted = 40;
constexpr std::uint32_t kMostLotsPerCell = 3;

// (colour id, RRGGBB, name): each part number is wanted in all four.
struct Colour {
    std::uint32_t id;
    const char* rgb;
    const char* name;
};
constexpr Colour kColours[] = {{1, "FFFFFF", "White"},
                               {5, "C91A09", "Red"},
                               {11, "05131D", "Black"},
                               {86, "A0A5A9", "Light Bluish Gray"}};
constexpr std::uint32_t kColourCount = sizeof kColours / sizeof kColours[0];

// Seven stores in ten in the USA, two in Canada, one in Mexico.
const char* Country(std::uint32_t store) {
    const std::uint32_t tenth = store % 10;
    return tenth < 7 ? "US" : tenth < 9 ? "CA" : "MX";
}

std::string Price(double price) {
    char text[32];
    std::snprintf(text, sizeof text, "%.4f", price);
    return text;
}

// The items one store carries, ascending.
std::vector<std::uint32_t> Carried(std::mt19937& random, bool large, std::uint32_t itemCount) {
    std::vector<std::uint32_t> order(itemCount);
    for (std::uint32_t i = 0; i < itemCount; ++i) order[i] = i;
    std::shuffle(order.begin(), order.end(), random);
    order.resize(large ? itemCount * 4 / 5 : kSmallStoreItems);
    std::sort(order.begin(), order.end());
    return order;
}

}  // namespace

LargeList MakeLargeList() {
    std::mt19937 random(20261231);
    const std::uint32_t itemCount = kPartNumbers * kColourCount;
    LargeList list;
    std::vector<double> basePrice(itemCount);
    for (std::uint32_t i = 0; i < itemCount; ++i) {
        list.wanted.push_back(1 + random() % kLargestWanted);
        basePrice[i] = 0.02 + (random() % 480) / 1000.0;
    }

    // Per item, its lots as catalogue lines, gathered store by store.
    std::vector<std::ostringstream> lots(itemCount);
    std::ostringstream stores;
    for (std::uint32_t s = 0; s < kStores; ++s) {
        const std::uint32_t id = 5000 + 3 * s;
        const bool large = s % kLargeStoreEvery == 4;
        stores << "store " << id << ' ' << Country(s) << ' ' << (large ? "Large" : "Small")
               << " Store " << s << '\n';
        // A store prices every item it carries alike: cheap or dear.
        const double markup = 0.7 + (random() % 80) / 100.0;
        for (const std::uint32_t i : Carried(random, large, itemCount)) {
            const std::uint32_t lotCount = 1 + random() % kMostLotsPerCell;
            for (std::uint32_t l = 0; l < lotCount; ++l) {
                const auto quantity = static_cast<std::uint32_t>(
                    large ? 1 + random() % (list.wanted[i] * 2 / 3 + 1) : 1 + random() % 6);
                const double spread = 0.85 + (random() % 40) / 100.0;
                lots[i] << "new " << id << ' ' << quantity << ' '
                        << Price(basePrice[i] * markup * spread) << '\n';
            }
        }
    }

    std::ostringstream catalogue;
    catalogue << "# A buyer's large list: " << itemCount << " items, " << kStores << " stores.\n";
    for (const Colour& colour : kColours) {
        catalogue << "color " << colour.id << ' ' << colour.rgb << ' ' << colour.name << '\n';
    }
    catalogue << stores.str();
    std::ostringstream wantedList;
    wantedList << "<INVENTORY>\n";
    for (std::uint32_t i = 0; i < itemCount; ++i) {
        const std::string number = std::to_string(30000 + i / kColourCount);
        const std::uint32_t colour = kColours[i % kColourCount].id;
        catalogue << "item P " << number << ' ' << colour << '\n' << lots[i].str();
        wantedList << "<ITEM><ITEMTYPE>P</ITEMTYPE><ITEMID>" << number << "</ITEMID><COLOR>"
                   << colour << "</COLOR><CONDITION>N</CONDITION><MINQTY>" << list.wanted[i]
                   << "</MINQTY></ITEM>\n";
    }
    wantedList << "</INVENTORY>\n";
    list.catalogue = catalogue.str();
    list.wantedList = wantedList.str();
    return list;
}

}  // namespace Bench
