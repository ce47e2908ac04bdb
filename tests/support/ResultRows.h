#pragma once

// A results row written out in a test: its topic and its values in column order.

#include "results/ResultRow.h"

#include <QByteArray>

#include <initializer_list>

inline ResultRow makeRow(const QByteArray& topic, std::initializer_list<QByteArray> values) {
    ResultRow row;
    row.topic = topic;
    for (const QByteArray& value : values)
        row.values.append(value);
    return row;
}
