#pragma once

#include "dataservice/TermSignalsData.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <optional>
#include <vector>

// Reads the data service's JSON form of a term's signals (GET and POST /corvendi/signals). A
// part the service marks unknown keeps its reason; a part whose value is missing or of the
// wrong shape is unknown too, with a reason that says so, so that one odd field never costs the
// other signals of the term. Nothing here trusts the answer's sizes: lists are cut to what a
// signal can hold.
std::optional<TermSignalsData> ReadTermSignals(const QJsonObject& json);

// {"terms": [...]} into one entry per entry of the list, in the order given; an entry that is
// not a term's signals gives an empty term whose signals are all unknown. nullopt, with Error
// set, for a body that is not such an object.
std::optional<std::vector<TermSignalsData>> ReadTermSignalsList(const QByteArray& body,
                                                                QString* error = nullptr);
