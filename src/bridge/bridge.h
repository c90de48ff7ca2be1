// The C interface of the native engine, for the managed layer.
//
// libquorvantine.so exports exactly the functions declared here; everything
// else in it is hidden. The managed layer (QuorvantineBridge) binds to them
// with DllImport and builds its public classes on top: it creates a cost
// finder, runs it, receives its status reports through function pointers and
// reads the results, the reference tables and the stored preferences.
//
// Conventions, which hold for every function below:
//
// - Objects cross as opaque pointers. The caller owns what a *_create or
//   *_load function returns and gives it back to the matching *_destroy.
//   Pointers obtained from an object (a result, a lot) are borrowed: valid
//   while the object they came from lives and is not run again.
//
// - A function that can fail returns a QvStatus. On QV_OK its out-parameters
//   are set; otherwise they are untouched and qv_last_error gives the text of
//   the native error (the engine's exception text, unchanged) on the same
//   thread. The status tells the error's kind, so that the managed side can
//   raise the matching exception.
//
// - A text leaves as a pointer to its bytes and their count (zero bytes may
//   occur inside). The bytes stay valid until the next call of any of these
//   functions on the same thread; the caller copies them before it calls
//   again. Texts go in as a pointer and a count too, and are copied.
//
// - The "ANSI" conversions stand for the narrow encoding of the calling
//   thread's locale (LC_CTYPE, nl_langinfo(CODESET)); under a UTF-8 locale
//   that is UTF-8. Managed strings cross as UTF-16 code units.
//
// Callbacks: the cost finder calls back through plain function pointers,
// each with a context pointer that the managed side made (a GC handle). The
// cost finder owns the contexts it is given and hands each back to the
// release function exactly once, when the last native copy of its callback is
// destroyed (also when creation fails). A callback that fails returns a
// non-null handle to its failure, which the run then carries out to the
// caller (QV_CALLBACK_FAILED); see qv_cost_finder_find_minimum_cost_combinations.
#ifndef QUORVANTINE_BRIDGE_BRIDGE_H_
#define QUORVANTINE_BRIDGE_BRIDGE_H_

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define QV_EXPORT __attribute__((visibility("default")))

// The kind of a failure. The values are part of the interface.
typedef int32_t QvStatus;
enum {
    QV_OK = 0,
    QV_INVALID_ARGUMENT = 1,  // std::invalid_argument
    QV_OUT_OF_RANGE = 2,      // std::out_of_range
    QV_LOGIC_ERROR = 3,       // any other std::logic_error
    QV_OVERFLOW_ERROR = 4,    // std::overflow_error
    QV_RUNTIME_ERROR = 5,     // any other std::runtime_error
    QV_BAD_ALLOC = 6,         // std::bad_alloc
    QV_UNKNOWN_ERROR = 7,     // anything else
    QV_CALLBACK_FAILED = 8    // a managed callback failed; see the run
};

typedef struct QvPreferences QvPreferences;          // Quorvantine::Preferences
typedef struct QvCostFinder QvCostFinder;            // Quorvantine::ICostFinder
typedef struct QvCombinationData QvCombinationData;  // one result of a run
typedef struct QvLot QvLot;                          // one lot of a result

// One status record, as a status callback receives it. Valid only during the
// call; `message` points at `messageSize` bytes in the engine's narrow text.
typedef struct QvStatusRecord {
    int32_t error;          // the state is Error
    int32_t complete;       // the state is Error or Complete
    int32_t hasMessage;     // the record was built with a message
    int32_t indeterminate;  // the fraction is negative
    double percentComplete;
    const char* message;
    size_t messageSize;
} QvStatusRecord;

// A status callback: `context` is the context given with it. Returns null,
// or a handle to the failure when the managed code it runs failed.
typedef void* (*QvStatusCallback)(void* context, const QvStatusRecord* record);

// The statistic callback: one line of text. Returns as a status callback.
typedef void* (*QvStatisticCallback)(const char* line, size_t lineSize);

// Frees a context or a failure handle that the engine no longer needs.
typedef void (*QvReleaseCallback)(void* handle);

// The text of the calling thread's last failure.
QV_EXPORT void qv_last_error(const char** text, size_t* textSize);

// ---- Text conversions in the thread's narrow ("ANSI") encoding.

// Decodes `size` bytes into UTF-16. A byte sequence that the encoding does
// not hold becomes U+FFFD. Fails with QV_OUT_OF_RANGE "Size of string exceeds
// INT_MAX." for more than 2147483647 bytes, and with QV_INVALID_ARGUMENT
// "Conversion from MultiByte to WideChar failed.  Please check the content of
// the string and/or locale settings." when a non-empty text cannot be
// converted at all (no converter for the encoding).
QV_EXPORT QvStatus qv_ansi_to_utf16(const char* text, size_t size, const uint16_t** units,
                                    size_t* unitCount);

// Encodes `unitCount` UTF-16 units. A character that the encoding does not
// hold (a lone surrogate included) becomes "?", the default character; no
// look-alike is substituted. Fails with QV_INVALID_ARGUMENT "Conversion from
// WideChar to MultiByte failed.  Please check the content of the string
// and/or locale settings." when a non-empty string cannot be converted at
// all, and with QV_OUT_OF_RANGE "Size of string exceeds INT_MAX." when the
// result would exceed 2147483647 bytes.
QV_EXPORT QvStatus qv_utf16_to_ansi(const uint16_t* units, size_t unitCount, const char** text,
                                    size_t* size);

// ---- Process-wide services.

// Installs the logging filter (Utilities::InitializeBoostLog): records below
// `minimumSeverity` (0 trace ... 5 fatal) are dropped from then on. A second
// call writes the error record "Boost::Log already initialized!".
QV_EXPORT QvStatus qv_initialize_boost_log(int32_t minimumSeverity);

// The number of hardware threads (std::thread::hardware_concurrency).
QV_EXPORT uint32_t qv_maximum_number_of_threads(void);

// The country and currency tables, in table order; names in UTF-8.
// REQUIRES: index < the matching count.
QV_EXPORT size_t qv_valid_country_count(void);
QV_EXPORT void qv_valid_country_name(size_t index, const char** name, size_t* nameSize);
QV_EXPORT size_t qv_valid_currency_count(void);
QV_EXPORT void qv_valid_currency_name(size_t index, const char** name, size_t* nameSize);

// ---- Preferences records (Quorvantine::Preferences).

// A new record of K, the country and currency names and no regions.
QV_EXPORT QvStatus qv_preferences_create(uint32_t storesPerCombination, const char* country,
                                         size_t countrySize, const char* currency,
                                         size_t currencySize, QvPreferences** preferences);

// Appends a region name.
QV_EXPORT QvStatus qv_preferences_add_region(QvPreferences* preferences, const char* region,
                                             size_t regionSize);

// A copy of the stored preferences: opens the database file in the current
// directory through a new preferences manager (which stores the defaults on
// its first use), copies its record and closes it again. Fails as
// Quorvantine::IPreferencesManager::GetInstance does.
QV_EXPORT QvStatus qv_preferences_load(QvPreferences** preferences);

// The fields of a record; texts as stored (UTF-8 in practice).
// REQUIRES: index < qv_preferences_region_count.
QV_EXPORT uint32_t qv_preferences_stores_per_combination(const QvPreferences* preferences);
QV_EXPORT void qv_preferences_country(const QvPreferences* preferences, const char** text,
                                      size_t* size);
QV_EXPORT void qv_preferences_currency(const QvPreferences* preferences, const char** text,
                                       size_t* size);
QV_EXPORT size_t qv_preferences_region_count(const QvPreferences* preferences);
QV_EXPORT void qv_preferences_region(const QvPreferences* preferences, size_t index,
                                     const char** text, size_t* size);

// Destroys a record; null is allowed.
QV_EXPORT void qv_preferences_destroy(QvPreferences* preferences);

// ---- The cost finder (Quorvantine::ICostFinder).

// Creates a cost finder through ICostFinder::TryGetInstance with the
// wanted-list path, the preferences and three callbacks: high-level status,
// low-level status and statistic lines. Takes ownership of both contexts
// (see the callbacks above), whatever the outcome. Fails with the factory's
// errors ("Unknown country name", "Unknown currency name", those of the
// database). Nothing is reported on the callbacks during creation.
QV_EXPORT QvStatus qv_cost_finder_create(const char* wantedListPath, size_t wantedListPathSize,
                                         const QvPreferences* preferences,
                                         QvStatusCallback highLevelStatusUpdate,
                                         void* highLevelContext,
                                         QvStatusCallback lowLevelStatusUpdate,
                                         void* lowLevelContext, QvStatisticCallback newStatistic,
                                         QvReleaseCallback release, QvCostFinder** costFinder);

// Runs the whole search on the calling thread; the callbacks are called
// during the run (the low-level one also from the search's worker threads).
// When a callback reports a failure, the run stops at once and this returns
// QV_CALLBACK_FAILED with the first such failure handle in *failure, which
// the caller then owns. Other errors that the run does not expect fail with
// their kind. Only one run may be in progress in the process (the colour and
// store registries are process-wide): while one is, a call for any cost
// finder (from one of the callbacks, or from another thread) fails at once
// with QV_LOGIC_ERROR "A search run is already in progress" and the run in
// progress goes on unharmed.
QV_EXPORT QvStatus qv_cost_finder_find_minimum_cost_combinations(QvCostFinder* costFinder,
                                                                 uint32_t threadCountLimit,
                                                                 void** failure);

// The number of kept results, cheapest first, and one of them (null for an
// empty entry). Each call reads the finder's result list anew.
// REQUIRES: index < the count.
QV_EXPORT QvStatus qv_cost_finder_result_count(const QvCostFinder* costFinder, size_t* count);
QV_EXPORT QvStatus qv_cost_finder_result(const QvCostFinder* costFinder, size_t index,
                                         const QvCombinationData** result);

// The wanted-list XML text of one store of result `combinationId` (1 for the
// cheapest), in the engine's narrow text with "\n" line ends. Fails with
// QV_OUT_OF_RANGE "No combination with this ID" for an id outside 1 to the
// number of results.
QV_EXPORT QvStatus qv_cost_finder_create_wanted_list_xml(const QvCostFinder* costFinder,
                                                         uint32_t combinationId, uint32_t storeId,
                                                         uint32_t wantedListId, const char** text,
                                                         size_t* size);

// Destroys the cost finder with its results and components; its callbacks'
// contexts are released. Null is allowed.
// REQUIRES: no run of it is in progress.
QV_EXPORT void qv_cost_finder_destroy(QvCostFinder* costFinder);

// ---- Results (Quorvantine::BrickLink::ICombinationData).

// Utilities::CurrencyToString of the total cost (UTF-8). Fails as that does.
QV_EXPORT QvStatus qv_combination_total_cost(const QvCombinationData* result, const char** text,
                                             size_t* size);

// The lots, grouped by store. REQUIRES: index < the count.
QV_EXPORT size_t qv_combination_lot_count(const QvCombinationData* result);
QV_EXPORT const QvLot* qv_combination_lot(const QvCombinationData* result, size_t index);

// The lot's store id and the units to buy there.
QV_EXPORT uint32_t qv_lot_store_id(const QvLot* lot);
QV_EXPORT uint32_t qv_lot_quantity(const QvLot* lot);

// The texts of a lot; each is computed when asked for. The values are part
// of the interface.
enum {
    QV_LOT_STORE_NAME = 0,     // the registered name or "[Error retrieving store name]"
    QV_LOT_STORE_URL = 1,      // the store page's address
    QV_LOT_STORE_COUNTRY = 2,  // the name of the store's country row; fails with
                               // "Unknown country!" or "Unknown country ID"
    QV_LOT_PRICE = 3,          // Utilities::CurrencyToString of the unit price
    QV_LOT_CONDITION = 4,      // "New" or "Used"
    QV_LOT_PART_NUMBER = 5,    // the item number
    QV_LOT_COLOR = 6,          // the colour's name, "N/A" for colour 0
    QV_LOT_PART = 7            // the item's name
};
QV_EXPORT QvStatus qv_lot_text(const QvLot* lot, int32_t field, const char** text, size_t* size);

#ifdef __cplusplus
}  // extern "C"
#endif

#endif  // QUORVANTINE_BRIDGE_BRIDGE_H_
