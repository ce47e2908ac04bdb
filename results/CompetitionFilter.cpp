#include "results/CompetitionFilter.h"

#include "results/ResultsTable.h"
#include "text/NumberReading.h"

int ApplyCompetitionFilter(ResultsTable& table, std::int32_t threshold) {
    // Each row is examined once, from the top down. After a deletion the row that moved up
    // into the same place is examined next, so the rows that stay keep their order.
    int deleted = 0;
    int i = 0;
    while (i < table.count()) {
        const QByteArray* supply = table.rowAt(i).value(ResultRow::Supply);
        // A row that a research run is still building holds no Supply yet: it stays.
        bool crowded = false;
        if (supply) {
            if (*supply == "?") {
                crowded = true;
            } else if (const auto number = ReadWholeNumber(*supply)) {
                crowded = *number > threshold;
            }
        }
        if (crowded) {
            table.deleteRow(i);
            ++deleted;
        } else {
            ++i;
        }
    }
    return deleted;
}
