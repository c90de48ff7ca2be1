// Feeds arbitrary files to the wanted-list reader. Its results are a list or
// null; anything else (an exception among them) is a fault, and so is a
// report whose entries are not the list's items and those it left out. The
// reader takes a path, so each input is written to one temporary file first.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include <boost/log/core.hpp>

#include "wantedlist/xml_parser.h"

namespace {

struct TemporaryFile {
    TemporaryFile() {
        char pattern[] = "/tmp/xml-parser-fuzzer-XXXXXX";
        descriptor = mkstemp(pattern);
        if (descriptor < 0) std::abort();
        path = pattern;
    }
    ~TemporaryFile() {
        close(descriptor);
        unlink(path.c_str());
    }
    void Write(const std::uint8_t* data, std::size_t size) {
        if (ftruncate(descriptor, 0) != 0) std::abort();
        std::size_t written = 0;
        while (written < size) {
            const ssize_t n = pwrite(descriptor, data + written, size - written, written);
            if (n <= 0) std::abort();
            written += static_cast<std::size_t>(n);
        }
    }
    int descriptor;
    std::string path;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const auto parser = [] {
        boost::log::core::get()->set_logging_enabled(false);
        return Quorvantine::BrickStore::IXmlParser::GetInstance();
    }();
    static TemporaryFile file;
    file.Write(data, size);
    Quorvantine::BrickStore::ReadReport report;
    const auto items = parser->Parse(file.path.c_str(), report);
    if (items && items->size() + report.leftOut.size() != report.entries) std::abort();
    return 0;
}
