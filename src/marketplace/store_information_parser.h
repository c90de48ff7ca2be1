// The store page parser.
//
// Reads a store's name and country id from its page on the marketplace: the
// name is the page title's text before " - " and the marketplace's domain
// name (Utilities::Settings::MarketplaceDomain, whose dot matches any
// character); the country id is the "&c=" value of the first link line after
// the title that carries "uID=", "&c=" and "&cn=" in that order. The title
// tag is matched in capitals only. The expression is built for each page
// from the domain setting.
//
// The parser holds no state. It is called from one thread at a time.
#ifndef QUORVANTINE_MARKETPLACE_STORE_INFORMATION_PARSER_H_
#define QUORVANTINE_MARKETPLACE_STORE_INFORMATION_PARSER_H_

#include <memory>
#include <string>

#include "model/registries.h"

namespace Quorvantine {
namespace BrickLink {

class IStoreInformationParser {
public:
    virtual ~IStoreInformationParser() = default;

    // Returns a new StoreInformationParser.
    static std::unique_ptr<IStoreInformationParser> GetInstance();

    // The store's name and country id as PageText makes them from the page's
    // texts; both empty when the page does not match (not an error).
    // Throws the expression engine's std::runtime_error when it gives up on
    // the page.
    virtual StoreMetadata Parse(const std::string& page) = 0;
};

class StoreInformationParser : public IStoreInformationParser {
public:
    StoreMetadata Parse(const std::string& page) override;
};

}  // namespace BrickLink
}  // namespace Quorvantine

#endif  // QUORVANTINE_MARKETPLACE_STORE_INFORMATION_PARSER_H_
