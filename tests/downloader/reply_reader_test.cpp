// The reply reader on its own: every reply is fed whole, one byte at a time
// and in pieces of three bytes, and must give the same body and end each way.
#include "downloader/reply_reader.h"

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace Quorvantine {
namespace FileDownloader {
namespace {

using Step = ReplyReader::Step;

// The bound of these cases' bodies.
constexpr std::uint64_t kBound = 10;

// What one feeding of a reply leaves behind. The reply test compares it field by field with the
// Case of the same reply, except for `announced`, which has a test of its own.
struct Outcome {
    Step afterBytes;  // the step once every byte is fed
    Step atEnd;       // the step after the end of the stream
    // Empty when the reader ended without a failure.
    std::string failure;
    // Read() adds to this string piece by piece, so after a failure it still holds the bytes given
    // out before it.
    std::string body;
    std::uint64_t announced;
};

// Feeds `reply` in pieces of `piece` bytes (all of it at once for 0), then
// ends the stream.
Outcome Feed(const std::string& reply, std::size_t piece) {
    // A fresh reader for each feeding, since a reader keeps its step, its buffered bytes and its
    // failure from one Read() to the next. The name given here reappears in the failure text of
    // the 404 case.
    ReplyReader reader("host/page", kBound);
    Outcome outcome{Step::StatusLine, Step::StatusLine, "", "", 0};
    // For `piece` 0 the step is the reply's whole size, so the loop makes a single pass. An empty
    // reply gets a step of 1 but no pass at all: the reader then sees nothing except the end of
    // the stream.
    const std::size_t step = piece == 0 ? std::max<std::size_t>(reply.size(), 1) : piece;
    for (std::size_t start = 0; start < reply.size(); start += step) {
        // substr() cuts the last piece short where fewer bytes are left: a reply of 8 bytes in
        // pieces of 3 arrives as 3, 3 and 2.
        const std::string part = reply.substr(start, step);
        // The returned step is ignored on purpose of the loop: feeding goes on after Failed or
        // Complete, so in small pieces the cases also check that later bytes alter neither the
        // body nor the failure.
        reader.Read(part.data(), part.size(), outcome.body);
    }
    // Must be read before EndOfStream(), which can move the step on: a body without an announced
    // length is still at Body here and becomes Complete only when the stream ends.
    outcome.afterBytes = reader.CurrentStep();
    outcome.atEnd = reader.EndOfStream();
    outcome.failure = reader.FailureText();
    outcome.announced = reader.AnnouncedLength();
    // Holds for failed replies too: the reader's own count must match what it appended, and `body`
    // started empty.
    EXPECT_EQ(reader.BodyBytes(), outcome.body.size());
    return outcome;
}

// A reply with the result expected of it, whatever the size of the pieces. The rows below fill the
// members by position, so a new member has to go into each row at the same place.
struct Case {
    std::string name;
    std::string reply;
    Step afterBytes;
    Step atEnd;
    std::string failure;  // empty when the reply is whole
    // What has been given out by the end, also when the reply fails: "5\r\nhel" as a cut chunk
    // leaves "hel".
    std::string body;
};

// Stops after the status line, so a case adds its own header lines and the blank line that ends
// them.
const std::string kOk = "HTTP/1.0 200 OK\r\n";
// Already includes the blank line, so a case goes straight on with its first chunk-size line.
const std::string kChunked = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
const std::string kMalformed = "Content error: malformed chunked body";
// The 10 is kBound written out; a change of the bound has to be made here as well, and in the
// bodies that are sized to it. The same text is expected for lengths too big for 64 bits.
const std::string kTooLarge = "Content error: body larger than 10 bytes";
const std::string kChunksCut = "Content error: chunked body ended before its last chunk";

// A status line whose "\r\n" ends at byte `end` of the reply.
std::string StatusLineEndingAt(std::size_t end) {
    // The fixed start has 15 bytes and the line end 2, so for `end` 16384 the padding is 16367
    // letters. `end` must be at least 17, or the unsigned subtraction wraps round.
    const std::string start = "HTTP/1.0 200 OK";
    return start + std::string(end - start.size() - 2, 'k') + "\r\n";
}

const Case kCases[] = {
    {"announced length: complete with its last byte", kOk + "Content-Length: 5\r\n\r\nhello",
     Step::Complete, Step::Complete, "", "hello"},
    {"an empty announced body: complete with the headers", kOk + "Content-Length: 0\r\n\r\n",
     Step::Complete, Step::Complete, "", ""},
    {"no length: the body runs to the end", kOk + "Server: x\r\n\r\nhello", Step::Body,
     Step::Complete, "", "hello"},
    {"bytes after the announced length are not read",
     kOk + "Content-Length: 2\r\n\r\nhello<TR>sID=9", Step::Complete, Step::Complete, "", "he"},
    {"bytes after an empty announced body are not read", kOk + "Content-Length: 0\r\n\r\nhello",
     Step::Complete, Step::Complete, "", ""},
    {"shorter than announced", kOk + "Content-Length: 5\r\n\r\nhel", Step::Body, Step::Failed,
     "Content error: body ended after 3 of 5 bytes", "hel"},
    {"nothing of an announced body", kOk + "Content-Length: 5\r\n\r\n", Step::Body, Step::Failed,
     "Content error: body ended after 0 of 5 bytes", ""},
    {"status 404", "HTTP/1.0 404 Not Found\r\n\r\n", Step::Failed, Step::Failed,
     "Error downloading host/page; Error: Response returned with status code:  \"404\"", ""},
    {"ICY version", "ICY 200 OK\r\n\r\n", Step::Failed, Step::Failed, "Error: Invalid response",
     ""},
    {"version without slash", "HTTP 200 OK\r\n\r\n", Step::Failed, Step::Failed,
     "Error: Invalid response", ""},
    {"code not a number", "HTTP/1.0 OK\r\n\r\n", Step::Failed, Step::Failed,
     "Error: Invalid response", ""},
    {"code beyond 32 bits", "HTTP/1.0 4294967496 OK\r\n\r\n", Step::Failed, Step::Failed,
     "Error: Invalid response", ""},
    {"empty status line", "\r\n\r\n", Step::Failed, Step::Failed, "Error: Invalid response", ""},
    {"nothing at all", "", Step::StatusLine, Step::Failed, "Status line error: End of file", ""},
    {"cut inside the status line", "HTTP/1.0 200", Step::StatusLine, Step::Failed,
     "Status line error: End of file", ""},
    {"status line ending at the buffer's end", StatusLineEndingAt(16384) + "\r\n", Step::Body,
     Step::Complete, "", ""},
    {"status line ending past the buffer", StatusLineEndingAt(16385), Step::Failed, Step::Failed,
     "Status line error: Element not found", ""},
    {"cut inside the headers", kOk + "Content-Length: 5\r\n", Step::Headers, Step::Failed,
     "Headers error: End of file", ""},
    {"no header lines: the body runs to the end", kOk + "\r\nhello", Step::Body, Step::Complete, "",
     "hello"},
    {"no header lines and no body", kOk + "\r\n", Step::Body, Step::Complete, "", ""},
    {"no header lines, a chunked-looking body read as it stands", kOk + "\r\n2\r\nhi", Step::Body,
     Step::Complete, "", "2\r\nhi"},
    {"length in lower case", kOk + "content-length: 5\r\n\r\nhel", Step::Body, Step::Failed,
     "Content error: body ended after 3 of 5 bytes", "hel"},
    {"length in capitals, blanks around the value", kOk + "CONTENT-LENGTH: \t5 \r\n\r\nhel",
     Step::Body, Step::Failed, "Content error: body ended after 3 of 5 bytes", "hel"},
    {"a longer name ending in Content-Length",
     kOk + "X-Original-Content-Length: 99999\r\n\r\nhello", Step::Body, Step::Complete, "",
     "hello"},
    {"Content-Length inside another header's value",
     kOk + "Set-Cookie: a=Content-Length:9\r\n\r\nhello", Step::Body, Step::Complete, "", "hello"},
    {"two equal lengths", kOk + "Content-Length: 2\r\nContent-Length: 2\r\n\r\nhi", Step::Complete,
     Step::Complete, "", "hi"},
    {"two lengths that disagree", kOk + "Content-Length: 2\r\ncontent-length: 3\r\n\r\nhi",
     Step::Failed, Step::Failed, "Headers error: Content-Length values disagree", ""},
    {"a length that is not a number", kOk + "Content-Length: none\r\n\r\nhi", Step::Failed,
     Step::Failed, "Headers error: Content-Length is not a whole number", ""},
    {"a length with text after its digits", kOk + "Content-Length: 2abc\r\n\r\nhi", Step::Failed,
     Step::Failed, "Headers error: Content-Length is not a whole number", ""},
    {"a negative length", kOk + "Content-Length: -5\r\n\r\nhi", Step::Failed, Step::Failed,
     "Headers error: Content-Length is not a whole number", ""},
    {"an empty length", kOk + "Content-Length:\r\n\r\nhi", Step::Failed, Step::Failed,
     "Headers error: Content-Length is not a whole number", ""},
    {"a length list", kOk + "Content-Length: 2, 2\r\n\r\nhi", Step::Failed, Step::Failed,
     "Headers error: Content-Length is not a whole number", ""},
    {"a length beyond 64 bits", kOk + "Content-Length: 123456789012345678901234567890\r\n\r\n",
     Step::Failed, Step::Failed, kTooLarge, ""},
    {"a blank before the colon", kOk + "Transfer-Encoding : chunked\r\n\r\n2\r\nhi\r\n0\r\n\r\n",
     Step::Failed, Step::Failed, "Headers error: malformed header line", ""},
    {"a header line without a colon", kOk + "Server x\r\n\r\nhi", Step::Failed, Step::Failed,
     "Headers error: malformed header line", ""},
    {"a header line without a name", kOk + ": x\r\n\r\nhi", Step::Failed, Step::Failed,
     "Headers error: malformed header line", ""},
    {"a folded header line", kOk + "Content-Length: 2\r\n 3\r\n\r\nhi", Step::Failed, Step::Failed,
     "Headers error: folded header line", ""},
    {"a folded line with a tab", kOk + "Server: x\r\n\tTransfer-Encoding: chunked\r\n\r\nhi",
     Step::Failed, Step::Failed, "Headers error: folded header line", ""},
    {"a gzip body", kOk + "Content-Encoding: gzip\r\n\r\n\x1f\x8b", Step::Failed, Step::Failed,
     "Headers error: unsupported Content-Encoding \"gzip\"", ""},
    {"content codings over several headers",
     kOk + "content-encoding: identity\r\nContent-Encoding: br\r\n\r\n", Step::Failed, Step::Failed,
     "Headers error: unsupported Content-Encoding \"identity, br\"", ""},
    {"the identity coding", kOk + "Content-Encoding:  Identity \r\n\r\nhi", Step::Body,
     Step::Complete, "", "hi"},
    {"header block past the buffer", kOk + "X: " + std::string(16384, 'h') + "\r\n\r\n",
     Step::Failed, Step::Failed, "Headers error: Element not found", ""},
    {"body at the bound", kOk + "Server: x\r\n\r\n0123456789", Step::Body, Step::Complete, "",
     "0123456789"},
    {"body past the bound", kOk + "Server: x\r\n\r\n0123456789A", Step::Failed, Step::Failed,
     kTooLarge, "0123456789"},
    {"announced length past the bound", kOk + "Content-Length: 11\r\n\r\n0123", Step::Failed,
     Step::Failed, kTooLarge, ""},
    {"chunked, a boundary inside a number, an extension and a trailer",
     kChunked + "7\r\nprice 0\r\n3;name=value\r\n.15\r\n0\r\nX-Trailer: 1\r\n\r\n", Step::Complete,
     Step::Complete, "", "price 0.15"},
    {"chunked in other spellings, bare line feeds, upper-case hex",
     kOk + "transfer-encoding:  Chunked \r\n\r\nA\n0123456789\n0\n\n", Step::Complete,
     Step::Complete, "", "0123456789"},
    {"chunked overrides the announced length",
     kOk + "Content-Length: 9\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nhi\r\n0\r\n\r\n",
     Step::Complete, Step::Complete, "", "hi"},
    {"bytes after the last chunk are not read", kChunked + "2\r\nhi\r\n0\r\n\r\ngarbage",
     Step::Complete, Step::Complete, "", "hi"},
    {"chunked cut inside the data", kChunked + "5\r\nhel", Step::Body, Step::Failed, kChunksCut,
     "hel"},
    {"chunked cut before the last chunk", kChunked + "2\r\nhi\r\n", Step::Body, Step::Failed,
     kChunksCut, "hi"},
    {"chunked cut inside the trailer", kChunked + "2\r\nhi\r\n0\r\n", Step::Body, Step::Failed,
     kChunksCut, "hi"},
    {"chunk size not hexadecimal", kChunked + "zz\r\nhi\r\n0\r\n\r\n", Step::Failed, Step::Failed,
     kMalformed, ""},
    {"chunk size followed by other text", kChunked + "2x\r\nhi\r\n0\r\n\r\n", Step::Failed,
     Step::Failed, kMalformed, ""},
    {"chunk data longer than its size", kChunked + "2\r\nhiX\r\n0\r\n\r\n", Step::Failed,
     Step::Failed, kMalformed, "hi"},
    {"chunk-size line past the bound", kChunked + "2;" + std::string(16384, 'e') + "\r\n",
     Step::Failed, Step::Failed, kMalformed, ""},
    {"trailer section past the bound",
     kChunked + "0\r\n" + std::string(10000, 't') + "\r\n" + std::string(10000, 't') + "\r\n\r\n",
     Step::Failed, Step::Failed, kMalformed, ""},
    {"chunks together past the bound", kChunked + "6\r\n012345\r\n5\r\n6789A\r\n0\r\n\r\n",
     Step::Failed, Step::Failed, kTooLarge, "012345"},
    {"chunk size beyond 64 bits", kChunked + "fffffffffffffffffffff\r\n", Step::Failed,
     Step::Failed, kTooLarge, ""},
    {"another transfer coding", kOk + "Transfer-Encoding: gzip\r\n\r\nxyz", Step::Failed,
     Step::Failed, "Headers error: unsupported Transfer-Encoding \"gzip\"", ""},
    {"codings over several headers",
     kOk + "Transfer-Encoding: gzip\r\nTRANSFER-ENCODING:chunked\r\n\r\n", Step::Failed,
     Step::Failed, "Headers error: unsupported Transfer-Encoding \"gzip, chunked\"", ""},
    {"an empty transfer coding", kOk + "Transfer-Encoding:\r\n\r\n", Step::Failed, Step::Failed,
     "Headers error: unsupported Transfer-Encoding \"\"", ""},
};

// Runs each case three times. The expected values do not depend on the piece size, so a difference
// between the runs points at state that is lost or misread where two pieces meet.
TEST(ReplyReaderTest, GivesTheSameBodyAndEndInAnyPieces) {
    for (const Case& c : kCases) {
        // 0 feeds the reply whole, 1 puts a break between any two bytes, such as inside "\r\n" or
        // a chunk size, and 3 gives pieces that can hold the end of one element and the start of
        // the next.
        for (const std::size_t piece : {std::size_t(0), std::size_t(1), std::size_t(3)}) {
            // The checks below are shared by all the runs, so the trace is what names the failing
            // one, as in "status 404, pieces of 1".
            SCOPED_TRACE(c.name + ", pieces of " + std::to_string(piece));
            const Outcome outcome = Feed(c.reply, piece);
            // These checks don't stop the test, so one run can report a wrong step together with
            // the failure text and body that go with it.
            EXPECT_EQ(outcome.afterBytes, c.afterBytes);
            EXPECT_EQ(outcome.atEnd, c.atEnd);
            EXPECT_EQ(outcome.failure, c.failure);
            EXPECT_EQ(outcome.body, c.body);
        }
    }
}

// The announced length has to be 0 when the body is chunked, even though a Content-Length header
// was sent, because the chunks then decide where the body ends.
TEST(ReplyReaderTest, AnnouncesTheLengthOnlyForAnUnchunkedBody) {
    EXPECT_EQ(Feed(kOk + "Content-Length: 5\r\n\r\nhello", 0).announced, 5u);
    // The reply stops right after its headers. That it counts as cut does not matter here, as only
    // the announced length is looked at.
    EXPECT_EQ(Feed(kOk + "Content-Length: 5\r\nTransfer-Encoding: chunked\r\n\r\n", 0).announced,
              0u);
}

TEST(ReplyReaderTest, CountsTheBytesAfterItsEnd) {
    const struct {
        std::string reply;
        std::string body;
        std::uint64_t ignored;
    } cases[] = {
        {kOk + "Content-Length: 2\r\n\r\nhi" + std::string(7, 'x'), "hi", 7},
        {kOk + "Content-Length: 0\r\n\r\n" + std::string(5, 'x'), "", 5},
        {kChunked + "2\r\nhi\r\n0\r\n\r\nxyz", "hi", 3},
    };
    for (const auto& c : cases) {
        for (const std::size_t piece : {c.reply.size(), std::size_t(1), std::size_t(3)}) {
            SCOPED_TRACE(c.reply + ", pieces of " + std::to_string(piece));
            ReplyReader reader("host/page", kBound);
            std::string body;
            for (std::size_t start = 0; start < c.reply.size(); start += piece) {
                const std::string part = c.reply.substr(start, piece);
                reader.Read(part.data(), part.size(), body);
            }
            EXPECT_EQ(body, c.body);
            EXPECT_EQ(reader.IgnoredBytes(), c.ignored);
        }
    }
}

// Once the reader has ended, both Read() and EndOfStream() must go on returning the same step.
TEST(ReplyReaderTest, IgnoresBytesAfterItsEnd) {
    ReplyReader reader("host/page", kBound);
    std::string body;
    // Without a length or chunks, only the end of the stream can complete this body, so the bytes
    // fed later come after an end that EndOfStream() itself brought about.
    const std::string reply = kOk + "Server: x\r\n\r\nhi";
    reader.Read(reply.data(), reply.size(), body);
    EXPECT_EQ(reader.EndOfStream(), Step::Complete);
    // Had the reader still been at Body, these four bytes would have made the body "himore".
    EXPECT_EQ(reader.Read("more", 4, body), Step::Complete);
    EXPECT_EQ(reader.EndOfStream(), Step::Complete);
    EXPECT_EQ(body, "hi");
}

}  // namespace
}  // namespace FileDownloader
}  // namespace Quorvantine
