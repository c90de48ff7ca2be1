#include "progress_display.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace FindCheapest {
namespace {

// The announced positions of the steps that report counted progress.
constexpr int kPriceGuideStep = 2;
constexpr int kStoreMetadataStep = 4;
constexpr int kSearchStep = 7;

constexpr int kBarWidth = 20;

// The least time between two redrawn progress reports.
constexpr std::chrono::milliseconds kRedrawInterval(100);

// The number written in `text` with its digit grouping removed, such as
// 1234 from "Retrieving metadata for 1,234 stores...".
std::uint64_t NumberIn(const std::string& text) {
    // Digits from the whole text run together, so the message must hold a single number: "3 of 40"
    // would give 340. Without digits the result is 0.
    std::uint64_t number = 0;
    for (char c : text) {
        if (c >= '0' && c <= '9') {
            number = number * 10 + static_cast<std::uint64_t>(c - '0');
        }
    }
    return number;
}

std::string Percent(double fraction) {
    // The clamp also turns a NaN into 0, because std::max keeps its first argument when the
    // comparison is false. The cast below rounds down, so 0.999 shows 99%.
    const double clamped = std::min(1.0, std::max(0.0, fraction));
    return std::to_string(static_cast<int>(clamped * 100.0)) + "%";
}

std::string Bar(double fraction) {
    // Without the clamp, a fraction above 1 would make the count of dashes negative, and its cast
    // to std::size_t huge.
    const double clamped = std::min(1.0, std::max(0.0, fraction));
    const int filled = static_cast<int>(clamped * kBarWidth);
    return "[" + std::string(static_cast<std::size_t>(filled), '#') +
           std::string(static_cast<std::size_t>(kBarWidth - filled), '-') + "]";
}

// The first `columns` characters of a UTF-8 text (a character being a byte
// that does not continue another one).
std::string Truncated(const std::string& text, std::size_t columns) {
    std::size_t characters = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool continues = (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80;
        // The count is compared before it is incremented, so the cut falls at the start of the
        // first character that does not fit, never inside one. With 2 columns, "aéb" is cut at
        // byte 3.
        if (!continues && characters++ == columns) {
            return text.substr(0, i);
        }
    }
    return text;
}

}  // namespace

ProgressDisplay::ProgressDisplay(std::ostream& out, std::size_t terminalColumns, Clock now)
    : out(out), terminalColumns(terminalColumns), now(std::move(now)) {}

void ProgressDisplay::HighLevel(const Utilities::IStatusUpdate& status) {
    std::lock_guard<std::mutex> lock(mutex);
    if (status.Error()) {
        failed = true;
        errorMessage = status.Message();
        position = -1;
        ClearLine();
        return;
    }
    if (status.Complete()) {
        position = -1;
        ClearLine();
        return;
    }
    if (!status.HasMessage()) {
        return;
    }
    position = static_cast<int>(std::lround(status.PercentComplete() * 10.0));
    // Below any real tenth, so the first counted report of the step is printed even at fraction 0.
    lastTenth = -1;
    reports = 0;
    if (position == kStoreMetadataStep) {
        storeCount = NumberIn(status.Message());
    }
    Show(status.Message());
}

void ProgressDisplay::LowLevel(const Utilities::IStatusUpdate& status) {
    std::lock_guard<std::mutex> lock(mutex);
    if (!status.InProgress()) {
        return;
    }
    if (status.Indeterminate()) {
        if (!status.Message().empty()) {
            Show(status.Message());
        }
        return;
    }
    ++reports;
    const std::string text = ProgressText(status.PercentComplete(), status.Message());
    if (terminalColumns > 0) {
        if (RedrawDue()) {
            Show(text);
        } else {
            shown = text;
        }
        return;
    }
    const int tenth = static_cast<int>(std::min(1.0, std::max(0.0, status.PercentComplete())) * 10);
    if (tenth > lastTenth) {
        lastTenth = tenth;
        Show(text);
    }
}

void ProgressDisplay::Statistic(const std::string& line) {
    std::lock_guard<std::mutex> lock(mutex);
    PrintAbove("* " + line);
}

void ProgressDisplay::Print(const std::string& line) {
    std::lock_guard<std::mutex> lock(mutex);
    // Keeps PrintAbove from drawing the old step again below the line; the next announcement sets
    // the position anew.
    position = -1;
    PrintAbove(line);
}

bool ProgressDisplay::RunFailed() const {
    std::lock_guard<std::mutex> lock(mutex);
    return failed;
}

std::string ProgressDisplay::ErrorMessage() const {
    std::lock_guard<std::mutex> lock(mutex);
    return errorMessage;
}

std::string ProgressDisplay::ProgressText(double fraction, const std::string& message) const {
    switch (position) {
        case kPriceGuideStep: {
            // The report of item i (from 0) of n carries i / n.
            const std::uint32_t item = reports;
            std::string text = "item " + std::to_string(item);
            if (item > 1 && fraction > 0.0) {
                // Solves i / n for n: the fifth report carries 4 / 36, and 4 divided by that
                // fraction rounds to 36.
                text += " of " + std::to_string(std::llround((item - 1) / fraction));
            }
            return text + ": " + message;
        }
        case kStoreMetadataStep:
            if (storeCount > 0) {
                return "store " +
                       std::to_string(std::llround(fraction * static_cast<double>(storeCount))) +
                       " of " + std::to_string(storeCount);
            }
            return Percent(fraction);
        case kSearchStep: {
            std::string text = Percent(fraction);
            if (terminalColumns > 0) {
                text = Bar(fraction) + " " + text;
            }
            return message.empty() ? text : text + "  " + message;
        }
        default:
            return Percent(fraction);
    }
}

bool ProgressDisplay::RedrawDue() {
    const std::chrono::steady_clock::time_point time = now();
    if (reports > 1 && time - lastRedraw < kRedrawInterval) {
        return false;
    }
    lastRedraw = time;
    return true;
}

std::string ProgressDisplay::StepTag() const {
    return "[" + std::to_string(position + 1) + "/10] ";
}

void ProgressDisplay::Show(const std::string& text) {
    shown = text;
    if (terminalColumns == 0) {
        out << StepTag() << text << "\n" << std::flush;
        return;
    }
    // Stopping one column short keeps the line from wrapping, after which "\r" could no longer
    // return to its start. The erase sequence removes what is left of a longer previous text.
    out << "\r" << Truncated(StepTag() + text, terminalColumns - 1) << "\x1b[K" << std::flush;
}

void ProgressDisplay::PrintAbove(const std::string& line) {
    if (terminalColumns == 0) {
        out << line << "\n" << std::flush;
        return;
    }
    out << "\r\x1b[K" << line << "\n";
    if (position >= 0) {
        out << Truncated(StepTag() + shown, terminalColumns - 1);
    }
    out << std::flush;
}

void ProgressDisplay::ClearLine() {
    if (terminalColumns > 0) {
        out << "\r\x1b[K" << std::flush;
    }
}

}  // namespace FindCheapest
