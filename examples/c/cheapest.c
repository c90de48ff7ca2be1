/* A tiny C consumer of libquorvantine: finds the cheapest way to buy a wanted
   list from two North American stores, buying in the USA in US dollars, and
   prints the run's step messages and the cheapest combination's lots.

     cheapest <wanted list>

   The database file is made in the current directory. The engine's warnings
   and errors go to standard error, since the log is not set up. */
#include <quorvantine/bridge.h>

#include <stdio.h>
#include <string.h>

static int failed;

/* Prints the last failure's text and gives 1. */
static int report_failure(const char* what) {
    const char* text;
    size_t size;
    qv_last_error(&text, &size);
    fprintf(stderr, "cheapest: %s: %.*s\n", what, (int)size, text);
    return 1;
}

static void* print_step(void* context, const QvStatusRecord* record) {
    (void)context;
    if (record->error) {
        failed = 1;
    }
    if (record->hasMessage) {
        printf("%s%.*s\n", record->error ? "Error: " : "== ", (int)record->messageSize,
               record->message);
    }
    return NULL;
}

/* Prints the total cost and the lots of `result`. */
static int print_result(const QvCombinationData* result) {
    const char* text;
    size_t size;
    size_t index;
    if (qv_combination_total_cost(result, &text, &size) != QV_OK) {
        return report_failure("total cost");
    }
    printf("Cheapest: %.*s\n", (int)size, text);
    for (index = 0; index < qv_combination_lot_count(result); ++index) {
        const QvLot* lot = qv_combination_lot(result, index);
        const char* part;
        size_t partSize;
        if (qv_lot_text(lot, QV_LOT_PART_NUMBER, &part, &partSize) != QV_OK) {
            return report_failure("part number");
        }
        printf("  %u x %.*s from store %u\n", (unsigned)qv_lot_quantity(lot), (int)partSize, part,
               (unsigned)qv_lot_store_id(lot));
    }
    return 0;
}

int main(int argc, char** argv) {
    static const char country[] = "USA";
    static const char currency[] = "US Dollar";
    static const char region[] = "North America";
    QvPreferences* preferences = NULL;
    QvCostFinder* finder = NULL;
    const QvCombinationData* cheapest;
    size_t count;
    void* failure;
    int status = 1;

    if (argc != 2) {
        fprintf(stderr, "usage: cheapest <wanted list>\n");
        return 2;
    }
    if (qv_preferences_create(2, country, strlen(country), currency, strlen(currency),
                              &preferences) != QV_OK ||
        qv_preferences_add_region(preferences, region, strlen(region)) != QV_OK) {
        status = report_failure("preferences");
    } else if (qv_cost_finder_create(argv[1], strlen(argv[1]), preferences, print_step, NULL, NULL,
                                     NULL, NULL, NULL, &finder) != QV_OK) {
        status = report_failure("cost finder");
    } else if (qv_cost_finder_find_minimum_cost_combinations(finder, 1, &failure) != QV_OK) {
        status = report_failure("run");
    } else if (failed) {
        status = 1;
    } else if (qv_cost_finder_result_count(finder, &count) != QV_OK || count == 0 ||
               qv_cost_finder_result(finder, 0, &cheapest) != QV_OK) {
        fprintf(stderr, "cheapest: no combination offers every item\n");
    } else {
        status = print_result(cheapest);
    }
    qv_cost_finder_destroy(finder);
    qv_preferences_destroy(preferences);
    return status;
}
