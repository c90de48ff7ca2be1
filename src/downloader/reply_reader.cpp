#include "downloader/reply_reader.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <limits>
#include <utility>

#include <boost/asio/error.hpp>

namespace Quorvantine {
namespace FileDownloader {
namespace {

// The bound on the status line, the header block, a chunk-size line and a
// trailer section: the size of the downloader's former receive buffer.
constexpr std::size_t kBlockLimit = 16384;

const char kMalformedChunks[] = "Content error: malformed chunked body";

// Where a Content-Length beyond every body bound stops counting.
constexpr std::uint64_t kSaturatedLength = std::numeric_limits<std::uint64_t>::max() / 2;

// The networking library's texts, so that a reply fails as a socket read
// would have.
std::string NotFoundText() {
    return boost::asio::error::make_error_code(boost::asio::error::not_found).message();
}

std::string EndOfFileText() {
    return boost::asio::error::make_error_code(boost::asio::error::eof).message();
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string Trimmed(const std::string& text) {
    const std::size_t start = text.find_first_not_of(" \t");
    // Text that is empty or all blanks must leave here: substr throws when its start is npos.
    if (start == std::string::npos) {
        return std::string();
    }
    return text.substr(start, text.find_last_not_of(" \t") - start + 1);
}

// The lambda takes unsigned char because std::tolower is undefined for the negative values a plain
// char can hold.
std::string Lowered(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// The status code of a status line, or false when the line has no version
// word beginning with "HTTP/" followed by blanks and a decimal code that
// fits in 32 bits.
bool ReadStatusCode(const std::string& line, std::uint32_t& code) {
    std::size_t position = 0;
    while (position < line.size() && IsBlank(line[position])) {
        ++position;
    }
    const std::size_t versionStart = position;
    while (position < line.size() && !IsBlank(line[position])) {
        ++position;
    }
    if (position - versionStart < 5 || line.compare(versionStart, 5, "HTTP/") != 0) {
        return false;
    }
    while (position < line.size() && IsBlank(line[position])) {
        ++position;
    }
    std::uint64_t value = 0;
    const std::size_t digitsStart = position;
    while (position < line.size() && std::isdigit(static_cast<unsigned char>(line[position]))) {
        value = value * 10 + static_cast<std::uint64_t>(line[position] - '0');
        if (value > std::numeric_limits<std::uint32_t>::max()) {
            return false;
        }
        ++position;
    }
    code = static_cast<std::uint32_t>(value);
    return position > digitsStart;
}

// A line without its "\n" and the "\r" before it.
std::string WithoutLineEnd(std::string line) {
    if (!line.empty() && line.back() == '\n') {
        line.pop_back();
    }
    if (!line.empty() && line.back() == '\r') {
        line.pop_back();
    }
    return line;
}

// Returns -1 for anything but a hexadecimal digit, which is how StartChunk finds the end of a
// chunk size.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

ReplyReader::ReplyReader(std::string target, std::uint64_t maximumBodyBytes)
    : target(std::move(target)), maximumBodyBytes(maximumBodyBytes) {}

ReplyReader::Step ReplyReader::Read(const char* data, std::size_t size, std::string& body) {
    if (step == Step::Complete) {
        ignoredBytes += size;
        return step;
    }
    if (step == Step::Body) {
        std::size_t position = 0;
        ReadBody(data, size, position, body);
        return step;
    }
    if (step != Step::StatusLine && step != Step::Headers) {
        return step;
    }
    pending.append(data, size);
    if (step == Step::StatusLine) {
        ReadStatusLine();
    }
    if (step == Step::Headers) {
        ReadHeaders();
    }
    if (step == Step::Body) {
        // Body bytes that came with the header block.
        const std::string rest = std::move(pending);
        pending.clear();
        std::size_t position = 0;
        ReadBody(rest.data(), rest.size(), position, body);
    } else if (step == Step::Complete) {
        // After the headers of an empty announced body.
        ignoredBytes += pending.size();
        pending.clear();
    }
    return step;
}

ReplyReader::Step ReplyReader::EndOfStream() {
    switch (step) {
        case Step::StatusLine:
            Fail("Status line error: " + EndOfFileText());
            break;
        case Step::Headers:
            Fail("Headers error: " + EndOfFileText());
            break;
        case Step::Body:
            if (chunked) {
                Fail("Content error: chunked body ended before its last chunk");
            } else if (lengthAnnounced) {
                Fail("Content error: body ended after " + std::to_string(bodyBytes) + " of " +
                     std::to_string(announcedLength) + " bytes");
            } else {
                step = Step::Complete;
            }
            break;
        case Step::Complete:
        case Step::Failed:
            break;
    }
    return step;
}

bool ReplyReader::TakeBlock(const std::string& delimiter, std::size_t kept, const char* part,
                            std::string& block) {
    const std::size_t end = pending.find(delimiter);
    // The delimiter itself counts towards the limit: a "\r\n" at offset 16382 ends at byte 16384
    // and is accepted, one at 16383 is treated as not found. Judging by offset rather than by how
    // much has arrived keeps the result independent of the piece sizes.
    if (end == std::string::npos || end + delimiter.size() > kBlockLimit) {
        if (pending.size() >= kBlockLimit) {
            Fail(std::string(part) + " error: " + NotFoundText());
        }
        return false;
    }
    block = pending.substr(0, end + kept);
    pending.erase(0, end + delimiter.size());
    return true;
}

void ReplyReader::ReadStatusLine() {
    std::string statusLine;
    if (!TakeBlock("\r\n", 0, "Status line", statusLine)) return;
    statusLineCame = true;
    std::uint32_t code = 0;
    if (!ReadStatusCode(statusLine, code)) {
        Fail("Error: Invalid response");
        return;
    }
    statusCode = code;
    if (code != 200) {
        Fail("Error downloading " + target + "; Error: Response returned with status code:  \"" +
             std::to_string(code) + "\"");
    } else {
        step = Step::Headers;
    }
}

void ReplyReader::ReadHeaders() {
    // Every header line with its "\r\n"; the body follows the blank line,
    // which may directly follow the status line.
    std::string block;
    if (pending.size() < 2 && std::string("\r\n").compare(0, pending.size(), pending) == 0) {
        return;  // the blank line may be on its way
    }
    if (pending.compare(0, 2, "\r\n") == 0) {
        pending.erase(0, 2);
    } else if (!TakeBlock("\r\n\r\n", 2, "Headers", block)) {
        return;
    }
    HeaderFields fields;
    if (!ReadHeaderFields(block, fields)) return;
    if (fields.transferEncoded) {
        if (Lowered(fields.transferEncoding) != "chunked") {
            Fail("Headers error: unsupported Transfer-Encoding \"" + fields.transferEncoding +
                 "\"");
            return;
        }
        chunked = true;
    }
    if (fields.contentEncoded && Lowered(fields.contentEncoding) != "identity") {
        Fail("Headers error: unsupported Content-Encoding \"" + fields.contentEncoding + "\"");
        return;
    }
    if (!chunked && fields.contentLength) {
        if (*fields.contentLength > maximumBodyBytes) {
            FailTooLarge();
            return;
        }
        announcedLength = *fields.contentLength;
        lengthAnnounced = true;
    }
    step = lengthAnnounced && announcedLength == 0 ? Step::Complete : Step::Body;
}

bool ReplyReader::ReadHeaderFields(const std::string& block, HeaderFields& fields) {
    std::size_t lineStart = 0;
    while (lineStart < block.size()) {
        // Lines are split at "\n" alone, so a bare "\n" inside the block also ends a line. An
        // empty line produced that way has no colon and fails as malformed.
        std::size_t lineEnd = block.find('\n', lineStart);
        if (lineEnd == std::string::npos) {
            lineEnd = block.size();
        }
        const std::string line = WithoutLineEnd(block.substr(lineStart, lineEnd - lineStart + 1));
        lineStart = lineEnd + 1;
        if (!line.empty() && IsBlank(line[0])) {
            // A continuation of the line before: its value would be read
            // without the part folded onto this line.
            Fail("Headers error: folded header line");
            return false;
        }
        const std::size_t colon = line.find(':');
        // A missing blank gives npos, which is never below `colon`. "Host: a b" passes (colon at
        // 4, first blank at 5); "Content Length: 5" fails (blank at 7, colon at 14).
        if (colon == 0 || colon == std::string::npos || line.find_first_of(" \t") < colon) {
            // "Transfer-Encoding : chunked" names no field this reader knows,
            // yet a peer may read it as one.
            Fail("Headers error: malformed header line");
            return false;
        }
        const std::string name = Lowered(line.substr(0, colon));
        const std::string value = Trimmed(line.substr(colon + 1));
        if (name == "transfer-encoding") {
            // The flag is set after the join, so only the second and later values get the ", "
            // before them.
            fields.transferEncoding += (fields.transferEncoded ? ", " : "") + value;
            fields.transferEncoded = true;
        } else if (name == "content-encoding") {
            fields.contentEncoding += (fields.contentEncoded ? ", " : "") + value;
            fields.contentEncoded = true;
        } else if (name == "content-length" && !TakeContentLength(value, fields)) {
            return false;
        }
    }
    return true;
}

bool ReplyReader::TakeContentLength(const std::string& value, HeaderFields& fields) {
    // Signs and lists are refused as well: "+5", "-1" and "5, 5" all fail.
    if (value.empty() || value.find_first_not_of("0123456789") != std::string::npos) {
        Fail("Headers error: Content-Length is not a whole number");
        return false;
    }
    // Beyond any bound the value saturates: a body that long is too large
    // whatever its exact length.
    std::uint64_t length = 0;
    for (const char digit : value) {
        // This product may wrap, but only when `length` is above a tenth of the saturation value,
        // and then the first test below discards it. Once saturated, `length` stays so for the
        // remaining digits.
        const std::uint64_t next = length * 10 + static_cast<std::uint64_t>(digit - '0');
        length =
            length > kSaturatedLength / 10 || next > kSaturatedLength ? kSaturatedLength : next;
    }
    // Numbers are compared, not text: "7" and "007" agree, and so do two different values that
    // both saturate.
    if (fields.contentLength && *fields.contentLength != length) {
        Fail("Headers error: Content-Length values disagree");
        return false;
    }
    fields.contentLength = length;
    return true;
}

void ReplyReader::ReadBody(const char* data, std::size_t size, std::size_t& position,
                           std::string& body) {
    if (chunked) {
        ReadChunked(data, size, position, body);
    } else if (lengthAnnounced) {
        ReadAnnounced(data + position, size - position, body);
    } else {
        TakeBody(data + position, size - position, body);
    }
    position = size;
}

void ReplyReader::ReadAnnounced(const char* data, std::size_t size, std::string& body) {
    const std::size_t count =
        static_cast<std::size_t>(std::min<std::uint64_t>(announcedLength - bodyBytes, size));
    TakeBody(data, count, body);
    ignoredBytes += size - count;
    if (bodyBytes == announcedLength) {
        step = Step::Complete;
    }
}

void ReplyReader::ReadChunked(const char* data, std::size_t size, std::size_t& position,
                              std::string& body) {
    while (position < size && step == Step::Body) {
        switch (chunkStep) {
            case ChunkStep::SizeLine:
                if (TakeLine(data, size, position, kBlockLimit)) {
                    StartChunk();
                }
                break;
            case ChunkStep::Data: {
                const std::size_t count =
                    static_cast<std::size_t>(std::min<std::uint64_t>(chunkLeft, size - position));
                TakeBody(data + position, count, body);
                position += count;
                chunkLeft -= count;
                if (chunkLeft == 0) {
                    chunkStep = ChunkStep::DataEnd;
                }
                break;
            }
            case ChunkStep::DataEnd:
                if (TakeLine(data, size, position, kBlockLimit)) {
                    if (!WithoutLineEnd(line).empty()) {
                        Fail(kMalformedChunks);
                        break;
                    }
                    line.clear();
                    chunkStep = ChunkStep::SizeLine;
                }
                break;
            case ChunkStep::Trailer:
                if (TakeLine(data, size, position, kBlockLimit - trailerBytes)) {
                    trailerBytes += line.size();
                    if (WithoutLineEnd(line).empty()) {
                        step = Step::Complete;
                    }
                    line.clear();
                }
                break;
        }
    }
    if (step == Step::Complete) {
        ignoredBytes += size - position;
    }
}

bool ReplyReader::TakeLine(const char* data, std::size_t size, std::size_t& position,
                           std::size_t limit) {
    const char* start = data + position;
    const char* newline = static_cast<const char*>(std::memchr(start, '\n', size - position));
    const std::size_t count =
        newline != nullptr ? static_cast<std::size_t>(newline - start) + 1 : size - position;
    // Checked before appending, so `line` never grows past the limit even when no "\n" ever comes.
    // An unfinished line stays in `line` for the next call, so callers must clear it once they
    // have used a whole one.
    if (line.size() + count > limit) {
        Fail(kMalformedChunks);
        return false;
    }
    line.append(start, count);
    position += count;
    return newline != nullptr;
}

void ReplyReader::StartChunk() {
    const std::string sizeLine = WithoutLineEnd(line);
    line.clear();
    std::size_t position = 0;
    std::uint64_t chunkSize = 0;
    bool beyondBound = false;
    while (position < sizeLine.size() && HexDigit(sizeLine[position]) >= 0) {
        // Past the bound the size stops growing, but the remaining digits are still skipped so
        // that the syntax check below sees what follows them. With a bound below 2^60 the
        // multiplication cannot wrap. "1A" gives 1 * 16 + 10 = 26.
        if (!beyondBound) {
            chunkSize = chunkSize * 16 + static_cast<std::uint64_t>(HexDigit(sizeLine[position]));
            beyondBound = chunkSize > maximumBodyBytes;
        }
        ++position;
    }
    // Chunk extensions (";name=value") are allowed and ignored.
    if (position == 0 ||
        (position < sizeLine.size() && sizeLine[position] != ';' && !IsBlank(sizeLine[position]))) {
        Fail(kMalformedChunks);
        return;
    }
    // `bodyBytes` never exceeds the bound, so the subtraction cannot wrap. With a bound of 100 and
    // 60 bytes handed out, a chunk of "29" (41 bytes) fails here, before any of its data is taken.
    if (beyondBound || chunkSize > maximumBodyBytes - bodyBytes) {
        FailTooLarge();
        return;
    }
    if (chunkSize == 0) {
        chunkStep = ChunkStep::Trailer;
        return;
    }
    chunkLeft = chunkSize;
    chunkStep = ChunkStep::Data;
}

void ReplyReader::TakeBody(const char* data, std::size_t count, std::string& body) {
    // Bytes up to the bound are still handed out before the failure: with a bound of 100 and 98
    // bytes taken, 5 more append 2 and then fail. A body that fills the bound exactly does not
    // fail.
    const std::uint64_t room = maximumBodyBytes - bodyBytes;
    const std::size_t taken = static_cast<std::size_t>(std::min<std::uint64_t>(count, room));
    body.append(data, taken);
    bodyBytes += taken;
    if (taken < count) {
        FailTooLarge();
    }
}

// Does not unwind the caller, which must return or leave its loop by itself after calling this.
void ReplyReader::Fail(std::string text) {
    failure = std::move(text);
    step = Step::Failed;
}

void ReplyReader::FailTooLarge() {
    Fail("Content error: body larger than " + std::to_string(maximumBodyBytes) + " bytes");
}

}  // namespace FileDownloader
}  // namespace Quorvantine
