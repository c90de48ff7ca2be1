// The reading of one HTTP/1.0 reply, apart from any socket.
//
// A ReplyReader is fed the reply's bytes as they arrive, in pieces of any
// size, and takes the status line, the header block and the body in turn.
// It hands out the body's bytes, decoded when the reply is chunked, and
// decides how the reply ends: whole, or failed with the text the download
// reports. Feeding the same bytes in other pieces gives the same body and the
// same end.
//
// What it accepts:
//   - a status line: the bytes before the first "\r\n", which must end within
//     the first 16384 bytes; a version word beginning with "HTTP/", blanks,
//     a decimal status code that fits in 32 bits, and any rest. Only 200 goes
//     on to the headers.
//   - a header block: the bytes after the status line up to the first blank
//     line, which must end within 16384 bytes of the status line; a status
//     line directly followed by the blank line has an empty block. Every
//     header line is a name, a colon and a value; names are matched whole
//     and in any case, values without the blanks around them. A line that
//     begins with a blank (a folded line), or whose name is empty or holds a
//     blank ("Transfer-Encoding : chunked"), fails the reply rather than
//     being read some other way than a peer may read it. A Content-Length
//     must be all digits; several must agree. A Content-Encoding other than
//     identity fails the reply: the reader cannot undo it.
//   - a body: with a Transfer-Encoding header (its name in any case) whose
//     value is "chunked" (any case, blanks around it), the chunked body ends
//     with its last chunk and any trailer lines; the announced length does
//     not apply. Without one, a body with a Content-Length is exactly that
//     many bytes: the reply is Complete once they have come, whatever the
//     peer sends or does next, and later bytes are not read; a body without
//     one runs to the end of the stream. Either way the body bytes are
//     bounded by `maximumBodyBytes`.
//
// Failure texts ("Element not found" and "End of file" are the networking
// library's texts for a full buffer and the end of the stream):
//   "Status line error: Element not found"   no "\r\n" in the first 16384
//                                            bytes
//   "Status line error: End of file"         the stream ended before it
//   "Error: Invalid response"                an unreadable status line
//   "Error downloading " target "; "
//   "Error: Response returned with status code:  \"" code "\""
//                                            any status code but 200 (one
//                                            line: callers put it inside
//                                            their own records)
//   "Headers error: Element not found"       the header block does not end
//                                            within 16384 bytes
//   "Headers error: End of file"             the stream ended inside it
//   "Headers error: folded header line"      a header line beginning with a
//                                            blank
//   "Headers error: malformed header line"   a header line without a colon,
//                                            or with a blank or nothing
//                                            before it
//   "Headers error: Content-Length is not a whole number"
//                                            a Content-Length value that is
//                                            not all digits
//   "Headers error: Content-Length values disagree"
//                                            two Content-Length headers with
//                                            different values
//   "Headers error: unsupported Transfer-Encoding \"" value "\""
//                                            any transfer coding but chunked
//                                            (several headers count as one
//                                            value, joined by ", ")
//   "Headers error: unsupported Content-Encoding \"" value "\""
//                                            any content coding but identity
//                                            (joined likewise)
//   "Content error: body larger than N bytes"
//                                            the body, or its announced
//                                            length, passes the bound N
//   "Content error: body ended after N of M bytes"
//                                            the stream ended N bytes into a
//                                            body announced as M bytes
//   "Content error: malformed chunked body"  a chunk-size line without a
//                                            hexadecimal size, chunk data
//                                            not followed by a line end, or
//                                            a chunk-size line or trailer
//                                            section beyond 16384 bytes
//   "Content error: chunked body ended before its last chunk"
//                                            the stream ended before the
//                                            last chunk and its trailer
#ifndef QUORVANTINE_DOWNLOADER_REPLY_READER_H_
#define QUORVANTINE_DOWNLOADER_REPLY_READER_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace Quorvantine {
namespace FileDownloader {

class ReplyReader {
public:
    // Where the reader stands. Complete and Failed are final: later bytes
    // and ends of the stream change nothing.
    enum class Step { StatusLine, Headers, Body, Complete, Failed };

    // `target` (host "/" path) names the page in the status-code text.
    ReplyReader(std::string target, std::uint64_t maximumBodyBytes);

    // Takes the next `size` bytes of the reply and appends the body bytes
    // among them, decoded, to `body`. Returns the step reached.
    Step Read(const char* data, std::size_t size, std::string& body);

    // The stream has ended: a body that runs to the end of the stream is
    // Complete; anything else before Complete is Failed. Returns the step
    // reached.
    Step EndOfStream();

    Step CurrentStep() const { return step; }

    // The failure text once Failed, else empty.
    const std::string& FailureText() const { return failure; }

    // The announced body length, 0 when none applies (none was announced,
    // or the body is chunked). Never above the body bound.
    std::uint64_t AnnouncedLength() const { return announcedLength; }

    // Body bytes handed out so far.
    std::uint64_t BodyBytes() const { return bodyBytes; }

    // Whether the status line has come whole (readable or not).
    bool StatusLineCame() const { return statusLineCame; }

    // The status line's code once it has been read, else 0.
    std::uint32_t StatusCode() const { return statusCode; }

    // Bytes that came after the end of the reply (a Content-Length body that
    // has all its bytes, a chunked body past its trailer) and were not read.
    std::uint64_t IgnoredBytes() const { return ignoredBytes; }

private:
    // Where a chunked body stands.
    enum class ChunkStep { SizeLine, Data, DataEnd, Trailer };

    // What the header lines say about the body.
    struct HeaderFields {
        std::optional<std::uint64_t> contentLength;
        bool transferEncoded = false;
        std::string transferEncoding;  // the values joined by ", "
        bool contentEncoded = false;
        std::string contentEncoding;  // likewise
    };

    void ReadStatusLine();
    void ReadHeaders();
    // Reads the lines of `block` into `fields`; false once the reply failed.
    bool ReadHeaderFields(const std::string& block, HeaderFields& fields);
    bool TakeContentLength(const std::string& value, HeaderFields& fields);
    // Takes the pending text before `delimiter`, with the delimiter's first
    // `kept` bytes, into `block` and drops the delimiter. False while the
    // delimiter has not arrived; fails the reply ("<part> error: ...") once
    // kBlockLimit bytes have come without it.
    bool TakeBlock(const std::string& delimiter, std::size_t kept, const char* part,
                   std::string& block);
    // Takes body bytes from data[*position] on, advancing *position.
    void ReadBody(const char* data, std::size_t size, std::size_t& position, std::string& body);
    void ReadChunked(const char* data, std::size_t size, std::size_t& position, std::string& body);
    // Appends to `line` up to and including the next "\n". True once the
    // line is whole; fails the reply when it would pass `limit` bytes.
    bool TakeLine(const char* data, std::size_t size, std::size_t& position, std::size_t limit);
    void StartChunk();
    // Hands out the bytes of a body with a Content-Length, up to its length.
    void ReadAnnounced(const char* data, std::size_t size, std::string& body);
    // Hands out `count` body bytes, failing the reply once they pass the
    // bound.
    void TakeBody(const char* data, std::size_t count, std::string& body);
    void Fail(std::string text);
    void FailTooLarge();

    const std::string target;
    const std::uint64_t maximumBodyBytes;
    Step step = Step::StatusLine;
    std::string failure;
    std::string pending;  // status line and header bytes not yet taken
    bool chunked = false;
    bool lengthAnnounced = false;  // the body is exactly announcedLength bytes
    std::uint64_t announcedLength = 0;
    bool statusLineCame = false;
    std::uint32_t statusCode = 0;
    std::uint64_t ignoredBytes = 0;
    std::uint64_t bodyBytes = 0;
    ChunkStep chunkStep = ChunkStep::SizeLine;
    std::string line;              // the chunk-size, data-end or trailer line so far
    std::uint64_t chunkLeft = 0;   // data bytes of the current chunk still to come
    std::size_t trailerBytes = 0;  // trailer bytes so far
};

}  // namespace FileDownloader
}  // namespace Quorvantine

#endif  // QUORVANTINE_DOWNLOADER_REPLY_READER_H_
