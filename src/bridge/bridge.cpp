// The C interface of the native engine: every function turns the engine's
// exceptions into a status and a thread-local error text, and copies the
// texts it hands out into thread-local buffers, so that no exception and no
// reference into a temporary ever crosses into managed code.
#include <quorvantine/bridge.h>

#include <errno.h>
#include <iconv.h>
#include <langinfo.h>

#include <algorithm>
#include <climits>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "costfinder/cost_finder.h"
#include "engine/combination_data.h"
#include "model/currency_format.h"
#include "model/item.h"
#include "model/reference_tables.h"
#include "model/registries.h"
#include "sqlite/database.h"
#include "storage/preferences_manager.h"
#include "utilities/logging.h"
#include "utilities/parameter_error.h"
#include "utilities/status_update.h"

namespace {

// Thrown as an invalid argument when iconv offers no converter for the locale's encoding. A
// sequence that cannot be converted does not lead here: Convert puts a replacement in its place
// and goes on.
const char kMultiByteToWideCharFailed[] =
    "Conversion from MultiByte to WideChar failed.  Please check the content of the string "
    "and/or locale settings.";
const char kWideCharToMultiByteFailed[] =
    "Conversion from WideChar to MultiByte failed.  Please check the content of the string "
    "and/or locale settings.";
// Used in both directions, but at different moments: a narrow text is measured before it is
// converted, a UTF-16 text by the bytes that its conversion produced.
const char kSizeExceedsIntMax[] = "Size of string exceeds INT_MAX.";

// Per thread: the last failure's text and the parameter it refused, the text
// most recently handed out and the UTF-16 units most recently decoded. Two
// text buffers, because a decode reads a text that a previous call handed out.
thread_local std::string lastError;
thread_local const char* lastErrorParameter = "";
// Overwritten by the next HandOut on the same thread. A caller that wants both a lot's part number
// and its colour must copy or decode the first before asking for the second.
thread_local std::string textOut;
thread_local std::u16string unitsOut;

template <typename Error>
using Refused = Utilities::ParameterError<Error>;

// Refuses a call that its cost finder's run in progress forbids.
class RunInProgress : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

// Whether a cost finder's run is in progress, and on which threads its
// callbacks are being called: the interface's calls from other threads wait
// for the run or are refused, its callbacks may read the results.
class RunState {
public:
    // Marks the run as started. A second run of the same finder is refused
    // as the engine refuses one of another finder.
    void Begin() {
        const std::lock_guard<std::mutex> lock(mutex);
        if (running) throw std::logic_error("A search run is already in progress");
        running = true;
        failureReport.clear();
    }

    // Marks the run as over and wakes a destroy that waits for it. The text
    // of the run's error report, empty when it gave none.
    std::string End() {
        const std::lock_guard<std::mutex> lock(mutex);
        running = false;
        ended.notify_all();
        return std::move(failureReport);
    }

    // Runs `read` unless the run is in progress and this thread is not in one
    // of its callbacks; no run begins meanwhile.
    template <typename Read>
    void ReadIdle(Read&& read) const {
        const std::lock_guard<std::mutex> lock(mutex);
        if (running && !ReportingHere()) {
            throw RunInProgress("The results cannot be read while the cost finder runs");
        }
        read();
    }

    // Returns once no run is in progress; refused from the run's callbacks,
    // for which the run would never end.
    void AwaitIdle() {
        if (ReportingHere()) {
            throw RunInProgress("A cost finder cannot be destroyed from its own callbacks");
        }
        std::unique_lock<std::mutex> lock(mutex);
        ended.wait(lock, [this] { return !running; });
    }

    // Keeps the text of an error report of the run (called on its thread).
    void KeepFailure(const std::string& message) { failureReport = message; }

    // Marks the calling thread as in a callback of this finder's run while
    // it lives.
    class Reporting {
    public:
        explicit Reporting(const RunState* state) : previous(reportingFor) { reportingFor = state; }
        ~Reporting() { reportingFor = previous; }
        Reporting(const Reporting&) = delete;
        Reporting& operator=(const Reporting&) = delete;

    private:
        const RunState* previous;
    };

private:
    bool ReportingHere() const { return reportingFor == this; }

    static thread_local const RunState* reportingFor;

    mutable std::mutex mutex;
    std::condition_variable ended;
    bool running = false;
    std::string failureReport;  // written on the run's thread while it runs
};

thread_local const RunState* RunState::reportingFor = nullptr;

// What a QvCostFinder stands for: the engine's finder and the state of its
// run, which the finder's callbacks point at and so outlives them.
struct Finder {
    RunState run;
    std::unique_ptr<Quorvantine::ICostFinder> engine;
};

// The copy is needed because several callers pass a temporary, such as a formatted amount or a
// generated XML text. The pointers are taken after the assignment, which may move the buffer; if
// the assignment throws, the caller's outputs stay as they were.
void HandOut(const std::string& text, const char** data, size_t* size) {
    textOut = text;
    *data = textOut.data();
    *size = textOut.size();
}

// Gives a context or stop handle back to the caller, if there is one to give
// and a release callback to give it to.
void Release(void* handle, QvReleaseCallback release) {
    if (handle != nullptr && release != nullptr) release(handle);
}

// A context or stop handle of the caller, given back exactly once when the
// last owner lets go of it (and not at all without a release callback).
class ManagedHandle {
public:
    ManagedHandle(void* handle, QvReleaseCallback release) : handle(handle), release(release) {}
    ~ManagedHandle() { Release(handle, release); }
    // A copy would release the same handle a second time, so owners share one object through a
    // shared_ptr instead.
    ManagedHandle(const ManagedHandle&) = delete;
    ManagedHandle& operator=(const ManagedHandle&) = delete;

    // Lends the handle for the length of a callback; ownership stays here.
    void* Get() const { return handle; }

    // Hands the handle over to the caller, who frees it from then on.
    void* Take() {
        void* taken = handle;
        // With the member null, the destructor's Release does nothing, so the handle that the
        // caller now owns is not given back behind its back.
        handle = nullptr;
        return taken;
    }

private:
    void* handle;
    QvReleaseCallback release;
};

// Carries a callback's stop handle through the engine to the run's caller.
// Derived from std::exception only, so that no step of the run that expects
// a runtime or overflow error mistakes it for one.
class ManagedCallbackFailure : public std::exception {
public:
    // An exception object has to be copyable and ManagedHandle is not, hence the shared_ptr. If
    // the exception is swallowed on its way, the last copy to go releases the stop handle.
    explicit ManagedCallbackFailure(std::shared_ptr<ManagedHandle> failure)
        : failure(std::move(failure)) {}
    const char* what() const noexcept override { return "A callback stopped the run"; }
    // Const because a handler catches by const reference, yet it empties the handle that all
    // copies share: a second call gives null.
    void* TakeFailure() const { return failure->Take(); }

private:
    std::shared_ptr<ManagedHandle> failure;
};

// A null return from a callback means "go on"; anything else is a stop handle, which from here on
// belongs to the exception.
void ThrowOnFailure(void* failure, QvReleaseCallback release) {
    if (failure != nullptr) {
        throw ManagedCallbackFailure(std::make_shared<ManagedHandle>(failure, release));
    }
}

// A status channel: every copy shares the one context, which is released
// with the last copy. Without a callback it reports nowhere. The high-level
// channel keeps the text of an error report for the run's caller.
struct StatusChannel {
    QvStatusCallback callback;
    std::shared_ptr<ManagedHandle> context;
    QvReleaseCallback release;
    RunState* run;
    bool keepsFailure;

    void operator()(const Utilities::IStatusUpdate& statusUpdate) const {
        const std::string& message = statusUpdate.Message();
        if (keepsFailure && statusUpdate.Error()) run->KeepFailure(message);
        if (callback == nullptr) return;
        const QvStatusRecord record{statusUpdate.Error(),
                                    statusUpdate.Complete(),
                                    statusUpdate.HasMessage(),
                                    statusUpdate.Indeterminate(),
                                    statusUpdate.PercentComplete(),
                                    message.data(),
                                    message.size()};
        const RunState::Reporting reporting(run);
        ThrowOnFailure(callback(context->Get(), &record), release);
    }
};

struct StatisticChannel {
    QvStatisticCallback callback;
    QvReleaseCallback release;
    RunState* run;

    void operator()(const std::string& line) const {
        if (callback == nullptr) return;
        const RunState::Reporting reporting(run);
        ThrowOnFailure(callback(line.data(), line.size()), release);
    }
};

QvStatus Fail(QvStatus status, const char* text, const char* parameter = "") {
    lastError = text;
    lastErrorParameter = parameter;
    return status;
}

// The checks of the arguments, each failing as the header says.
void RequireNonNull(const void* pointer, const char* name) {
    if (pointer == nullptr) {
        throw Refused<std::invalid_argument>(name, std::string(name) + " is null");
    }
}

// A text going in: a null pointer stands for the empty text only.
void RequireText(const void* text, size_t size, const char* name) {
    if (size > 0) RequireNonNull(text, name);
}

void RequireIndex(size_t index, size_t count) {
    if (index >= count) throw Refused<std::out_of_range>("index", "index is out of range");
}

// Runs `body`, turning what it throws into a status and the error text.
template <typename Body>
QvStatus Guard(Body&& body) noexcept {
    try {
        body();
        return QV_OK;
    } catch (const std::invalid_argument& error) {
        return Fail(QV_INVALID_ARGUMENT, error.what(), Utilities::ParameterOf(error));
    } catch (const std::out_of_range& error) {
        return Fail(QV_OUT_OF_RANGE, error.what(), Utilities::ParameterOf(error));
    } catch (const RunInProgress& error) {
        return Fail(QV_RUN_IN_PROGRESS, error.what());
    } catch (const std::logic_error& error) {
        return Fail(QV_LOGIC_ERROR, error.what());
    } catch (const std::overflow_error& error) {
        return Fail(QV_OVERFLOW_ERROR, error.what());
    } catch (const Sqlite::DatabaseError& error) {
        // What went wrong with which file, and what the user can do.
        return Fail(QV_RUNTIME_ERROR, Sqlite::DescribeForUser(error).c_str());
    } catch (const std::runtime_error& error) {
        return Fail(QV_RUNTIME_ERROR, error.what());
    } catch (const std::bad_alloc& error) {
        return Fail(QV_BAD_ALLOC, error.what());
    } catch (const std::exception& error) {
        return Fail(QV_UNKNOWN_ERROR, error.what());
    } catch (...) {
        return Fail(QV_UNKNOWN_ERROR, "Unknown native error");
    }
}

// An iconv converter between the thread's narrow encoding and UTF-16LE.
class Converter {
public:
    // iconv_open takes the target encoding first and the source second, and this constructor keeps
    // that order. It reports a pair it does not know through Valid, not by an exception, so
    // callers must ask before they convert.
    Converter(const char* to, const char* from) : descriptor(iconv_open(to, from)) {}
    ~Converter() {
        // A failed iconv_open gives the descriptor -1, which must not be handed to iconv_close.
        if (Valid()) iconv_close(descriptor);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    bool Valid() const { return descriptor != reinterpret_cast<iconv_t>(-1); }

    // Converts `input` to the end, appending to `output`. At a sequence that
    // cannot be converted it appends `replacement`, skips `skip(position)`
    // bytes and goes on.
    template <typename Skip>
    void Convert(const char* input, size_t inputSize, const std::string& replacement, Skip skip,
                 std::string& output) {
        // Output is gathered in pieces of at most 4096 bytes. A text of 10000 ASCII characters
        // becomes 20000 bytes of UTF-16LE and so needs at least five passes of the loop below.
        char buffer[4096];
        char* in = const_cast<char*>(input);
        size_t inLeft = inputSize;
        for (;;) {
            char* out = buffer;
            size_t outLeft = sizeof buffer;
            // Once the input is used up, a call with a null input makes iconv write out what it
            // still holds, such as the closing shift sequence of a stateful encoding.
            const size_t result = inLeft > 0 ? iconv(descriptor, &in, &inLeft, &out, &outLeft)
                                             : iconv(descriptor, nullptr, nullptr, &out, &outLeft);
            // Saved at once, because the append below may allocate and change errno.
            const int error = errno;
            output.append(buffer, out - buffer);
            if (result != static_cast<size_t>(-1)) {
                // The end is reached when the input is empty and a pass has written nothing. A
                // pass that used up the input but wrote something is therefore followed by another
                // one, which does the flush.
                if (inLeft == 0 && out == buffer) return;
                continue;
            }
            // The buffer was full. Its content has been appended already, and in and inLeft stand
            // at the first byte not yet converted, so the next pass simply continues with an empty
            // buffer.
            if (error == E2BIG) continue;
            // EILSEQ or EINVAL: an invalid or unmappable sequence, or one cut
            // short at the end of the input.
            output += replacement;
            // iconv leaves the position at the start of the bad sequence. The bound keeps a skip
            // from running past the end of the input and inLeft from wrapping below zero.
            const size_t skipped = std::min(skip(in, inLeft), inLeft);
            in += skipped;
            inLeft -= skipped;
            // Puts the descriptor back into its initial state, so that nothing left over from the
            // bad sequence affects what follows.
            iconv(descriptor, nullptr, nullptr, nullptr, nullptr);
        }
    }

private:
    iconv_t descriptor;
};

// The bytes of one UTF-16LE character at `in`: a surrogate pair counts as one.
size_t Utf16CharacterBytes(const char* in, size_t inLeft) {
    // The units D83D DE00 form one pair, so an unmappable emoji is skipped as 4 bytes and yields
    // one "?" instead of two. A lone surrogate, or a unit with fewer than 4 bytes left, counts as
    // 2. The units are copied out with memcpy because a char pointer promises no alignment.
    if (inLeft >= 4) {
        uint16_t first;
        uint16_t second;
        std::memcpy(&first, in, 2);
        std::memcpy(&second, in + 2, 2);
        if (first >= 0xD800 && first < 0xDC00 && second >= 0xDC00 && second < 0xE000) return 4;
    }
    return 2;
}

// The objects behind the handles; each fails with "<name> is null" for a
// null handle.
const Quorvantine::Preferences& AsPreferences(const QvPreferences* preferences,
                                              const char* name = "preferences") {
    RequireNonNull(preferences, name);
    // A handle is the plain address of the engine's object. The cast is right only for a pointer
    // that was cast from this same type, as qv_preferences_create and qv_preferences_load do; the
    // three functions below follow the same rule.
    return *reinterpret_cast<const Quorvantine::Preferences*>(preferences);
}

Finder& AsFinder(QvCostFinder* costFinder) {
    RequireNonNull(costFinder, "costFinder");
    return *reinterpret_cast<Finder*>(costFinder);
}

const Finder& AsFinder(const QvCostFinder* costFinder) {
    RequireNonNull(costFinder, "costFinder");
    return *reinterpret_cast<const Finder*>(costFinder);
}

const Quorvantine::BrickLink::ICombinationData& AsResult(const QvCombinationData* result) {
    RequireNonNull(result, "result");
    return *reinterpret_cast<const Quorvantine::BrickLink::ICombinationData*>(result);
}

const Quorvantine::BrickLink::CombinationLotData& AsLot(const QvLot* lot) {
    RequireNonNull(lot, "lot");
    // Points at an element inside the combination's own lots, as qv_combination_lot gives it out,
    // so it must not be used after the combination is gone.
    return *reinterpret_cast<const Quorvantine::BrickLink::CombinationLotData*>(lot);
}

// Hands out a name of a reference table, which lives as long as the process.
void HandOutName(const char* name, const char** text, size_t* size) {
    *text = name;
    *size = std::strlen(name);
}

// Hands out a text of a preferences record, valid while the record lives.
void HandOutField(const std::string& field, const char** text, size_t* size) {
    *text = field.data();
    *size = field.size();
}

// The engine's records stay off the embedding program's standard output
// until it sets the log up; set in place when the library is loaded.
struct EarlyLogging {
    // Runs during the library's static initialisation, before a caller can reach any function
    // below.
    EarlyLogging() { Utilities::SendEarlyRecordsToStandardError(); }
} earlyLogging;

}  // namespace

extern "C" {

const char* qv_version(void) { return QV_VERSION; }

void qv_last_error(const char** text, size_t* textSize) {
    // Either output may be null if the caller does not want it. The pointer stays good until the
    // next failure on the same thread; before a first failure the text is empty.
    if (text != nullptr) *text = lastError.data();
    if (textSize != nullptr) *textSize = lastError.size();
}

void qv_last_error_parameter(const char** name, size_t* nameSize) {
    if (name != nullptr) *name = lastErrorParameter;
    if (nameSize != nullptr) *nameSize = std::strlen(lastErrorParameter);
}

QvStatus qv_ansi_to_utf16(const char* text, size_t size, const uint16_t** units,
                          size_t* unitCount) {
    return Guard([&] {
        // Tested before the pointer, so a size beyond INT_MAX is reported as out of range even
        // when the text is null.
        if (size > static_cast<size_t>(INT_MAX)) throw std::out_of_range(kSizeExceedsIntMax);
        RequireText(text, size, "text");
        RequireNonNull(units, "units");
        RequireNonNull(unitCount, "unitCount");
        std::string bytes;
        // An empty text needs no converter and succeeds with 0 units even where the locale's
        // encoding is unknown to iconv.
        if (size > 0) {
            Converter converter("UTF-16LE", nl_langinfo(CODESET));
            if (!converter.Valid()) throw std::invalid_argument(kMultiByteToWideCharFailed);
            // The replacement is U+FFFD in little-endian order, and one byte is skipped for each.
            // In a UTF-8 locale the bytes 61 FF 62 thus become the three units 0061 FFFD 0062.
            converter.Convert(
                text, size, std::string("\xFD\xFF", 2),
                [](const char*, size_t) { return size_t{1}; }, bytes);
        }
        // Two bytes make one unit, so a character outside the basic plane counts as two. The
        // shared buffer is filled only after the whole conversion has succeeded.
        unitsOut.resize(bytes.size() / 2);
        std::memcpy(&unitsOut[0], bytes.data(), unitsOut.size() * 2);
        *units = reinterpret_cast<const uint16_t*>(unitsOut.data());
        *unitCount = unitsOut.size();
    });
}

QvStatus qv_utf16_to_ansi(const uint16_t* units, size_t unitCount, const char** text,
                          size_t* size) {
    return Guard([&] {
        RequireText(units, unitCount, "units");
        RequireNonNull(text, "text");
        RequireNonNull(size, "size");
        std::string bytes;
        if (unitCount > 0) {
            Converter converter(nl_langinfo(CODESET), "UTF-16LE");
            if (!converter.Valid()) throw std::invalid_argument(kWideCharToMultiByteFailed);
            // iconv counts in bytes, hence twice the unit count. What the locale's encoding cannot
            // express becomes "?", one for each whole character as Utf16CharacterBytes measures
            // it.
            converter.Convert(reinterpret_cast<const char*>(units), unitCount * 2, "?",
                              Utf16CharacterBytes, bytes);
        }
        // The bound applies to the result, which can be longer than the input: in UTF-8, 800
        // million euro signs take 2.4 billion bytes, more than INT_MAX.
        if (bytes.size() > static_cast<size_t>(INT_MAX)) {
            throw std::out_of_range(kSizeExceedsIntMax);
        }
        HandOut(bytes, text, size);
    });
}

QvStatus qv_initialize_boost_log(int32_t minimumSeverity) {
    return Guard([&] {
        // 6 is the one value above the severities: it drops every record.
        if (minimumSeverity < 0 || minimumSeverity > 6) {
            throw Refused<std::out_of_range>("minimumSeverity",
                                             "minimumSeverity must be from 0 to 6");
        }
        Utilities::InitializeBoostLog(minimumSeverity);
    });
}

// The standard lets hardware_concurrency give 0 when the number cannot be found out, so callers
// must expect that value.
uint32_t qv_maximum_number_of_threads(void) { return std::thread::hardware_concurrency(); }

size_t qv_valid_country_count(void) { return Quorvantine::BrickLink::ValidCountries().size(); }

QvStatus qv_valid_country_name(size_t index, const char** name, size_t* nameSize) {
    return Guard([&] {
        RequireNonNull(name, "name");
        RequireNonNull(nameSize, "nameSize");
        const auto& countries = Quorvantine::BrickLink::ValidCountries();
        RequireIndex(index, countries.size());
        HandOutName(countries[index].name, name, nameSize);
    });
}

size_t qv_valid_currency_count(void) { return Quorvantine::BrickLink::ValidCurrencies().size(); }

QvStatus qv_valid_currency_name(size_t index, const char** name, size_t* nameSize) {
    return Guard([&] {
        RequireNonNull(name, "name");
        RequireNonNull(nameSize, "nameSize");
        const auto& currencies = Quorvantine::BrickLink::ValidCurrencies();
        RequireIndex(index, currencies.size());
        HandOutName(currencies[index].name, name, nameSize);
    });
}

QvStatus qv_preferences_create(uint32_t storesPerCombination, const char* country,
                               size_t countrySize, const char* currency, size_t currencySize,
                               QvPreferences** preferences) {
    return Guard([&] {
        RequireText(country, countrySize, "country");
        RequireText(currency, currencySize, "currency");
        RequireNonNull(preferences, "preferences");
        // Held by the unique_ptr until both texts are copied. If one of the copies throws, the
        // record is freed and the caller's output is not written.
        auto record = std::make_unique<Quorvantine::Preferences>();
        record->storesPerCombination = storesPerCombination;
        // The texts are taken by length, with no terminator needed, and are not looked up in the
        // tables of valid names here.
        record->country.assign(country, countrySize);
        record->currency.assign(currency, currencySize);
        *preferences = reinterpret_cast<QvPreferences*>(record.release());
    });
}

QvStatus qv_preferences_add_region(QvPreferences* preferences, const char* region,
                                   size_t regionSize) {
    return Guard([&] {
        RequireNonNull(preferences, "preferences");
        RequireText(region, regionSize, "region");
        // Regions keep the order in which they were added, repeats included. Growing the vector
        // may move the earlier texts, so region pointers should be fetched after the last region
        // is added.
        reinterpret_cast<Quorvantine::Preferences*>(preferences)
            ->regions.emplace_back(region, regionSize);
    });
}

QvStatus qv_preferences_load(QvPreferences** preferences) {
    return Guard([&] {
        RequireNonNull(preferences, "preferences");
        // The caller gets a record of its own, to be freed with qv_preferences_destroy like one
        // from qv_preferences_create.
        auto record = std::make_unique<Quorvantine::Preferences>(
            Quorvantine::IPreferencesManager::GetInstance()->GetPreferences());
        *preferences = reinterpret_cast<QvPreferences*>(record.release());
    });
}

uint32_t qv_preferences_stores_per_combination(const QvPreferences* preferences) {
    // There is no status to return and no Guard here, so null is tested first: AsPreferences would
    // otherwise throw out of a C function.
    return preferences != nullptr ? AsPreferences(preferences).storesPerCombination : 0;
}

QvStatus qv_preferences_country(const QvPreferences* preferences, const char** text, size_t* size) {
    return Guard([&] {
        const Quorvantine::Preferences& record = AsPreferences(preferences);
        RequireNonNull(text, "text");
        RequireNonNull(size, "size");
        HandOutField(record.country, text, size);
    });
}

QvStatus qv_preferences_currency(const QvPreferences* preferences, const char** text,
                                 size_t* size) {
    return Guard([&] {
        const Quorvantine::Preferences& record = AsPreferences(preferences);
        RequireNonNull(text, "text");
        RequireNonNull(size, "size");
        HandOutField(record.currency, text, size);
    });
}

size_t qv_preferences_region_count(const QvPreferences* preferences) {
    return preferences != nullptr ? AsPreferences(preferences).regions.size() : 0;
}

QvStatus qv_preferences_region(const QvPreferences* preferences, size_t index, const char** text,
                               size_t* size) {
    return Guard([&] {
        const Quorvantine::Preferences& record = AsPreferences(preferences);
        RequireNonNull(text, "text");
        RequireNonNull(size, "size");
        RequireIndex(index, record.regions.size());
        HandOutField(record.regions[index], text, size);
    });
}

void qv_preferences_destroy(QvPreferences* preferences) {
    // Null is allowed, as for any delete. Texts obtained from the record's country, currency and
    // regions end with it.
    delete reinterpret_cast<Quorvantine::Preferences*>(preferences);
}

QvStatus qv_cost_finder_create(const char* wantedListPath, size_t wantedListPathSize,
                               const QvPreferences* preferences,
                               QvStatusCallback highLevelStatusUpdate, void* highLevelContext,
                               QvStatusCallback lowLevelStatusUpdate, void* lowLevelContext,
                               QvStatisticCallback newStatistic, QvReleaseCallback release,
                               QvCostFinder** costFinder) {
    // The contexts are owned from here on, also when an allocation or an
    // argument fails.
    std::shared_ptr<ManagedHandle> highLevel;
    std::shared_ptr<ManagedHandle> lowLevel;
    try {
        highLevel = std::make_shared<ManagedHandle>(highLevelContext, release);
    } catch (const std::bad_alloc& error) {
        Release(highLevelContext, release);
        Release(lowLevelContext, release);
        return Fail(QV_BAD_ALLOC, error.what());
    }
    try {
        lowLevel = std::make_shared<ManagedHandle>(lowLevelContext, release);
    } catch (const std::bad_alloc& error) {
        Release(lowLevelContext, release);
        return Fail(QV_BAD_ALLOC, error.what());
    }
    return Guard([&] {
        RequireText(wantedListPath, wantedListPathSize, "wantedListPath");
        const Quorvantine::Preferences& record = AsPreferences(preferences);
        RequireNonNull(costFinder, "costFinder");
        auto created = std::make_unique<Finder>();
        const std::function<void(const Utilities::IStatusUpdate&)> high = StatusChannel{
            highLevelStatusUpdate, std::move(highLevel), release, &created->run, true};
        const std::function<void(const Utilities::IStatusUpdate&)> low =
            StatusChannel{lowLevelStatusUpdate, std::move(lowLevel), release, &created->run, false};
        const std::function<void(const std::string&)> statistic =
            StatisticChannel{newStatistic, release, &created->run};
        created->engine = Quorvantine::ICostFinder::TryGetInstance(
            std::string(wantedListPath, wantedListPathSize), record, high, low, statistic);
        *costFinder = reinterpret_cast<QvCostFinder*>(created.release());
    });
}

QvStatus qv_cost_finder_find_minimum_cost_combinations(QvCostFinder* costFinder,
                                                       uint32_t threadCountLimit, void** failure) {
    Finder* finder = nullptr;
    const QvStatus begun = Guard([&] {
        finder = &AsFinder(costFinder);
        finder->run.Begin();
    });
    if (begun != QV_OK) return begun;
    QvStatus status = QV_OK;
    try {
        finder->engine->FindMinimumCostCombinations(threadCountLimit);
    } catch (const ManagedCallbackFailure& callbackFailure) {
        // Without a place for the handle it goes back to the release
        // callback with the last copy of the failure.
        if (failure != nullptr) *failure = callbackFailure.TakeFailure();
        status = Fail(QV_CALLBACK_FAILED, callbackFailure.what());
    } catch (...) {
        status = Guard([] { throw; });
    }
    const std::string failureReport = finder->run.End();
    if (status == QV_OK && !failureReport.empty()) lastError = failureReport;
    return status;
}

QvStatus qv_cost_finder_result_count(const QvCostFinder* costFinder, size_t* count) {
    return Guard([&] {
        const Finder& finder = AsFinder(costFinder);
        RequireNonNull(count, "count");
        finder.run.ReadIdle([&] { *count = finder.engine->CombinationResults().size(); });
    });
}

QvStatus qv_cost_finder_result(const QvCostFinder* costFinder, size_t index,
                               const QvCombinationData** result) {
    return Guard([&] {
        const Finder& finder = AsFinder(costFinder);
        RequireNonNull(result, "result");
        finder.run.ReadIdle([&] {
            const auto& results = finder.engine->CombinationResults();
            RequireIndex(index, results.size());
            *result = reinterpret_cast<const QvCombinationData*>(results[index].get());
        });
    });
}

QvStatus qv_cost_finder_create_wanted_list_xml(const QvCostFinder* costFinder,
                                               uint32_t combinationId, uint32_t storeId,
                                               uint32_t wantedListId, const char** text,
                                               size_t* size) {
    return Guard([&] {
        const Finder& finder = AsFinder(costFinder);
        RequireNonNull(text, "text");
        RequireNonNull(size, "size");
        finder.run.ReadIdle([&] {
            const auto& results = finder.engine->CombinationResults();
            if (combinationId == 0 || combinationId > results.size() ||
                !results[combinationId - 1]) {
                throw Refused<std::out_of_range>("combinationId", "No combination with this ID");
            }
            HandOut(results[combinationId - 1]->CreateWantedListXml(storeId, wantedListId), text,
                    size);
        });
    });
}

QvStatus qv_cost_finder_destroy(QvCostFinder* costFinder) {
    if (costFinder == nullptr) return QV_OK;
    return Guard([&] {
        Finder* finder = &AsFinder(costFinder);
        finder->run.AwaitIdle();
        delete finder;
    });
}

QvStatus qv_combination_total_cost(const QvCombinationData* result, const char** text,
                                   size_t* size) {
    return Guard([&] {
        const Quorvantine::BrickLink::ICombinationData& combination = AsResult(result);
        RequireNonNull(text, "text");
        RequireNonNull(size, "size");
        HandOut(Utilities::CurrencyFormat::Of(combination.AmountCurrency())
                    .Amount(combination.TotalCost()),
                text, size);
    });
}

size_t qv_combination_lot_count(const QvCombinationData* result) {
    return result != nullptr ? AsResult(result).LotCount() : 0;
}

const QvLot* qv_combination_lot(const QvCombinationData* result, size_t index) {
    // Without a status, null stands for both a missing result and an index past the end; the test
    // must precede the iterator arithmetic below.
    if (result == nullptr || index >= AsResult(result).LotCount()) return nullptr;
    // The handle is the address of the stored lot and not of a copy, which is why it lives no
    // longer than the combination.
    return reinterpret_cast<const QvLot*>(&*(AsResult(result).LotsBegin() + index));
}

uint32_t qv_lot_store_id(const QvLot* lot) { return lot != nullptr ? AsLot(lot).store.ID() : 0; }

uint32_t qv_lot_quantity(const QvLot* lot) { return lot != nullptr ? AsLot(lot).quantity : 0; }

QvStatus qv_lot_text(const QvLot* lot, int32_t field, const char** text, size_t* size) {
    return Guard([&] {
        const Quorvantine::BrickLink::CombinationLotData& data = AsLot(lot);
        RequireNonNull(text, "text");
        RequireNonNull(size, "size");
        // The names come from the process's registries, which another cost
        // finder's run may be filling meanwhile: copied out under their hold.
        const auto registries = Quorvantine::BrickLink::HoldRegistries();
        switch (field) {
            case QV_LOT_STORE_NAME:
                return HandOut(data.store.Name(), text, size);
            case QV_LOT_STORE_URL:
                return HandOut(data.store.Url(), text, size);
            case QV_LOT_STORE_COUNTRY:
                return HandOut(data.store.Country().name, text, size);
            case QV_LOT_PRICE:
                return HandOut(
                    Utilities::CurrencyFormat::Of(*data.currency).PreciseAmount(data.unitPrice),
                    text, size);
            case QV_LOT_CONDITION:
                return HandOut(Quorvantine::ToString(data.condition), text, size);
            case QV_LOT_PART_NUMBER:
                return HandOut(data.item->ID(), text, size);
            case QV_LOT_COLOR:
                return HandOut(data.item->Color().Name(), text, size);
            case QV_LOT_PART:
                return HandOut(data.item->Name(), text, size);
            default:
                throw Refused<std::invalid_argument>("field", "Unknown lot field");
        }
    });
}

}  // extern "C"
