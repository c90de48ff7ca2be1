// Feeds arbitrary replies to the downloader's reply reader. The first byte
// chooses the size of the pieces the rest is fed in, the second the body
// bound; the same reply fed whole must give the same body, step and text.
// Any difference, a body beyond the bound, an end that is neither Complete
// nor Failed, a crash or a sanitizer report is a fault.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "downloader/reply_reader.h"

namespace {

using Quorvantine::FileDownloader::ReplyReader;

struct Result {
    std::string body;
    ReplyReader::Step step;
    std::string failure;
};

Result ReadInPieces(const std::string& reply, std::size_t piece, std::uint64_t bound) {
    ReplyReader reader("host/page", bound);
    Result result;
    for (std::size_t start = 0; start < reply.size(); start += piece) {
        const std::size_t size = reply.size() - start < piece ? reply.size() - start : piece;
        reader.Read(reply.data() + start, size, result.body);
    }
    result.step = reader.EndOfStream();
    result.failure = reader.FailureText();
    if (reader.BodyBytes() != result.body.size() || result.body.size() > bound) std::abort();
    if (result.step != ReplyReader::Step::Complete && result.step != ReplyReader::Step::Failed) {
        std::abort();
    }
    if ((result.step == ReplyReader::Step::Failed) == result.failure.empty()) std::abort();
    return result;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) {
        return 0;
    }
    const std::size_t piece = 1 + data[0] % 32;
    const std::uint64_t bound = static_cast<std::uint64_t>(data[1]) << 4;
    const std::string reply(reinterpret_cast<const char*>(data) + 2, size - 2);
    const Result pieces = ReadInPieces(reply, piece, bound);
    const Result whole = ReadInPieces(reply, reply.size() + 1, bound);
    if (pieces.body != whole.body || pieces.step != whole.step || pieces.failure != whole.failure) {
        std::abort();
    }
    return 0;
}
