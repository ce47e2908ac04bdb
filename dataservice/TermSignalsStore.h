#pragma once

#include "dataservice/SignalsClient.h"
#include "dataservice/TermSignalsData.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QStringList>

// The signals of the terms on screen, kept in the window so that following a selection, a
// map's colours and an export read them at once. Terms not held yet are asked of the data
// service in the background; each answer is announced, and a term the service could not answer
// for is remembered with the reason, so the windows can say why its signals are unknown.
class TermSignalsStore : public QObject {
    Q_OBJECT

public:
    explicit TermSignalsStore(QObject* parent = nullptr);
    explicit TermSignalsStore(SignalsClient* client, QObject* parent = nullptr);

    // The signals held for Term, or nullptr.
    const TermSignalsData* find(const QString& term) const;
    // Why a term has no signals held: still being asked for, or the reason the service gave.
    QString missingWhy(const QString& term) const;

    // Asks for the terms not held, not already asked for and not failed before.
    void want(const QStringList& terms);
    // Asks for the terms again, held, failed or not: after a run their figures and signals are
    // new.
    void renew(const QStringList& terms);
    // Holds Signals as if the service had answered them (benchmarks, tests, imports).
    void hold(const TermSignalsData& signalsOfTerm);

    int size() const { return static_cast<int>(held_.size()); }
    SignalsClient* client() const { return client_; }

    static const char* const kAsking;

signals:
    // Signals of these terms arrived, or their failure is known.
    void changed(const QStringList& terms);

private:
    void ask(const QStringList& terms, bool evenHeld);
    void take(const QStringList& asked, const std::vector<TermSignalsData>& signalsOfTerms);
    void holdAs(const QString& term, const TermSignalsData& signalsOfTerm);
    void note(const QStringList& terms, const QString& reason);

    SignalsClient* client_;
    QHash<QString, TermSignalsData> held_;
    QSet<QString> pending_;
    QHash<QString, QString> failures_;
};
