// The log line's shape, the severity filter and the count formatting. The
// filter and the locale are process-wide: every test starts and ends without
// a filter, and FormatCount's tests restore the locale variables and the C
// library's global locale that they change.
#include "utilities/logging.h"

#include <clocale>
#include <cstdint>
#include <limits>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif
#include <boost/log/sources/logger.hpp>
#include <boost/log/sources/record_ostream.hpp>
#include <boost/log/trivial.hpp>
#include <boost/regex.hpp>

#include "support/scoped_environment.h"

namespace Utilities {
namespace {

using boost::log::trivial::severity_level;

void Write(int severity, const std::string& message) {
    BOOST_LOG_SEV(boost::log::trivial::logger::get(), static_cast<severity_level>(severity))
        << message;
}

// Writes one record per severity 0 to 5, each naming its severity, and
// answers the lines printed.
std::vector<std::string> WriteEveryLevel() {
    testing::internal::CaptureStdout();
    for (int severity = 0; severity <= 5; ++severity) {
        Write(severity, "record " + std::to_string(severity));
    }
    std::istringstream output(testing::internal::GetCapturedStdout());
    std::vector<std::string> lines;
    for (std::string line; std::getline(output, line);) {
        lines.push_back(line);
    }
    return lines;
}

// The part of a line after the time stamp and the thread id.
std::string LabelAndMessage(const std::string& line) {
    static const boost::regex prefix(R"(^\[[^\]]*\] \[[^\]]*\] )");
    return boost::regex_replace(line, prefix, "");
}

class LoggingTest : public testing::Test {
protected:
    void SetUp() override { ResetBoostLogForTesting(); }
    void TearDown() override { ResetBoostLogForTesting(); }
};

TEST_F(LoggingTest, LineHasTimeThreadLabelAndMessage) {
    testing::internal::CaptureStdout();
    BOOST_LOG_TRIVIAL(warning) << "Price guide " << 42 << " not found";
    const std::string output = testing::internal::GetCapturedStdout();
    const boost::regex line(
        R"(\[\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\.\d{6}\] \[0x[0-9a-f]{8,16}\] )"
        R"(\[warning\] Price guide 42 not found\n)");
    EXPECT_TRUE(boost::regex_match(output, line)) << output;
}

TEST_F(LoggingTest, LabelsAreNineCharactersWide) {
    const std::vector<std::string> expected = {
        "[trace]   m", "[debug]   m", "[info]    m", "[warning] m",
        "[error]   m", "[fatal]   m", "[-]       m",
    };
    const std::vector<int> severities = {0, 1, 2, 3, 4, 5, 7};
    for (std::size_t i = 0; i < severities.size(); ++i) {
        testing::internal::CaptureStdout();
        Write(severities[i], "m");
        EXPECT_EQ(LabelAndMessage(testing::internal::GetCapturedStdout()), expected[i] + "\n");
    }
}

TEST_F(LoggingTest, EveryRecordPassesBeforeInitialisation) {
    testing::internal::CaptureStdout();
    BOOST_LOG_TRIVIAL(trace) << "early";
    boost::log::sources::logger plain;  // records without a severity
    BOOST_LOG(plain) << "plain";
    const std::string output = testing::internal::GetCapturedStdout();
    EXPECT_NE(output.find("[trace]   early\n"), std::string::npos) << output;
    EXPECT_NE(output.find("plain\n"), std::string::npos) << output;
}

TEST_F(LoggingTest, WarningThresholdDropsLowerLevels) {
    InitializeBoostLog(3);
    const std::vector<std::string> lines = WriteEveryLevel();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(LabelAndMessage(lines[0]), "[warning] record 3");
    EXPECT_EQ(LabelAndMessage(lines[1]), "[error]   record 4");
    EXPECT_EQ(LabelAndMessage(lines[2]), "[fatal]   record 5");
}

TEST_F(LoggingTest, SecondInitialisationOnlyWritesAnErrorRecord) {
    InitializeBoostLog(3);
    testing::internal::CaptureStdout();
    InitializeBoostLog(0);
    const std::string output = testing::internal::GetCapturedStdout();
    EXPECT_EQ(LabelAndMessage(output), "[error]   Boost::Log already initialized!\n");
    EXPECT_EQ(WriteEveryLevel().size(), 3u);  // still at warning
}

TEST_F(LoggingTest, ThresholdZeroPassesEveryLevel) {
    InitializeBoostLog(0);
    EXPECT_EQ(WriteEveryLevel().size(), 6u);
}

TEST_F(LoggingTest, ThresholdSixDropsEveryLevel) {
    InitializeBoostLog(6);
    EXPECT_TRUE(WriteEveryLevel().empty());
}

TEST_F(LoggingTest, RecordWithoutSeverityIsDropped) {
    InitializeBoostLog(0);
    testing::internal::CaptureStdout();
    boost::log::sources::logger plain;
    BOOST_LOG(plain) << "plain";
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

// Writes one record per severity 0 to 5 and answers what reached standard
// output and standard error.
std::pair<std::string, std::string> WriteEveryLevelToBothOutputs() {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    for (int severity = 0; severity <= 5; ++severity) {
        Write(severity, "record " + std::to_string(severity));
    }
    const std::string errors = testing::internal::GetCapturedStderr();
    return {testing::internal::GetCapturedStdout(), errors};
}

TEST_F(LoggingTest, EarlyRecordsFromWarningUpGoToStandardErrorAlone) {
    SendEarlyRecordsToStandardError();
    const auto [output, errors] = WriteEveryLevelToBothOutputs();
    EXPECT_EQ(output, "");
    EXPECT_EQ(errors, "[warning] record 3\n[error]   record 4\n[fatal]   record 5\n");
}

TEST_F(LoggingTest, InitialisationSendsRecordsToStandardOutputAgain) {
    SendEarlyRecordsToStandardError();
    InitializeBoostLog(2);
    const auto [output, errors] = WriteEveryLevelToBothOutputs();
    EXPECT_EQ(errors, "");
    EXPECT_NE(output.find("[info]    record 2\n"), std::string::npos) << output;
    EXPECT_EQ(output.find("record 1"), std::string::npos) << output;
    EXPECT_NE(output.find("[fatal]   record 5\n"), std::string::npos) << output;
}

TEST_F(LoggingTest, ResetSendsEveryRecordToStandardOutputAgain) {
    SendEarlyRecordsToStandardError();
    ResetBoostLogForTesting();
    const auto [output, errors] = WriteEveryLevelToBothOutputs();
    EXPECT_EQ(errors, "");
    EXPECT_NE(output.find("[trace]   record 0\n"), std::string::npos) << output;
}

// FormatCount reads the user's default locale from the environment on each
// call; LC_ALL overrides every other locale variable. Its fallback record is
// a debug record, which passes only while no filter is installed.
class FormatCountTest : public LoggingTest {
protected:
    FormatCountTest() : globalLocale(std::setlocale(LC_ALL, nullptr)) {}

    // The variables first: the global locale may need LOCPATH as it was.
    void TearDown() override {
        locPath.reset();
        lcAll.reset();
        std::setlocale(LC_ALL, globalLocale.c_str());
        LoggingTest::TearDown();
    }

    void UseLocale(const char* name) { lcAll.emplace("LC_ALL", name); }
    void UseLocalePath(const char* path) { locPath.emplace("LOCPATH", path); }

private:
    const std::string globalLocale;
    std::optional<Testing::ScopedEnvironment> lcAll;
    std::optional<Testing::ScopedEnvironment> locPath;
};

const char* const kFallbackRecord =
    "[debug]   Hardcoding locale to: en_US.UTF-8 due to OS bugs :(\n";

TEST_F(FormatCountTest, GroupsByThreeUnderEnUs) {
    UseLocale("en_US.UTF-8");
    EXPECT_EQ(FormatCount(1234567), "1,234,567");
    EXPECT_EQ(FormatCount(0), "0");
    EXPECT_EQ(FormatCount(999), "999");
    EXPECT_EQ(FormatCount(1000), "1,000");
    EXPECT_EQ(FormatCount(std::numeric_limits<std::uint64_t>::max()), "18,446,744,073,709,551,615");
}

TEST_F(FormatCountTest, NoGroupingUnderALocaleWithoutIt) {
    UseLocale("C.UTF-8");
    testing::internal::CaptureStdout();
    EXPECT_EQ(FormatCount(1234567), "1234567");
    EXPECT_EQ(FormatCount(0), "0");
    // A named locale is used as it is: no fallback record.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST_F(FormatCountTest, GroupsByThreeThenTwoUnderEnIn) {
    UseLocale("en_IN.UTF-8");
    EXPECT_EQ(FormatCount(1234567), "12,34,567");
    EXPECT_EQ(FormatCount(1234567890), "1,23,45,67,890");
    EXPECT_EQ(FormatCount(100), "100");
}

TEST_F(FormatCountTest, ClassicDefaultFallsBackToEnUs) {
    UseLocale("C");
    testing::internal::CaptureStdout();
    EXPECT_EQ(FormatCount(1234567), "1,234,567");
    EXPECT_EQ(LabelAndMessage(testing::internal::GetCapturedStdout()), kFallbackRecord);
}

TEST_F(FormatCountTest, UnknownDefaultLocaleIsTreatedAsClassic) {
    UseLocale("xx_NOWHERE.UTF-8");
    testing::internal::CaptureStdout();
    EXPECT_EQ(FormatCount(1234567), "1,234,567");
    EXPECT_EQ(LabelAndMessage(testing::internal::GetCapturedStdout()), kFallbackRecord);
}

TEST_F(FormatCountTest, MissingEnUsFallsBackToClassic) {
    UseLocale("C");
    // With LOCPATH naming an empty place the C library finds no locale but
    // the built-in ones, as on a machine where en_US.UTF-8 was never made.
    UseLocalePath("/nonexistent-locales");
#if defined(__SANITIZE_ADDRESS__)
    // The C library's newlocale keeps its copy of LOCPATH when the lookup
    // fails; that leak is not ours to report.
    __lsan::ScopedDisabler cLibraryLeak;
#endif
    testing::internal::CaptureStdout();
    EXPECT_EQ(FormatCount(1234567), "1234567");
    EXPECT_EQ(LabelAndMessage(testing::internal::GetCapturedStdout()),
              "[debug]   Hardcoding locale to: C due to OS bugs :(\n");
}

}  // namespace
}  // namespace Utilities
